// The main window's keys in section "Settings" (app/settings_keys.h): read once at creation,
// written once when the window closes; the options dialog edits them in between.
#include "app/form1.h"

#include "app/options_dialog.h"
#include "app/settings_keys.h"

namespace pixmora {

namespace {

// Calls copy(window's field, dialog's field) for each field the options dialog edits.
template<typename Copy>
void ForEachOption(Form1State& window, OptionsFields& options, Copy&& copy) {
    copy(window.ffmpeg, options.ffmpeg);
    copy(window.outputbitrate, options.outputbitrate);
    copy(window.detectmakesnapshot, options.detectmakesnapshot);
    copy(window.detectmakevideo, options.detectmakevideo);
    copy(window.motionsensitivity, options.motionsensitivity);
    copy(window.motionbeep, options.motionbeep);
    copy(window.smoothing, options.smoothing);
    copy(window.outputframesize, options.outputframesize);
    copy(window.outputframerate, options.outputframerate);
    copy(window.autoloadsettings, options.autoloadsettings);
    copy(window.snapshotsound, options.snapshotsound);
    copy(window.snapshotdelay, options.snapshotdelay);
}

} // namespace

void TForm1::readSettings() {
    using namespace settings;
    auto& ini = IniSettings1;
    const std::string section = kSection;
    const auto readInt = [&](const IntKey& key) {
        return ini.readinteger(key.name, key.defaultValue, section);
    };
    const auto readBool = [&](const BoolKey& key) {
        return ini.readbool(key.name, key.defaultValue, section);
    };
    const int saveAs = readInt(kSaveAsType);
    saveastypecb->setCurrentIndex(saveAs >= 0 && saveAs < saveastypecb->count() ? saveAs : -1);
    autoloadsettings = readBool(kAutoLoadSettings);
    motionsensitivity = readInt(kMotionSensitivity);
    detectmakesnapshot = readBool(kDetectMakeSnapshot);
    detectmakevideo = readBool(kDetectMakeVideo);
    // No key yet (a first start): the ffmpeg on the search path, so recordings become MP4 at once.
    const std::string absent(1, '\0');
    const std::string location = ini.readstring(kFfmpegLocation.name, absent, section);
    ffmpeg = FfmpegLocationAtStart(
        location != absent, location == absent ? QString() : QString::fromStdString(location));
    outputbitrate = readInt(kOutputBitrate);
    motionbeep = readBool(kMotionBeep);
    smoothing = readBool(kSmoothing);
    snapshotsound = readBool(kSnapshotSound);
    outputframesize = ini.readinteger(kOutputFrameSize.name, defframesize, section);
    outputframerate = ini.readinteger(kOutputFrameRate.name, defframerate, section);
    // Section "Motion"; the mask is the camera's (CreateMotionDetector).
    motionsettings = LoadMotionSettings(ini, std::string());
}

// In the order of settings::kKeysInFileOrder.
void TForm1::writeSettings() {
    using namespace settings;
    auto& ini = IniSettings1;
    const std::string section = kSection;
    ini.writeinteger(kSaveAsType.name, saveastypecb->currentIndex(), section);
    ini.writebool(kAutoLoadSettings.name, autoloadsettings, section);
    ini.writestring(kFfmpegLocation.name, ffmpeg.toStdString(), section);
    ini.writeinteger(kOutputBitrate.name, outputbitrate, section);
    ini.writeinteger(kMotionSensitivity.name, motionsensitivity, section);
    ini.writebool(kDetectMakeSnapshot.name, detectmakesnapshot, section);
    ini.writebool(kDetectMakeVideo.name, detectmakevideo, section);
    ini.writebool(kMotionBeep.name, motionbeep, section);
    ini.writebool(kSmoothing.name, smoothing, section);
    ini.writebool(kSnapshotSound.name, snapshotsound, section);
    ini.writeinteger(kOutputFrameSize.name, outputframesize, section);
    ini.writeinteger(kOutputFrameRate.name, outputframerate, section);
    SaveMotionSettings(ini, motionsettings, std::string());
}

void TForm1::OptionsbtnClick() {
    OptionsFields fields;
    ForEachOption(*this, fields, [](const auto& window, auto& option) { option = window; });
    if (!EditOptions(this, fields)) {
        return;
    }
    ForEachOption(*this, fields, [](auto& window, const auto& option) { window = option; });
    if (motiondetector) {
        motiondetector->setSensivity(static_cast<uint8_t>(motionsensitivity & 0xFF));
    }
    setRecordButtonFace();          // "Make video" may have changed what the button does
    m_capture->dropBeforeTrigger(); // kept at the output size and rate before the change
}

} // namespace pixmora
