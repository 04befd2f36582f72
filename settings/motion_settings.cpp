/*
 * Loads, saves and applies motion-detection settings: shared options in the motion section and a
 * mask in each camera's own section. Loading keeps the default where a key is missing and clamps
 * the values into range. Saving writes the shared keys only when they differ from the defaults or
 * were written before, so an untouched file stays free of them. ApplyMotionSettings then hands the
 * values to a detector.
 */
#include "settings/motion_settings.h"

#include "imaging/motion_detect.h"
#include "mylib/log.h"

#include <algorithm>

namespace pixmora {

namespace {

bool SectionWritten(TIniSettings& ini) {
    // A missing key returns this one-character NUL string, so any written key, even one with empty
    // text, compares unequal to it.
    const std::string absent(1, '\0');
    for (const char* key :
         {motionkeys::kChangedShare, motionkeys::kLearnNoise, motionkeys::kIgnoreLight,
          motionkeys::kMinFrames, motionkeys::kSecondsBefore}) {
        // Any one of the five keys being present counts as the section written.
        if (ini.readstring(key, absent, motionkeys::kSection) != absent) {
            return true;
        }
    }
    return false;
}

} // namespace

MotionSettings LoadMotionSettings(TIniSettings& ini, const std::string& cameraSection) {
    using namespace motionkeys;
    MotionSettings s;
    // The sensitivity comes from the general settings section, not the motion section.
    s.motionsensitivity =
        ini.readinteger(settings::kMotionSensitivity.name, s.motionsensitivity, settings::kSection);
    s.options.changedShare = ini.readfloat(kChangedShare, s.options.changedShare, kSection);
    s.options.learnNoise = ini.readbool(kLearnNoise, s.options.learnNoise, kSection);
    s.options.ignoreLight = ini.readbool(kIgnoreLight, s.options.ignoreLight, kSection);
    s.options.minFrames = ini.readinteger(kMinFrames, s.options.minFrames, kSection);
    // Clamping after reading keeps out-of-range values from the file away from the detector.
    s.options = ClampMotionOptions(s.options);
    // Example: a stored 9999 becomes kMaxSecondsBefore, and a negative value becomes 0.
    s.secondsBefore = std::clamp(ini.readinteger(kSecondsBefore, s.secondsBefore, kSection), 0,
                                 MotionSettings::kMaxSecondsBefore);
    if (!cameraSection.empty()) {
        const std::string text = ini.readstring(kMask, std::string(), cameraSection);
        // Text that does not decode leaves the default mask and logs a warning.
        if (auto mask = MotionMask::decode(text)) {
            s.mask = *mask;
        } else {
            Log(LogLevel::Warning, LogArea::Settings,
                "Motion mask of [" + cameraSection + "] not read (it is not a " +
                    std::to_string(MotionMask::kColumns) + "x" + std::to_string(MotionMask::kRows) +
                    " mask); no region is ignored");
        }
    }
    return s;
}

void SaveMotionSettings(TIniSettings& ini, const MotionSettings& settings,
                        const std::string& cameraSection) {
    using namespace motionkeys;
    const MotionSettings defaults;
    if (settings.options != defaults.options || settings.secondsBefore != defaults.secondsBefore ||
        SectionWritten(ini)) {
        ini.writefloat(kChangedShare, settings.options.changedShare, kSection);
        ini.writebool(kLearnNoise, settings.options.learnNoise, kSection);
        ini.writebool(kIgnoreLight, settings.options.ignoreLight, kSection);
        ini.writeinteger(kMinFrames, settings.options.minFrames, kSection);
        ini.writeinteger(kSecondsBefore, settings.secondsBefore, kSection);
    }
    // Without a camera section the mask is left untouched.
    if (!cameraSection.empty()) {
        SaveMotionMask(ini, settings.mask, cameraSection);
    }
}

void SaveMotionMask(TIniSettings& ini, const MotionMask& mask, const std::string& cameraSection) {
    using namespace motionkeys;
    if (cameraSection.empty()) {
        return; // no camera
    }
    // An empty mask is saved by deleting the key, and only when the key exists.
    if (mask.empty()) {
        const std::string absent(1, '\0');
        if (ini.readstring(kMask, absent, cameraSection) != absent) {
            ini.DeleteKey(kMask, cameraSection);
        }
    } else {
        ini.writestring(kMask, mask.encode(), cameraSection);
    }
}

void ApplyMotionSettings(TMotionDetect& detector, const MotionSettings& settings) {
    // Only the low eight bits reach the detector: a sensitivity of 300 becomes 44.
    detector.setSensivity(static_cast<uint8_t>(settings.motionsensitivity & 0xFF));
    detector.setOptions(settings.options);
    detector.setMask(settings.mask);
}

} // namespace pixmora
