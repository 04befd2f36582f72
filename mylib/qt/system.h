#pragma once
// Folders, waiting and running other programs. UI thread only.

#include <QString>
#include <QStringList>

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

// Starts program with the argument list (no shell) in workingFolder (empty: the current one) and
// waits for it while handling events. Returns the error text, empty on success. asAdministrator
// is not supported on this platform and is ignored.
QString RunAndWait(const QString& program, const QStringList& arguments, bool asAdministrator,
                   const QString& workingFolder);

} // namespace pixmora
