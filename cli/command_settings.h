#pragma once
// What the commands take from the window's settings file: read, never written (a command never
// changes what the window finds). The keys and their defaults are the window's
// (app/settings_keys.h); the colour values are those the colour corrections dialog stores.

#include "imaging/pipeline.h"

#include <QString>

#include <cstdint>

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

// The motion detector set up as the window sets up its own from the settings.
void ApplyMotionSettings(const CommandSettings& settings, TMotionDetect_bmp& detector);

// The window's settings file: <config>/TarnwickSoftware/lumivex/lumivex.ini.
QString SettingsFileName();

// Reads the file; an absent file, key or unreadable value gives the window's default for it. A
// file that exists but cannot be read, or a value that is not a whole number, is logged once
// (pixmora.settings) and its defaults are used.
CommandSettings ReadCommandSettings(const QString& fileName);

} // namespace pixmora::cli
