// The main window's keys in section "Settings": read once at creation in the order of their
// table, written once when the window closes.
#include "app/form1.h"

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
    ffmpeg = QString::fromStdString(ini.readstring("FFMpegLocation", "", kSection));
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

} // namespace pixmora
