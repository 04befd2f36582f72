#pragma once
// Where a command's output goes: a file named on the command line or a folder in which it is
// named as the window names its files, checked before the camera opens so that a folder that
// cannot be written fails at once.

#include <QString>
#include <QStringList>

namespace pixmora::cli {

// How long a command waits for the camera's first picture.
inline constexpr int kFirstFrameTimeoutMs = 20000;

struct OutputTarget {
    QString path;          // absolute
    bool isFolder = false; // name the files in it as the window does
    QString suffix;        // a file's extension in lower case, without the dot
};

// file: an existing folder (or a name ending in "/", made when missing), or a file with one of
// suffixes that does not exist yet, in a folder that exists or can be made. Returns the exit code
// (0, 2 for a wrong extension, 5 for a file that exists or a folder that cannot be made or
// written) with the reason in error.
int ResolveOutput(const QString& file, const QStringList& suffixes, OutputTarget& target,
                  QString& error);

// A folder for the window's named files (pictures or videos): made when missing; 5 when it
// cannot be made or written.
int PrepareFolder(const QString& folder, QString& error);

} // namespace pixmora::cli
