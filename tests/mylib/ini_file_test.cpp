#include "mylib/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace pixmora;
using namespace std::string_literals;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TempDir {
    fs::path path = fs::temp_directory_path() /
                    ("pixmora_ini_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

} // namespace

// Damaged or unusual files: the expected read of Settings/Left, and the whole text after writing
// Settings/Top=7 (every other line kept).
TEST(IniDocument, DamagedFilesReadDefaultsAndKeepTheirLinesOnWrite) {
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> left;
        std::string afterWrite;
    } cases[] = {
        {"garbage and binary", "junk\n\0\xff\x01\n[Settings]\nLeft=5\nnot a key\n"s, "5",
         "junk\n\0\xff\x01\n[Settings]\nLeft=5\nnot a key\nTop=7\n"s},
        {"missing bracket", "[Settings\nLeft=5\n", std::nullopt,
         "[Settings\nLeft=5\n[Settings]\nTop=7\n"},
        {"duplicated section", "[Settings]\nLeft=1\n\n[settings]\nLeft=2\nTop=3\n", "1",
         "[Settings]\nLeft=1\nTop=7\n\n[settings]\nLeft=2\nTop=3\n"},
        {"duplicated key", "[SETTINGS]\nleft=1\nLEFT=2\nTop=1\n", "1",
         "[SETTINGS]\nleft=1\nLEFT=2\nTop=7\n"},
        {"crlf and blanks", "[ Settings ]\r\n  Left = 9 \r\n", "9",
         "[ Settings ]\r\n  Left = 9 \r\nTop=7\n"},
        {"no final newline", "[Settings]\nLeft=4", "4", "[Settings]\nLeft=4\nTop=7\n"},
        {"empty", "", std::nullopt, "[Settings]\nTop=7\n"},
        {"comment lines", "[Settings]\n;Left=1\n#Top=2\n", std::nullopt,
         "[Settings]\n;Left=1\n#Top=2\nTop=7\n"},
        {"key before any section", "Left=3\n[Other]\nx=1\n", std::nullopt,
         "Left=3\n[Other]\nx=1\n[Settings]\nTop=7\n"},
    };
    for (const auto& c : cases) {
        IniDocument doc(c.text);
        EXPECT_EQ(doc.value("Settings", "Left"), c.left) << c.name;
        doc.setValue("Settings", "Top", "7");
        EXPECT_EQ(doc.toString(), c.afterWrite) << c.name;
        EXPECT_EQ(IniDocument(doc.toString()).value("settings", "TOP"), "7") << c.name;
    }
}

TEST(IniDocument, ValuesCannotForgeLinesAndLongLinesSurvive) {
    IniDocument doc;
    doc.setValue("Settings", "FFMpegLocation", "/usr/bin/ffmpeg\n[Settings]\nLeft=-5000");
    const IniDocument back(doc.toString());
    EXPECT_EQ(back.value("Settings", "Left"), std::nullopt);
    EXPECT_EQ(back.value("Settings", "FFMpegLocation"), "/usr/bin/ffmpeg [Settings] Left=-5000");

    const std::string longValue(1 << 20, 'x');
    doc.setValue("Settings", "Long", longValue);
    EXPECT_EQ(IniDocument(doc.toString()).value("Settings", "Long"), longValue);
}

TEST(IniDocument, RewrittenKeyKeepsItsLineAndRemovals) {
    IniDocument doc("[A]\nx=1\ny=2\n\n[B]\nz=3\n");
    doc.setValue("a", "X", "10");
    doc.setValue("A", "w", "4");
    EXPECT_EQ(doc.toString(), "[A]\nX=10\ny=2\nw=4\n\n[B]\nz=3\n");
    EXPECT_TRUE(doc.removeKey("A", "Y"));
    EXPECT_FALSE(doc.removeKey("A", "nothing"));
    EXPECT_TRUE(doc.removeSection("b"));
    EXPECT_EQ(doc.toString(), "[A]\nX=10\nw=4\n\n");
}

TEST(IniFile, WritesReachTheFileAtOnceAndReplaceItWhole) {
    TempDir dir;
    const fs::path file = dir.path / "lumivex.ini";
    IniFile ini(file.string());
    EXPECT_EQ(ini.read("Settings", "Left"), std::nullopt) << "missing file";
    ini.write("Settings", "Left", "10");
    ini.write("Settings", "Top", "20");
    EXPECT_EQ(slurp(file), "[Settings]\nLeft=10\nTop=20\n");
    // Another writer's change is seen at once: nothing is cached.
    std::ofstream(file, std::ios::app) << "Width=30\n";
    EXPECT_EQ(ini.read("SETTINGS", "width"), "30");
    ini.deleteKey("Settings", "Top");
    ini.eraseSection("Nothing");
    EXPECT_EQ(slurp(file), "[Settings]\nLeft=10\nWidth=30\n");
    // No temporary sibling is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(IniFile, RefusedWriteNamesTheFileAndKeepsTheOldOne) {
    TempDir dir;
    std::ofstream(dir.path / "notafolder") << "x";
    const std::string bad = (dir.path / "notafolder" / "lumivex.ini").string();
    IniFile ini(bad);
    try {
        ini.write("Settings", "Left", "1");
        FAIL() << "write into a file's path succeeded";
    } catch (const IniWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    EXPECT_EQ(ini.read("Settings", "Left"), std::nullopt);
}

TEST(IniFile, SymlinkedFileStaysALink) {
    TempDir dir;
    const fs::path real = dir.path / "real.ini";
    const fs::path link = dir.path / "lumivex.ini";
    std::ofstream(real) << "[Settings]\nLeft=1\n";
    fs::create_symlink(real, link);
    IniFile(link.string()).write("Settings", "Top", "2");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "[Settings]\nLeft=1\nTop=2\n");
}
