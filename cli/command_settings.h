#pragma once
// What the commands take from the window's settings file: read, never written (a command never
// changes what the window finds). The keys and their defaults are the window's
// (app/settings_keys.h); the colour values are those the colour corrections dialog stores.

#include "imaging/motion_settings.h"
#include "imaging/pipeline.h"

#include <QString>

#include <cstdint>
#include <string>

namespace pixmora::cli {

struct CommandSettings {
    int saveAsType = 0;         // snapshot type of a folder: 0 PNG, 1 JPEG, 2 BMP
    QString ffmpeg;             // empty: no conversion
    int outputbitrate = -1;     // kbit/s
    int outputframesize = 2;    // index into the options' recording size list
    int outputframerate = 0;    // index into the options' recording rate list
    int motionsensitivity = 32; // the motion detector takes its low 8 bits
    bool detectmakesnapshot = false;
    bool detectmakevideo = false;
    ColourSettings colour; // neutral unless stored
};

// The window's motion settings (threshold, options, seconds before a motion start) and the mask
// of the camera with that identity (none when empty), read from the file and never written; the
// defaults when the file does not exist.
MotionSettings ReadMotionSettings(const QString& fileName, const std::string& cameraIdentity);

// The window's settings file: <config>/TarnwickSoftware/lumivex/lumivex.ini.
QString SettingsFileName();

// Reads the file; an absent file, key or unreadable value gives the window's default for it. A
// file that exists but cannot be read, or a value that is not a whole number, is logged once
// (pixmora.settings) and its defaults are used.
CommandSettings ReadCommandSettings(const QString& fileName);

} // namespace pixmora::cli
