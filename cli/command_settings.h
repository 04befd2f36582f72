#pragma once
// What the commands take from the window's settings file: read, never written (a command never
// changes what the window finds). Keys, defaults and ranges are the settings layer's (settings/),
// so the commands read exactly what the window and its colour corrections dialog store.

#include "imaging/pipeline.h"
#include "settings/motion_settings.h"
#include "settings/qt/window_options.h" // WindowOptions, SettingsFileName

#include <QString>

#include <cstdint>
#include <string>

namespace pixmora::cli {

// The window's options (the snapshot delay unused), the snapshot type and the stored colours.
struct CommandSettings : WindowOptions {
    int saveAsType = settings::kSaveAsType.defaultValue; // of a folder: 0 PNG, 1 JPEG, 2 BMP
    ColourSettings colour;                               // neutral unless stored
};

// The window's motion settings (threshold, options, seconds before a motion start) and the mask
// of the camera with that identity (none when empty), read from the file and never written; the
// defaults when the file does not exist.
MotionSettings ReadMotionSettings(const QString& fileName, const std::string& cameraIdentity);

// Reads the file; an absent file, key or unreadable value gives the window's default for it. A
// file that exists but cannot be read, or a value that is not a whole number, is logged once
// (pixmora.settings) and its defaults are used.
CommandSettings ReadCommandSettings(const QString& fileName);

} // namespace pixmora::cli
