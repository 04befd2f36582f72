#pragma once
// The motion settings as the settings file keeps them, readable without the window (a command
// line that watches for motion uses the same values): the detector's threshold and options in
// section "Motion", the mask of each camera in that camera's section. Plain C++.
//
// A first start writes none of the keys: section "Motion" appears once the user changes an
// option, and a camera's "MotionMask" once a mask is painted.

#include "imaging/motion_options.h"
#include "mylib/ini_settings.h"
#include "settings/settings_keys.h"

#include <string>

namespace pixmora {

class TMotionDetect;

struct MotionSettings {
    // The threshold as the window keeps it (section "Settings", key "MotionSensitivity": 1..255,
    // the detector takes its low 8 bits).
    int motionsensitivity = settings::kMotionSensitivity.defaultValue;
    // The options' defaults: a share of the picture instead of a pixel count, cells with a learnt
    // noise floor, light changes ignored, one frame at the trigger level.
    MotionOptions options{0.33, true, true, 1};
    // Seconds of pictures before the trigger that a motion recording starts with (0..10).
    int secondsBefore = 2;
    // The camera's mask (empty: none).
    MotionMask mask;

    static constexpr int kMaxSecondsBefore = 10;
};

// Reads the settings; absent or unreadable values take the defaults above, values out of range are
// clamped, a mask that cannot be read is logged and taken as empty. cameraSection: the camera's
// section (empty: no mask is read).
MotionSettings LoadMotionSettings(TIniSettings& ini, const std::string& cameraSection);

// Writes section "Motion" when a value differs from its default or the section was written before
// (the first start's file keeps its form until the user changes something), and the camera's mask
// (an empty mask removes the key). motionsensitivity is the window's to write.
void SaveMotionSettings(TIniSettings& ini, const MotionSettings& settings,
                        const std::string& cameraSection);

// Writes a camera's mask into its section (an empty mask removes the key); nothing without a
// section (no camera).
void SaveMotionMask(TIniSettings& ini, const MotionMask& mask, const std::string& cameraSection);

// Gives the detector the threshold, options and mask.
void ApplyMotionSettings(TMotionDetect& detector, const MotionSettings& settings);

} // namespace pixmora
