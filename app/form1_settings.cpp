// The main window's keys in section "Settings": read once at creation in the order of their
// table, written once when the window closes.
#include "app/form1.h"

#include "app/options_dialog.h"

namespace pixmora {

namespace {
const std::string kSection = "Settings";
} // namespace

void TForm1::readSettings() {
    auto& ini = IniSettings1;
    const int saveAs = ini.readinteger("SAVEASTYPE", 0, kSection);
    saveastypecb->setCurrentIndex(saveAs >= 0 && saveAs < saveastypecb->count() ? saveAs : -1);
    autoloadsettings = ini.readbool("AutoLoadSettings", false, kSection);
    motionsensitivity = ini.readinteger("MotionSensitivity", 32, kSection);
    detectmakesnapshot = ini.readbool("DetectMakeSnapshot", false, kSection);
    detectmakevideo = ini.readbool("DetectMakeVideo", false, kSection);
    // No key yet (a first start): the ffmpeg on the search path, so recordings become MP4 at once.
    const std::string absent(1, '\0');
    const std::string location = ini.readstring("FFMpegLocation", absent, kSection);
    ffmpeg = FfmpegLocationAtStart(
        location != absent, location == absent ? QString() : QString::fromStdString(location));
    outputbitrate = ini.readinteger("OutputBitrate", -1, kSection);
    motionbeep = ini.readbool("MotionBeep", false, kSection);
    smoothing = ini.readbool("Smoothing", true, kSection);
    snapshotsound = ini.readbool("SnapshotSound", true, kSection);
    outputframesize = ini.readinteger("OutputFrameSize", defframesize, kSection);
    outputframerate = ini.readinteger("OutputFrameRate", defframerate, kSection);
}

void TForm1::writeSettings() {
    auto& ini = IniSettings1;
    ini.writeinteger("SAVEASTYPE", saveastypecb->currentIndex(), kSection);
    ini.writebool("AutoLoadSettings", autoloadsettings, kSection);
    ini.writestring("FFMpegLocation", ffmpeg.toStdString(), kSection);
    ini.writeinteger("OutputBitrate", outputbitrate, kSection);
    ini.writeinteger("MotionSensitivity", motionsensitivity, kSection);
    ini.writebool("DetectMakeSnapshot", detectmakesnapshot, kSection);
    ini.writebool("DetectMakeVideo", detectmakevideo, kSection);
    ini.writebool("MotionBeep", motionbeep, kSection);
    ini.writebool("Smoothing", smoothing, kSection);
    ini.writebool("SnapshotSound", snapshotsound, kSection);
    ini.writeinteger("OutputFrameSize", outputframesize, kSection);
    ini.writeinteger("OutputFrameRate", outputframerate, kSection);
}

void TForm1::OptionsbtnClick() {
    OptionsFields fields;
    fields.ffmpeg = ffmpeg;
    fields.outputbitrate = outputbitrate;
    fields.detectmakesnapshot = detectmakesnapshot;
    fields.detectmakevideo = detectmakevideo;
    fields.motionsensitivity = motionsensitivity;
    fields.motionbeep = motionbeep;
    fields.smoothing = smoothing;
    fields.outputframesize = outputframesize;
    fields.outputframerate = outputframerate;
    fields.autoloadsettings = autoloadsettings;
    fields.snapshotsound = snapshotsound;
    fields.snapshotdelay = snapshotdelay;
    if (!EditOptions(this, fields)) {
        return;
    }
    ffmpeg = fields.ffmpeg;
    outputbitrate = fields.outputbitrate;
    detectmakesnapshot = fields.detectmakesnapshot;
    detectmakevideo = fields.detectmakevideo;
    motionbeep = fields.motionbeep;
    motionsensitivity = fields.motionsensitivity;
    if (motiondetector) {
        motiondetector->setSensivity(static_cast<uint8_t>(motionsensitivity & 0xFF));
    }
    smoothing = fields.smoothing;
    outputframesize = fields.outputframesize;
    outputframerate = fields.outputframerate;
    autoloadsettings = fields.autoloadsettings;
    snapshotsound = fields.snapshotsound;
    snapshotdelay = fields.snapshotdelay;
}

} // namespace pixmora
