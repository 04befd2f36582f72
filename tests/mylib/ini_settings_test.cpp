/*
 * Tests TIniSettings, the typed layer over the INI file. It builds the file name from a base
 * folder, a company and a product, and turns integers, booleans, floats and fonts into text,
 * falling back to the caller's default on bad input. It also saves and restores window placement
 * and control properties through the WindowAccess and ControlsAccess interfaces. The fakes here
 * stand in for those interfaces, so the traffic can be checked without a GUI. Store gives each
 * test its own base folder, and can plant raw file text when a case needs an exact stored state.
 */
#include "mylib/ini_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/log_capture.h"

namespace fs = std::filesystem;
using namespace pixmora;

namespace {

struct Store {
    fs::path appData = fs::temp_directory_path() /
                       ("pixmora_settings_" + std::to_string(::getpid()) + "_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // appData is declared first, so its path is ready when ini is built from it.
    TIniSettings ini{appData.string()};
    Store() {
        fs::remove_all(appData);
        ini.setCompanyName("TarnwickSoftware");
        ini.setProductName("lumivex");
    }
    ~Store() { fs::remove_all(appData); }
    // The file lives two folders below appData, so put creates them before writing the raw text.
    void put(const std::string& text) {
        fs::create_directories(fs::path(ini.GetFullIniFilename()).parent_path());
        std::ofstream(ini.GetFullIniFilename()) << text;
    }
};

// The default rect is where the window sits before a restore, so a case that expects it shows that
// the stored value was not applied. The screen is a fixed 1920x1080, which makes the clamped
// positions predictable.
class FakeWindow : public WindowAccess {
public:
    WinRect rect{100, 100, 1078, 756};
    ShowState state = ShowState::Normal;
    bool isSizeable = true;
    bool failPlacement = false;
    ShowState showState() const override { return state; }
    WinRect normalRect() const override { return rect; }
    bool sizeable() const override { return isSizeable; }
    // When failPlacement is set, the fake throws once and clears the flag, so the next call, which
    // puts back the remembered position, succeeds.
    void setPlacement(const WinRect& r, ShowState s) override {
        if (failPlacement) {
            failPlacement = false; // the restore of the remembered position succeeds
            throw std::runtime_error("placement refused");
        }
        rect = r;
        state = s;
    }
    void maximize() override { state = ShowState::Maximized; }
    int screenWidth() const override { return 1920; }
    int screenHeight() const override { return 1080; }
};

} // namespace

TEST(TIniSettings, FileNameRuleAndFolderMadeOnFirstWrite) {
    Store s;
    EXPECT_EQ(s.ini.GetFullIniFilename(),
              (s.appData / "TarnwickSoftware" / "lumivex" / "lumivex.ini").string());
    EXPECT_EQ(s.ini.readinteger("Left", 5, "Settings"), 5);
    // Reading a missing value must not create the file or its folders.
    EXPECT_FALSE(fs::exists(s.ini.GetFullIniFilename())) << "a read created the file";
    s.ini.writeinteger("Left", 7, "Settings");
    EXPECT_EQ(s.ini.readinteger("LEFT", 5, "settings"), 7);

    // Without a base folder the company folder still appears in the path, although this object
    // never sets it.
    TIniSettings relative; // no application-data folder: relative to the current folder
    relative.setProductName("lumivex");
    EXPECT_EQ(relative.GetFullIniFilename(), "TarnwickSoftware/lumivex/lumivex.ini");
    relative.setProductName(""); // an empty product keeps the previous name
    EXPECT_EQ(relative.GetFullIniFilename(), "TarnwickSoftware/lumivex/lumivex.ini");
    relative.setIniFileName("/x/y.ini");
    EXPECT_EQ(relative.GetFullIniFilename(), "/x/y.ini");
}

TEST(TIniSettings, TypedReadsFallBackToTheDefault) {
    // Integers are read after trimming blanks and accept a leading + or -. Text with trailing
    // characters, hex, an empty value or anything beyond 32 bits gives the default 42, while
    // INT32_MIN itself is kept. Booleans follow the integer: 0 is false, any other number is true,
    // and non-numbers give the default true.
    const struct {
        const char* stored;
        int32_t asInteger; // default 42
        bool asBool;       // default true
    } cases[] = {
        {"12", 12, true},          {" -3 ", -3, true},
        {"0", 0, false},           {"2", 2, true},
        {"12abc", 42, true},       {"", 42, true},
        {"abc", 42, true},         {"0x10", 42, true},
        {"99999999999", 42, true}, {"-2147483648", INT32_MIN, true},
        {"+5", 5, true},
    };
    Store s;
    for (const auto& c : cases) {
        s.ini.writestring("V", c.stored, "Settings");
        EXPECT_EQ(s.ini.readinteger("V", 42, "Settings"), c.asInteger) << c.stored;
        EXPECT_EQ(s.ini.readbool("V", true, "Settings"), c.asBool) << c.stored;
    }
    // A boolean is stored as "0" or "1".
    s.ini.writebool("B", false, "Settings");
    EXPECT_EQ(s.ini.readstring("B", "", "Settings"), "0");
    s.ini.writefloat("F", 1.25, "Settings");
    EXPECT_EQ(s.ini.readfloat("F", 0, "Settings"), 1.25);
    // "nan" is refused as a float, so the default comes back.
    s.ini.writestring("F", "nan", "Settings");
    EXPECT_EQ(s.ini.readfloat("F", 3.5, "Settings"), 3.5);
    EXPECT_EQ(s.ini.readstring("Missing", "def", "Settings"), "def");
}

TEST(TIniSettings, WindowPositionRoundTripsIncludingMaximized) {
    Store s;
    FakeWindow w;
    w.rect = {200, 150, 900, 700};
    w.state = WindowAccess::ShowState::Maximized; // the normal rectangle is still saved
    s.ini.writewindowpos(w, "");
    // The maximized state is stored as "1" beside the normal rectangle.
    EXPECT_EQ(s.ini.readstring("Maximized", "", "Settings"), "1");

    FakeWindow restored;
    s.ini.readwindowpos(restored, "", false);
    EXPECT_EQ(restored.rect, (WinRect{200, 150, 900, 700}));
    // The restore applies the saved rectangle and then maximizes again.
    EXPECT_EQ(restored.state, WindowAccess::ShowState::Maximized);
}

TEST(TIniSettings, RestoredWindowIsKeptReachable) {
    // Traces on the 1920x1080 screen. At -1050,-740 only 28 px of width and 16 px of height are on
    // screen, so the window moves to 0,0. At 1900,1070 it moves back to 842,324 so all 1078x756
    // fits. At -900 with width 1000, 100 px stay on screen and the position is kept. An unreadable
    // Left keeps the current 100 while Top=20 applies. Missing Width and Height keep the current
    // size.
    const struct {
        const char* stored;
        WinRect expected;
    } cases[] = {
        {"Left=-1\nTop=-1\n", {100, 100, 1078, 756}}, // -1 means absent
        {"Left=-1050\nTop=-740\nWidth=1078\nHeight=756\n", {0, 0, 1078, 756}},
        {"Left=1900\nTop=1070\n", {1920 - 1078, 1080 - 756, 1078, 756}},
        {"Left=-900\nTop=5\nWidth=1000\nHeight=700\n", {-900, 5, 1000, 700}}, // 100 px reachable
        {"Left=abc\nTop=20\n", {100, 20, 1078, 756}},
    };
    for (const auto& c : cases) {
        Store s;
        s.put(std::string("[Settings]\n") + c.stored);
        FakeWindow w;
        s.ini.readwindowpos(w, "", false);
        EXPECT_EQ(w.rect, c.expected) << c.stored;
        EXPECT_EQ(w.state, WindowAccess::ShowState::Normal);
    }
}

// The program reads all its settings at start and writes them all at close: with a folder where
// the file should be, the reads give defaults, the first write of the close is refused with the
// file's name, and the log holds one line for the read and one for the refusal.
TEST(TIniSettings, FolderInPlaceOfTheFileReadsDefaultsAndRefusesWrites) {
    Store s;
    // A folder is made at the very path of the settings file, so every read and write meets a
    // folder.
    fs::create_directories(s.ini.GetFullIniFilename());
    test::LogCapture log;
    FakeWindow w;
    // All reads must return their defaults; the window keeps its current rectangle.
    s.ini.readwindowpos(w, "", false);
    EXPECT_EQ(w.rect, (WinRect{100, 100, 1078, 756}));
    EXPECT_EQ(s.ini.readinteger("MotionSensitivity", 32, "Settings"), 32);
    EXPECT_EQ(s.ini.readstring("FFMpegLocation", "", "Settings"), "");
    try {
        s.ini.writewindowpos(w, "");
        FAIL() << "the write into a folder succeeded";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + s.ini.GetFullIniFilename() +
                                             ": it is a folder, not a file");
    }
    // Ten more refused writes must add no further log lines.
    for (int i = 0; i < 10; ++i) {
        EXPECT_THROW(s.ini.writeinteger("OutputBitrate", i, "Settings"), IniWriteError);
    }
    EXPECT_TRUE(fs::is_directory(s.ini.GetFullIniFilename()));
    EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Settings), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Settings), 1);
    // Exactly two lines in the whole run: one warning for the reads and one error for the
    // refusals.
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(TIniSettings, FixedBorderSizeIsNeitherWrittenNorRead) {
    Store s;
    FakeWindow fixed;
    fixed.isSizeable = false;
    fixed.rect = {10, 20, 300, 200};
    // The prefix goes before each key name, so the width key would be "DlgWidth"; for a window
    // that is not sizeable it is never written.
    s.ini.writewindowpos(fixed, "Dlg");
    EXPECT_EQ(s.ini.readstring("DlgWidth", "none", "Settings"), "none");
    // A planted width must be ignored on read, so the fixed size stays 300x200 while the position
    // 10,20 is restored.
    s.ini.writeinteger("DlgWidth", 999, "Settings");
    FakeWindow back;
    back.isSizeable = false;
    back.rect = {0, 0, 300, 200};
    s.ini.readwindowpos(back, "Dlg", true);
    EXPECT_EQ(back.rect, (WinRect{10, 20, 300, 200}));
}

