// The main window's keys in section "Settings" (settings/qt/window_options.h): read once at
// creation, written once when the window closes; the options dialog edits them in between.
#include "app/form1.h"

#include "app/options_dialog.h"
#include "settings/qt/window_options.h"

namespace pixmora {

void TForm1::readSettings() {
    auto& ini = IniSettings1;
    std::vector<settings::DamagedValue> damaged;
    const int saveAs = ReadSaveAsType(ini, damaged);
    saveastypecb->setCurrentIndex(saveAs >= 0 && saveAs < saveastypecb->count() ? saveAs : -1);
    // No "FFMpegLocation" yet (a first start): the ffmpeg on the search path, so recordings
    // become MP4 at once. The snapshot delay is not stored.
    const int32_t delay = snapshotdelay;
    static_cast<WindowOptions&>(*this) = ReadWindowOptions(ini, damaged);
    snapshotdelay = delay;
    LogDamagedSettings(QString::fromStdString(ini.GetFullIniFilename()), damaged);
    // Section "Motion"; the mask is the camera's (CreateMotionDetector).
    motionsettings = LoadMotionSettings(ini, std::string());
}

void TForm1::writeSettings() {
    auto& ini = IniSettings1;
    WriteWindowOptions(ini, saveastypecb->currentIndex(), *this);
    SaveMotionSettings(ini, motionsettings, std::string());
}

void TForm1::OptionsbtnClick() {
    OptionsFields fields = *this;
    if (!EditOptions(this, fields)) {
        return;
    }
    static_cast<WindowOptions&>(*this) = fields;
    if (motiondetector) {
        motiondetector->setSensivity(static_cast<uint8_t>(motionsensitivity & 0xFF));
    }
    setRecordButtonFace();          // "Make video" may have changed what the button does
    m_capture->dropBeforeTrigger(); // kept at the output size and rate before the change
}

} // namespace pixmora
