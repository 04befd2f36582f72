/*
 * Opens the settings store under the company and product names, and reads whole numbers and colour
 * values from section "Settings", passing any text that does not parse to the caller's damaged
 * list.
 */
#include "settings/settings_store.h"

#include "settings/settings_keys.h"

#include <algorithm>

namespace pixmora::settings {

TIniSettings OpenStore(const std::string& configFolder) {
    TIniSettings ini(configFolder);
    ini.setCompanyName(kCompanyName);
    ini.setProductName(kProductName);
    return ini;
}

std::string FileNameIn(const std::string& configFolder) {
    return OpenStore(configFolder).GetFullIniFilename();
}

// Reading with an empty default makes an absent key and an empty key both give def. value is set
// back to def after a failed parse.
int32_t ReadWholeNumber(TIniSettings& ini, const char* key, int32_t def,
                        std::vector<DamagedValue>& damaged) {
    const std::string text = ini.readstring(key, std::string(), kSection);
    int32_t value = def;
    if (!text.empty() && !TIniSettings::parseInteger(text, value)) {
        damaged.push_back({key, text});
        value = def;
    }
    return value;
}

void ReadColourSettings(TIniSettings& ini, ColourSettings& values,
                        std::vector<DamagedValue>& damaged) {
    for (const ColourKey& key : kColourKeys) {
        // With the marker as the default, an absent or damaged key leaves the field as it was. A
        // stored "Contrast" of 150 becomes 100.
        const int32_t v = ReadWholeNumber(ini, key.name, kColourMissingMarker, damaged);
        if (v != kColourMissingMarker) {
            values.*key.value = std::clamp(v, key.minimum, key.maximum);
        }
    }
}

void WriteColourSettings(TIniSettings& ini, const ColourSettings& values) {
    for (const ColourKey& key : kColourKeys) {
        ini.writeinteger(key.name, values.*key.value, kSection);
    }
}

} // namespace pixmora::settings
