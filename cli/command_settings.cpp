#include "cli/command_settings.h"

#include "app/settings_keys.h"
#include "capture/camera_profile.h"
#include "media/qt/ffmpeg_runner.h"
#include "mylib/ini_file.h"
#include "mylib/ini_settings.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/system.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace pixmora::cli {

namespace {

// The colour corrections dialog's keys with its sliders' ranges.
struct ColourKey {
    const char* name;
    int32_t minimum;
    int32_t maximum;
    int32_t ColourSettings::*value;
};
constexpr ColourKey kColourKeys[] = {
    {"Brightness", -100, 100, &ColourSettings::brightnessSetting},
    {"Contrast", -100, 100, &ColourSettings::contrastSetting},
    {"Red", 0, 255, &ColourSettings::redSetting},
    {"Green", 0, 255, &ColourSettings::greenSetting},
    {"Blue", 0, 255, &ColourSettings::blueSetting},
    {"Hue", -128, 128, &ColourSettings::huesetting},
    {"Saturation", -128, 128, &ColourSettings::satsetting},
    {"Luminance", -128, 128, &ColourSettings::lumsetting},
};
// A stored colour value that reads as this is absent (the dialog's marker).
constexpr int32_t kMissingMarker = -10000;

} // namespace

MotionSettings ReadMotionSettings(const QString& fileName, const std::string& cameraIdentity) {
    if (!QFile::exists(fileName)) {
        return MotionSettings{}; // nothing to read; the settings folder is not made
    }
    TIniSettings ini;
    ini.setIniFileName(fileName.toStdString()); // only read: nothing here writes
    return LoadMotionSettings(
        ini, cameraIdentity.empty() ? std::string() : CameraProfiles::SectionName(cameraIdentity));
}

QString SettingsFileName() {
    return GetAppDataFolder() + QStringLiteral("/TarnwickSoftware/lumivex/lumivex.ini");
}

CommandSettings ReadCommandSettings(const QString& fileName) {
    using namespace settings;
    CommandSettings s;
    IniDocument ini;
    QFile file(fileName);
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            ini.parse(file.readAll().toStdString());
        } else {
            qCWarning(lcSettings, "The settings file %s cannot be read (%s); the defaults are used",
                      qUtf8Printable(fileName), qUtf8Printable(file.errorString()));
        }
    }
    QStringList damaged;
    const auto text = [&](const char* key) { return ini.value(kSection, key); };
    const auto readInt = [&](const char* key, int32_t def) {
        const std::optional<std::string> v = text(key);
        int32_t n = def;
        if (v && !v->empty() && !TIniSettings::parseInteger(*v, n)) {
            damaged << QString::fromLatin1(key);
            n = def;
        }
        return n;
    };
    const auto readIntKey = [&](const IntKey& key) { return readInt(key.name, key.defaultValue); };
    const auto readBool = [&](const BoolKey& key) {
        return readInt(key.name, key.defaultValue ? 1 : 0) != 0;
    };

    s.saveAsType = readIntKey(kSaveAsType);
    if (s.saveAsType < 0 || s.saveAsType > 2) {
        s.saveAsType = kSaveAsType.defaultValue;
    }
    const std::optional<std::string> ffmpeg = text(kFfmpegLocation.name);
    s.ffmpeg = FfmpegLocationAtStart(ffmpeg.has_value(),
                                     ffmpeg ? QString::fromStdString(*ffmpeg) : QString());
    s.outputbitrate = readIntKey(kOutputBitrate);
    s.outputframesize = readIntKey(kOutputFrameSize);
    s.outputframerate = readIntKey(kOutputFrameRate);
    s.motionsensitivity = readIntKey(kMotionSensitivity);
    s.detectmakesnapshot = readBool(kDetectMakeSnapshot);
    s.detectmakevideo = readBool(kDetectMakeVideo);
    for (const ColourKey& key : kColourKeys) {
        const int32_t v = readInt(key.name, kMissingMarker);
        if (v != kMissingMarker) {
            s.colour.*key.value = std::clamp(v, key.minimum, key.maximum);
        }
    }
    if (!damaged.isEmpty()) {
        qCWarning(lcSettings,
                  "Settings in %s are not whole numbers and were left at their defaults: %s",
                  qUtf8Printable(fileName), qUtf8Printable(damaged.join(QStringLiteral(", "))));
    }
    return s;
}

} // namespace pixmora::cli
