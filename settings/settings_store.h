#pragma once
// The settings file's place and the values that the window and the commands read alike. Plain C++;
// user-interface thread (or a command's only thread).

#include "imaging/pipeline.h" // ColourSettings
#include "mylib/ini_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pixmora::settings {

// The store over <configFolder>/TarnwickSoftware/lumivex/lumivex.ini, opened on first use (which
// makes the folder). configFolder: the user's configuration folder.
TIniSettings OpenStore(const std::string& configFolder);
// That file's full name, built as the store builds it.
std::string FileNameIn(const std::string& configFolder);

// A stored value that is not what its key holds (a word where a whole number belongs).
struct DamagedValue {
    std::string key;
    std::string text; // as stored
};

// The whole number stored under key in section "Settings"; def when the key is absent or empty,
// and when its text is no whole number (then added to damaged).
int32_t ReadWholeNumber(TIniSettings& ini, const char* key, int32_t def,
                        std::vector<DamagedValue>& damaged);

// Reads the colour keys (kColourKeys) into values: an absent key, or one holding
// kColourMissingMarker, leaves its value as it was; a value outside its range is put at the
// nearest end; a text that is no whole number leaves its value and is added to damaged.
void ReadColourSettings(TIniSettings& ini, ColourSettings& values,
                        std::vector<DamagedValue>& damaged);
// Writes the eight colour keys; throws IniWriteError when the file refuses the write.
void WriteColourSettings(TIniSettings& ini, const ColourSettings& values);

} // namespace pixmora::settings
