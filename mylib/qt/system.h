#pragma once
// Folders, waiting and running other programs. UI thread only.

#include <QString>
#include <QStringList>

#include "mylib/log.h"

namespace pixmora {

// The program's own folder with a trailing "/"; set once at start-up by SetProgramFolder().
extern QString programfolder;
void SetProgramFolder();

// Each folder without a trailing separator, empty when the system cannot tell it
// (GetTempFolder has a trailing "/").
QString GetTempFolder();
QString GetAppDataFolder();
QString GetPicturesFolder();
QString GetVideosFolder();

// Waits ms milliseconds while handling events; sleeps between rounds instead of spinning.
// Always handles events at least once, also for 0.
void Delay(int ms);

// How a program run by RunAndWait ended.
struct RunResult {
    bool started = false; // false: the program could not be started at all (see errorText)
    bool crashed = false; // it died from a signal; exitCode then means nothing
    int exitCode = -1;    // its exit code once it has ended normally
    QString errorText;    // why it failed, empty when it ran and exited with code 0
    bool succeeded() const { return started && !crashed && exitCode == 0; }
};

// Starts program with the argument list (no shell) in workingFolder (empty: the current one) and
// waits for it while handling events. A program that cannot start, crashes or exits with a code
// other than 0 is logged under `area` as an error and reported in the result. asAdministrator is
// not supported on this platform and is ignored.
RunResult RunAndWait(const QString& program, const QStringList& arguments, bool asAdministrator,
                     const QString& workingFolder, LogArea area = LogArea::App);

} // namespace pixmora
