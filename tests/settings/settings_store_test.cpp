// The settings file's place and the colour keys as the window's dialog and the commands read them.
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pixmora;
using namespace pixmora::settings;

namespace {

// The path is built from the process id and the test's name. Removing it on construction too
// clears leftovers from an earlier run, and the folder is never created here.
struct Folder {
    fs::path path = fs::temp_directory_path() /
                    ("pixmora_settings_store_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { fs::remove_all(path); }
    ~Folder() { fs::remove_all(path); }
};

TEST(SettingsStore, FileNameIsTheStoresFile) {
    const Folder config;
    // The file lies two folder levels below the given config folder.
    const std::string expected =
        (config.path / "TarnwickSoftware" / "lumivex" / "lumivex.ini").string();
    EXPECT_EQ(FileNameIn(config.path.string()), expected);
    TIniSettings store = OpenStore(config.path.string());
    EXPECT_EQ(store.GetFullIniFilename(), expected);
    // Naming and opening the store create nothing; the write below has to create the folders
    // itself.
    EXPECT_FALSE(fs::exists(config.path)) << "naming the file makes no folder";
    store.writeinteger("Red", 5, kSection);
    std::ifstream in(expected);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One write yields exactly the section header and that key's line.
    EXPECT_EQ(text, "[Settings]\nRed=5\n");
}

TEST(SettingsStore, KeysAreUnique) {
    // insert reports false for a name already present, so a colour key repeating any key of the
    // file's list, or another colour key, fails.
    std::set<std::string> names(kKeysInFileOrder.begin(), kKeysInFileOrder.end());
    for (const ColourKey& key : kColourKeys) {
        EXPECT_TRUE(names.insert(key.name).second) << key.name;
        const ColourSettings neutral;
        // Every key's range has to contain the value a fresh ColourSettings holds.
        EXPECT_LE(key.minimum, neutral.*key.value) << key.name;
        EXPECT_GE(key.maximum, neutral.*key.value) << key.name;
        EXPECT_LT(key.maximum, -kColourMissingMarker) << "the marker is outside every range";
    }
}

// Each colour key read from a file holding one stored text, starting from a non-neutral value.
TEST(SettingsStore, ColourValuesAsStored) {
    struct Case {
        const char* what;
        const char* line; // in section "Settings"; empty: the key is absent
        // Points at the field this case checks, so one table covers every key.
        int32_t ColourSettings::*value;
        int32_t expected;
        bool damaged;
    };
    // Worked cases: 150 is clamped to the maximum 100, and -4 to the minimum 0. The marker and an
    // empty value leave 7 without a report, while "ten" leaves 7 and is reported. Blanks are
    // trimmed and the key's case is ignored.
    const Case cases[] = {
        {"absent", "", &ColourSettings::redSetting, 7, false},
        {"in range", "Red=200", &ColourSettings::redSetting, 200, false},
        {"above the range", "Brightness=150", &ColourSettings::brightnessSetting, 100, false},
        {"below the range", "Red=-4", &ColourSettings::redSetting, 0, false},
        {"the marker", "Hue=-10000", &ColourSettings::huesetting, 7, false},
        {"empty", "Saturation=", &ColourSettings::satsetting, 7, false},
        {"not a number", "Contrast=ten", &ColourSettings::contrastSetting, 7, true},
        {"blanks around", "Luminance= -12 ", &ColourSettings::lumsetting, -12, false},
        {"case of the key", "GREEN=9", &ColourSettings::greenSetting, 9, false},
    };
    for (const Case& c : cases) {
        // A fresh Folder for each case makes the file hold only that case's line. Its folders must
        // be made by hand, since OpenStore makes none.
        const Folder config;
        TIniSettings store = OpenStore(config.path.string());
        fs::create_directories(fs::path(store.GetFullIniFilename()).parent_path());
        std::ofstream(store.GetFullIniFilename()) << "[Settings]\n" << c.line << "\n";
        ColourSettings values;
        // 7 is not the neutral value, so a value left unchanged can be told apart from a default.
        values.*c.value = 7;
        std::vector<DamagedValue> damaged;
        ReadColourSettings(store, values, damaged);
        EXPECT_EQ(values.*c.value, c.expected) << c.what;
        EXPECT_EQ(damaged.size(), c.damaged ? 1u : 0u) << c.what;
    }
}

TEST(SettingsStore, ColourValuesRoundTrip) {
    const Folder config;
    TIniSettings store = OpenStore(config.path.string());
    ColourSettings written;
    // The extreme values of several ranges are written.
    written.brightnessSetting = -100;
    written.contrastSetting = 100;
    written.redSetting = 0;
    written.greenSetting = 255;
    written.blueSetting = 1;
    written.huesetting = -128;
    written.satsetting = 128;
    written.lumsetting = 3;
    WriteColourSettings(store, written);
    ColourSettings back;
    std::vector<DamagedValue> damaged;
    ReadColourSettings(store, back, damaged);
    for (const ColourKey& key : kColourKeys) {
        EXPECT_EQ(back.*key.value, written.*key.value) << key.name;
    }
    std::vector<std::string> keys;
    store.ReadSection(kSection, keys);
    ASSERT_EQ(keys.size(), kColourKeys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // Writing adds no other keys to the section, and they appear in kColourKeys order.
        EXPECT_EQ(keys[i], kColourKeys[i].name) << "written in the dialog's order";
    }
    EXPECT_TRUE(damaged.empty());
}

} // namespace
