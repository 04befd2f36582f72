#pragma once
// Every key of the settings file that the window and the commands share, each with the value it
// has when the key is absent (a first start), and the file's name. Section "Settings" holds the
// window's keys (read at creation, written at closing, in kKeysInFileOrder) and the colour
// corrections' keys (written only by the dialog's Save); section "Motion" the motion options; a
// camera's section its motion mask. The window's placement ("Maximized", "Left", "Top", "Width",
// "Height") precedes the window's keys in the file and is kept by the window placement
// (mylib/qt/forms.h); a camera's profile keys are its own (capture/camera_profile.h). Plain C++.

#include "imaging/pipeline.h" // ColourSettings

#include <array>
#include <cstdint>

namespace pixmora::settings {

// The settings file: <config>/kCompanyName/kProductName/kProductName.ini (settings_store.h).
inline constexpr const char* kCompanyName = "TarnwickSoftware";
inline constexpr const char* kProductName = "lumivex";

struct IntKey {
    const char* name;
    int32_t defaultValue;
};
struct BoolKey {
    const char* name;
    bool defaultValue;
};
// A text without a fixed default: an absent key has a meaning of its own.
struct TextKey {
    const char* name;
};

inline constexpr const char* kSection = "Settings";

// Index into the snapshot type list (PNG, JPEG, BMP).
inline constexpr IntKey kSaveAsType{"SAVEASTYPE", 0};
inline constexpr int32_t kSaveAsTypeCount = 3;
// Load the stored colour settings when the window is shown.
inline constexpr BoolKey kAutoLoadSettings{"AutoLoadSettings", false};
// FFmpeg's full name; absent: the ffmpeg on the search path (FfmpegLocationAtStart), empty: none.
inline constexpr TextKey kFfmpegLocation{"FFMpegLocation"};
// Video bit rate of a conversion, kbit/s; -1: FFmpeg's default.
inline constexpr IntKey kOutputBitrate{"OutputBitrate", -1};
// 1..255; the motion detector takes its low 8 bits.
inline constexpr IntKey kMotionSensitivity{"MotionSensitivity", 32};
inline constexpr BoolKey kDetectMakeSnapshot{"DetectMakeSnapshot", false};
inline constexpr BoolKey kDetectMakeVideo{"DetectMakeVideo", false};
inline constexpr BoolKey kMotionBeep{"MotionBeep", false};
inline constexpr BoolKey kSmoothing{"Smoothing", true};
inline constexpr BoolKey kSnapshotSound{"SnapshotSound", true};
// Indices into the options' output frame size and frame rate lists.
inline constexpr IntKey kOutputFrameSize{"OutputFrameSize", 2};
inline constexpr IntKey kOutputFrameRate{"OutputFrameRate", 0};

// The order in which the window writes the keys, so the order of a new settings file.
inline constexpr std::array<const char*, 12> kKeysInFileOrder = {
    kSaveAsType.name,        kAutoLoadSettings.name,   kFfmpegLocation.name,  kOutputBitrate.name,
    kMotionSensitivity.name, kDetectMakeSnapshot.name, kDetectMakeVideo.name, kMotionBeep.name,
    kSmoothing.name,         kSnapshotSound.name,      kOutputFrameSize.name, kOutputFrameRate.name,
};

// The colour corrections dialog's keys in section "Settings", in the dialog's order, with its
// sliders' ranges and the value each sets; an absent key is the ColourSettings{} value.
struct ColourKey {
    const char* name;
    int32_t minimum;
    int32_t maximum;
    int32_t ColourSettings::*value;
};
inline constexpr std::array<ColourKey, 8> kColourKeys = {{
    {"Brightness", -100, 100, &ColourSettings::brightnessSetting},
    {"Contrast", -100, 100, &ColourSettings::contrastSetting},
    {"Red", 0, 255, &ColourSettings::redSetting},
    {"Green", 0, 255, &ColourSettings::greenSetting},
    {"Blue", 0, 255, &ColourSettings::blueSetting},
    {"Hue", -128, 128, &ColourSettings::huesetting},
    {"Saturation", -128, 128, &ColourSettings::satsetting},
    {"Luminance", -128, 128, &ColourSettings::lumsetting},
}};
// A stored colour value that reads as this is absent: it leaves the value as it was.
inline constexpr int32_t kColourMissingMarker = -10000;

} // namespace pixmora::settings

// Section "Motion" and a camera's mask (motion_settings.h); the threshold is kMotionSensitivity.
namespace pixmora::motionkeys {
inline constexpr const char* kSection = "Motion";
inline constexpr const char* kChangedShare = "ChangedShare"; // percent of the picture
inline constexpr const char* kLearnNoise = "LearnNoise";
inline constexpr const char* kIgnoreLight = "IgnoreLight";
inline constexpr const char* kMinFrames = "MinFrames";
inline constexpr const char* kSecondsBefore = "SecondsBefore";
// In a camera's section: its mask (MotionMask's text form).
inline constexpr const char* kMask = "MotionMask";
} // namespace pixmora::motionkeys
