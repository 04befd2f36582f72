// The motion settings in the settings file: section "Motion" and a camera's mask.
#include "settings/motion_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

using namespace pixmora;

// The settings file: nothing is written while every value is its default; changed values and a
// camera's mask come back; a mask that cannot be read is empty.
TEST(MotionSettingsFile, RoundTrip) {
    const std::string dir = ::testing::TempDir() + "motion_settings_" +
                            std::to_string(reinterpret_cast<uintptr_t>(&dir));
    const std::string file = dir + ".ini";
    std::remove(file.c_str());
    const std::string camera = "Camera Pixmora Test Camera";
    {
        TIniSettings ini;
        ini.setIniFileName(file);
        SaveMotionSettings(ini, MotionSettings{}, camera);
        EXPECT_EQ(ini.readstring(motionkeys::kLearnNoise, "absent", motionkeys::kSection),
                  "absent");
        EXPECT_EQ(ini.readstring(motionkeys::kMask, "absent", camera), "absent");
    }
    MotionSettings changed;
    changed.options = MotionOptions{0.5, false, true, 3};
    changed.secondsBefore = 7;
    changed.mask.paint(100, 100, 40, 640, 480, true);
    {
        TIniSettings ini;
        ini.setIniFileName(file);
        SaveMotionSettings(ini, changed, camera);
        const MotionSettings back = LoadMotionSettings(ini, camera);
        EXPECT_EQ(back.options, changed.options);
        EXPECT_EQ(back.secondsBefore, 7);
        EXPECT_EQ(back.mask, changed.mask);
        EXPECT_TRUE(LoadMotionSettings(ini, "Camera Other").mask.empty());
        // Without a camera no mask is read or written.
        EXPECT_TRUE(LoadMotionSettings(ini, "").mask.empty());
        SaveMotionMask(ini, changed.mask, "");
        EXPECT_EQ(ini.readstring(motionkeys::kMask, "absent", ""), "absent");
        // Back to the defaults: written too, so the file says what is in use.
        SaveMotionSettings(ini, MotionSettings{}, camera);
        EXPECT_EQ(LoadMotionSettings(ini, camera).options, MotionSettings{}.options);
        EXPECT_EQ(ini.readstring(motionkeys::kMask, "absent", camera), "absent");
        // Out of range and unreadable values.
        ini.writeinteger(motionkeys::kSecondsBefore, 99, motionkeys::kSection);
        ini.writeinteger(motionkeys::kMinFrames, -4, motionkeys::kSection);
        ini.writestring(motionkeys::kChangedShare, "lots", motionkeys::kSection);
        ini.writestring(motionkeys::kMask, "64x48:5", camera);
        const MotionSettings odd = LoadMotionSettings(ini, camera);
        EXPECT_EQ(odd.secondsBefore, 10);
        EXPECT_EQ(odd.options.minFrames, 1);
        EXPECT_DOUBLE_EQ(odd.options.changedShare, 0.33);
        EXPECT_TRUE(odd.mask.empty());
    }
    std::remove(file.c_str());
}
