#pragma once
// Folders and waiting. UI thread only.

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

} // namespace pixmora
