#pragma once
// The window's options as the settings file keeps them (section "Settings"), one record for the
// main window (Form1State), the options dialog and the commands; and the user's settings file.
// User-interface thread (or a command's only thread).

#include "mylib/ini_settings.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace pixmora {

// The options, under the main window's field names, starting at the keys' defaults.
struct WindowOptions {
    // FFmpeg's full name; empty: recordings stay motion-JPEG.
    QString ffmpeg;
    // Video bit rate of a conversion, kbit/s; -1: FFmpeg's default.
    int32_t outputbitrate = settings::kOutputBitrate.defaultValue;
    // A motion start takes a snapshot / a video.
    bool detectmakesnapshot = settings::kDetectMakeSnapshot.defaultValue;
    bool detectmakevideo = settings::kDetectMakeVideo.defaultValue;
    // 1..255; the motion detector takes its low 8 bits.
    int32_t motionsensitivity = settings::kMotionSensitivity.defaultValue;
    // Beep when motion starts or stops.
    bool motionbeep = settings::kMotionBeep.defaultValue;
    // Stored and edited in the options; the picture's drawing does not use it.
    bool smoothing = settings::kSmoothing.defaultValue;
    // Indices into the options' output frame size and frame rate lists; -1: none.
    int32_t outputframesize = settings::kOutputFrameSize.defaultValue;
    int32_t outputframerate = settings::kOutputFrameRate.defaultValue;
    // Load the stored colour settings when the window is shown.
    bool autoloadsettings = settings::kAutoLoadSettings.defaultValue;
    // Play the shutter sound on snapshots.
    bool snapshotsound = settings::kSnapshotSound.defaultValue;
    // Snapshot delay, seconds, 0..99; not stored in the settings file.
    int32_t snapshotdelay = 0;

    bool operator==(const WindowOptions&) const = default;
};

// Reads the options: an absent key gives its default; a number that is not whole gives its
// default and is added to damaged. "FFMpegLocation" absent (a first start) gives the ffmpeg on
// the search path, stored empty gives none (FfmpegLocationAtStart).
WindowOptions ReadWindowOptions(TIniSettings& ini, std::vector<settings::DamagedValue>& damaged);

// The options of a first start (no settings file): the defaults, FFmpeg from the search path.
WindowOptions FirstStartWindowOptions();

// The stored snapshot type index ("SAVEASTYPE"), not checked against the list; the default when
// absent or damaged.
int32_t ReadSaveAsType(TIniSettings& ini, std::vector<settings::DamagedValue>& damaged);

// Writes the snapshot type and the options in the order of settings::kKeysInFileOrder (the
// order of a first start's file). Throws IniWriteError when the file refuses a write.
void WriteWindowOptions(TIniSettings& ini, int32_t saveAsType, const WindowOptions& options);

// The user's settings file: <config>/TarnwickSoftware/lumivex/lumivex.ini, where <config> is the
// configuration folder (GetAppDataFolder).
QString SettingsFileName();
// The store over that file (the main window's IniSettings1).
TIniSettings UserSettingsStore();

// Logs the damaged values of fileName once, as one warning under pixmora.settings.
void LogDamagedSettings(const QString& fileName,
                        const std::vector<settings::DamagedValue>& damaged);

} // namespace pixmora
