#pragma once
// The main window's keys in the settings file's section "Settings", each with the value it has
// when the key is absent (a first start). The window reads and writes them (form1_settings.cpp),
// its fields and the options dialog start from these defaults, and the tests check the file
// against kKeysInFileOrder. The window's placement ("Maximized", "Left", "Top", "Width",
// "Height") precedes these keys in the file and is kept by the window placement (mylib/qt/forms.h).

#include <array>
#include <cstdint>

namespace pixmora::settings {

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

} // namespace pixmora::settings
