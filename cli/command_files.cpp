/*
 * Checks where a command will write before any camera opens. ResolveOutput classifies the argument
 * as a folder or a new file with an allowed extension, then hands the folder that will receive it
 * to PrepareFolder, which makes it if needed and tests that it can be written.
 */
#include "cli/command_files.h"

#include "cli/command_camera.h"
#include "media/file_ops.h"
#include "mylib/system_error.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

namespace pixmora::cli {

int PrepareFolder(const QString& folder, QString& error) {
    if (folder.isEmpty()) {
        error = QStringLiteral("There is no folder to save into.");
        return kExitOutput;
    }
    const std::string made = EnsureFolder(folder.toStdString());
    if (!made.empty()) {
        error = QStringLiteral("The folder %1 cannot be made: %2")
                    .arg(folder, QString::fromStdString(made));
        return kExitOutput;
    }
    // Creating a file in the folder needs both write and search permission on it.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        error = QStringLiteral("The folder %1 cannot be written: %2")
                    .arg(folder, QString::fromStdString(SystemErrorText("access", errno)));
        return kExitOutput;
    }
    return kExitDone;
}

int ResolveOutput(const QString& file, const QStringList& suffixes, OutputTarget& target,
                  QString& error) {
    const QFileInfo info(file);
    // A trailing '/' marks a folder even when it does not exist yet; cleanPath drops the slash, so
    // "shots/" becomes the absolute path of shots.
    if (info.isDir() || file.endsWith(u'/')) {
        target.isFolder = true;
        target.path = QDir::cleanPath(info.absoluteFilePath());
        return PrepareFolder(target.path, error);
    }
    target.isFolder = false;
    target.path = info.absoluteFilePath();
    // Compared in lower case, so "clip.MP4" matches "mp4"; a name without a dot has an empty
    // suffix and is refused.
    target.suffix = info.suffix().toLower();
    if (!suffixes.contains(target.suffix)) {
        error = QStringLiteral("%1: the name must end in .%2, or be a folder")
                    .arg(file, suffixes.join(QStringLiteral(", .")));
        return kExitUsage;
    }
    // isSymLink also catches a link whose target is missing, which exists() reports as absent, so
    // nothing is written through such a link.
    if (info.exists() || info.isSymLink()) {
        error = QStringLiteral("%1 exists already; Pixmora never replaces a file").arg(file);
        return kExitOutput;
    }
    return PrepareFolder(info.absolutePath(), error);
}

} // namespace pixmora::cli
