#include "cli/command_settings.h"

#include "capture/camera_profile.h"
#include "mylib/ini_settings.h"
#include "settings/settings_store.h"

#include <QFileInfo>

namespace pixmora::cli {

namespace {

// The store over an existing file, only read: nothing here writes, and a file that does not exist
// is not opened, so that its folder is not made either.
bool OpenExisting(const QString& fileName, TIniSettings& ini) {
    if (!QFileInfo::exists(fileName)) {
        return false;
    }
    ini.setIniFileName(fileName.toStdString());
    return true;
}

} // namespace

MotionSettings ReadMotionSettings(const QString& fileName, const std::string& cameraIdentity) {
    TIniSettings ini;
    if (!OpenExisting(fileName, ini)) {
        return MotionSettings{};
    }
    return LoadMotionSettings(
        ini, cameraIdentity.empty() ? std::string() : CameraProfiles::SectionName(cameraIdentity));
}

CommandSettings ReadCommandSettings(const QString& fileName) {
    TIniSettings ini;
    CommandSettings s;
    if (!OpenExisting(fileName, ini)) {
        static_cast<WindowOptions&>(s) = FirstStartWindowOptions();
        return s;
    }
    std::vector<settings::DamagedValue> damaged;
    static_cast<WindowOptions&>(s) = ReadWindowOptions(ini, damaged);
    s.saveAsType = ReadSaveAsType(ini, damaged);
    if (s.saveAsType < 0 || s.saveAsType >= settings::kSaveAsTypeCount) {
        s.saveAsType = settings::kSaveAsType.defaultValue;
    }
    settings::ReadColourSettings(ini, s.colour, damaged);
    LogDamagedSettings(fileName, damaged);
    return s;
}

} // namespace pixmora::cli
