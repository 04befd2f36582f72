/*
 * Converts the window's options between the settings file's section "Settings" and a WindowOptions
 * record, and names the user's settings file. Reading goes key by key through ReadWholeNumber, so
 * every bad number lands in the caller's damaged list, which LogDamagedSettings then reports in
 * one warning. Writing follows the order of kKeysInFileOrder.
 */
#include "settings/qt/window_options.h"

#include "media/qt/ffmpeg_runner.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/system.h"

#include <QStringList>

#include <string>

namespace pixmora {

WindowOptions ReadWindowOptions(TIniSettings& ini, std::vector<settings::DamagedValue>& damaged) {
    using namespace settings;
    const auto readInt = [&](const IntKey& key) {
        return ReadWholeNumber(ini, key.name, key.defaultValue, damaged);
    };
    // Flags are stored as whole numbers: any non-zero value reads as true, and a flag holding a
    // word falls back to its default just as an integer key does.
    const auto readBool = [&](const BoolKey& key) {
        return ReadWholeNumber(ini, key.name, key.defaultValue ? 1 : 0, damaged) != 0;
    };
    WindowOptions o;
    o.autoloadsettings = readBool(kAutoLoadSettings);
    o.motionsensitivity = readInt(kMotionSensitivity);
    o.detectmakesnapshot = readBool(kDetectMakeSnapshot);
    o.detectmakevideo = readBool(kDetectMakeVideo);
    // A single NUL character as the default tells an absent key apart from one stored empty:
    // absent means a first start (ffmpeg on the search path), empty means the user chose none.
    const std::string absent(1, '\0');
    const std::string location = ini.readstring(kFfmpegLocation.name, absent, kSection);
    o.ffmpeg = FfmpegLocationAtStart(
        location != absent, location == absent ? QString() : QString::fromStdString(location));
    o.outputbitrate = readInt(kOutputBitrate);
    o.motionbeep = readBool(kMotionBeep);
    o.smoothing = readBool(kSmoothing);
    o.snapshotsound = readBool(kSnapshotSound);
    o.outputframesize = readInt(kOutputFrameSize);
    o.outputframerate = readInt(kOutputFrameRate);
    return o;
}

WindowOptions FirstStartWindowOptions() {
    WindowOptions o;
    o.ffmpeg = FfmpegLocationAtStart(false, QString());
    return o;
}

int32_t ReadSaveAsType(TIniSettings& ini, std::vector<settings::DamagedValue>& damaged) {
    using namespace settings;
    return ReadWholeNumber(ini, kSaveAsType.name, kSaveAsType.defaultValue, damaged);
}

// snapshotdelay is neither read nor written. The FFmpeg location is written even when empty, so
// after the first save an empty value reads back as none rather than as the search path.
void WriteWindowOptions(TIniSettings& ini, int32_t saveAsType, const WindowOptions& o) {
    using namespace settings;
    const std::string section = kSection;
    ini.writeinteger(kSaveAsType.name, saveAsType, section);
    ini.writebool(kAutoLoadSettings.name, o.autoloadsettings, section);
    ini.writestring(kFfmpegLocation.name, o.ffmpeg.toStdString(), section);
    ini.writeinteger(kOutputBitrate.name, o.outputbitrate, section);
    ini.writeinteger(kMotionSensitivity.name, o.motionsensitivity, section);
    ini.writebool(kDetectMakeSnapshot.name, o.detectmakesnapshot, section);
    ini.writebool(kDetectMakeVideo.name, o.detectmakevideo, section);
    ini.writebool(kMotionBeep.name, o.motionbeep, section);
    ini.writebool(kSmoothing.name, o.smoothing, section);
    ini.writebool(kSnapshotSound.name, o.snapshotsound, section);
    ini.writeinteger(kOutputFrameSize.name, o.outputframesize, section);
    ini.writeinteger(kOutputFrameRate.name, o.outputframerate, section);
}

QString SettingsFileName() {
    return QString::fromStdString(settings::FileNameIn(GetAppDataFolder().toStdString()));
}

TIniSettings UserSettingsStore() {
    return settings::OpenStore(GetAppDataFolder().toStdString());
}

// Only the keys, joined by commas, go into the warning; the stored texts are left out.
void LogDamagedSettings(const QString& fileName,
                        const std::vector<settings::DamagedValue>& damaged) {
    if (damaged.empty()) {
        return;
    }
    QStringList keys;
    for (const settings::DamagedValue& d : damaged) {
        keys << QString::fromStdString(d.key);
    }
    qCWarning(lcSettings,
              "Settings in %s are not whole numbers and were left at their defaults: %s",
              qUtf8Printable(fileName), qUtf8Printable(keys.join(QStringLiteral(", "))));
}

} // namespace pixmora