TEST(TIniSettings, FailedRestoreKeepsTheRememberedPosition) {
    Store s;
    s.put("[Settings]\nLeft=500\nTop=400\n");
    FakeWindow w;
    w.failPlacement = true;
    // The first placement throws, and the window ends at 100,100, where it was before the restore
    // was tried.
    s.ini.readwindowpos(w, "", false);
    EXPECT_EQ(w.rect.left, 100);
    EXPECT_EQ(w.rect.top, 100);
}

TEST(TIniSettings, FontsRoundTripAndReadDefaultsToCurrent) {
    Store s;
    // The style 1 | 4 is stored and read back as 5.
    s.ini.writefont("HelpFont", {"DejaVu Sans", 11, 0x00FF00, 1, 1 | 4});
    FontSpec f{"Other", 9, 0, 0, 0};
    s.ini.readfont("HelpFont", f);
    EXPECT_EQ(f.name, "DejaVu Sans");
    EXPECT_EQ(f.size, 11);
    EXPECT_EQ(f.color, 0x00FF00);
    EXPECT_EQ(f.style, 5);
    FontSpec untouched{"Keep", 8, 3, 2, 2};
    // A font that is not stored leaves every field of the passed spec as it was.
    s.ini.readfont("NoSuchFont", untouched);
    EXPECT_EQ(untouched.name, "Keep");
    EXPECT_EQ(untouched.size, 8);
}

namespace {
// props maps component to property to text. assigned records each setPropertyText call in order,
// so a test can see whether any empty value was ever assigned. componentNames come from std::map
// in sorted order.
class FakeControls : public ControlsAccess {
public:
    std::map<std::string, std::map<std::string, std::string>> props;
    std::vector<std::pair<std::string, std::string>> assigned;
    std::string formName() const override { return "Form2"; }
    std::vector<std::string> componentNames() const override {
        std::vector<std::string> names;
        for (const auto& [name, p] : props) {
            names.push_back(name);
        }
        return names;
    }
    bool hasProperty(const std::string& c, const std::string& p) const override {
        return props.at(c).count(p) > 0;
    }
    std::string propertyText(const std::string& c, const std::string& p) const override {
        return props.at(c).at(p);
    }
    void setPropertyText(const std::string& c, const std::string& p,
                         const std::string& t) override {
        props[c][p] = t;
        assigned.emplace_back(c + "." + p, t);
    }
};
} // namespace

TEST(TIniSettings, ControlsSaveLoadSkipIgnoredAndEmptyValues) {
    Store s;
    FakeControls form;
    form.props["Edit1"] = {{"Text", "hello"}};
    form.props["Check1"] = {{"Checked", "true"}, {"Text", ""}};
    form.props["Secret"] = {{"Text", "do not save"}};
    // Secret is in the ignore list, so none of its properties are saved.
    s.ini.SaveControls(form, {"Text", "Checked"}, {"Secret"});
    EXPECT_EQ(s.ini.readstring("Edit1.Text", "", "Form2"), "hello");
    EXPECT_EQ(s.ini.readstring("Secret.Text", "none", "Form2"), "none");

    FakeControls other = form;
    other.props["Edit1"]["Text"] = "changed";
    other.props["Check1"]["Text"] = "keep me";
    other.assigned.clear();
    s.ini.LoadControls(other, {"Text", "Checked"}, {"Secret"});
    EXPECT_EQ(other.props["Edit1"]["Text"], "hello");
    // Check1's empty Text was saved as empty, and on load an empty value is not assigned, so the
    // control keeps its current text.
    EXPECT_EQ(other.props["Check1"]["Text"], "keep me") << "an empty value was assigned";
    for (const auto& [key, value] : other.assigned) {
        EXPECT_FALSE(value.empty()) << key;
    }

    const std::string file = (s.appData / "controls.ini").string();
    // The file variants take an explicit path instead of the derived settings file name.
    s.ini.SaveControlsToFile(file, form, {"Text"}, {});
    EXPECT_TRUE(fs::exists(file));
    FakeControls third = form;
    third.props["Secret"]["Text"] = "x";
    s.ini.LoadControlsFromFile(file, third, {"Text"}, {});
    // With an empty ignore list here, Secret's text is saved and restored from this separate file.
    EXPECT_EQ(third.props["Secret"]["Text"], "do not save");
}
