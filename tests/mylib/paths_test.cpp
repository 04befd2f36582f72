/*
 * Tests the path helpers: joining a folder and a name, the folder part of a file name, zero
 * padding, picking the first free numbered file name, and reading a whole file into a string.
 * Tests that touch the disk work inside a TempDir, which is created for the test and removed with
 * everything in it when the test ends.
 */
#include "mylib/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace pixmora;

namespace {

// The folder name combines the process id and this object's address, so parallel test processes
// and several TempDirs in one process get different folders.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("pixmora_paths_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    // Creating the file with one byte is enough to make its name count as taken.
    void touch(const std::string& name) const { std::ofstream(file(name)) << "x"; }
};

} // namespace

TEST(JoinPath, AddsOneSeparatorOnlyWhenNeeded) {
    // An empty folder gives the name alone, with no leading separator.
    EXPECT_EQ(JoinPath("", "a.txt"), "a.txt");
    EXPECT_EQ(JoinPath("/x", "a.txt"), "/x/a.txt");
    EXPECT_EQ(JoinPath("/x/", "a.txt"), "/x/a.txt");
    EXPECT_EQ(AddPathDelimiter(""), "");
}

// A name with no folder part gives "." without a separator, unlike every other case.
TEST(FolderOf, KeepsTheTrailingSeparator) {
    const struct {
        const char* fileName;
        const char* folder;
    } cases[] = {
        {"/home/u/.cache/pixmora/tmp.mjpeg", "/home/u/.cache/pixmora/"},
        {"/tmp.mjpeg", "/"},
        {"pictures/a.png", "pictures/"},
        {"a.png", "."},
        {"", "."},
        {"/x/", "/x/"},
    };
    for (const auto& c : cases) {
        // Streaming the input name makes a failure show which row broke.
        EXPECT_EQ(FolderOf(c.fileName), c.folder) << c.fileName;
    }
}

TEST(ZeroPad, PadsButNeverCuts) {
    // The width is only a minimum: nine digits stay whole under width 8.
    EXPECT_EQ(ZeroPad(123456789, 8), "123456789");
    EXPECT_EQ(ZeroPad(7, 8), "00000007");
    // Width 0 still gives one digit.
    EXPECT_EQ(ZeroPad(0, 0), "0");
}

TEST(UniqueFileName, TakesTheFirstFreeCounterBeforeTheExtension) {
    TempDir dir;
    dir.touch("Camera Capture_00000000.png");
    dir.touch("Camera Capture_00000001.png");
    // Counters 00000000 and 00000001 are taken, so the 8-digit counter 00000002 goes between the
    // name and ".png" after an underscore.
    EXPECT_EQ(UniqueFileName(dir.file("Camera Capture.png"), "", 8, true),
              dir.file("Camera Capture_00000002.png"));
}

TEST(UniqueFileName, DotInFolderAndNameWithoutDot) {
    TempDir dir;
    // The dot in the folder name checks that the extension is looked for only in the name part.
    fs::create_directories(dir.path / "j.doe");
    const std::string inDottedFolder = (dir.path / "j.doe" / "output.mp4").string();
    EXPECT_EQ(UniqueFileName(inDottedFolder, "", 7, true),
              (dir.path / "j.doe" / "output_0000000.mp4").string());
    // No dot in the name part: the counter goes at the end even when asked before the extension.
    const std::string noDot = (dir.path / "j.doe" / "output").string();
    EXPECT_EQ(UniqueFileName(noDot, "", 7, true), noDot + "_0000000");
    // With the last argument false, the suffix "t" and the counter follow the whole name "a.b.c"
    // rather than going before ".c".
    EXPECT_EQ(UniqueFileName(dir.file("a.b.c"), "t", 2, false), dir.file("a.b.c") + "t_00");
}

TEST(UniqueFileName, DanglingLinkOccupiesItsName) {
    TempDir dir;
    // The link points at nothing, yet its name still has to count as taken, so the counter moves
    // on to 01.
    fs::create_symlink(dir.file("nowhere"), dir.file("shot_00.png"));
    EXPECT_EQ(UniqueFileName(dir.file("shot.png"), "", 2, true), dir.file("shot_01.png"));
}

TEST(ReadFileToString, ReadsBytesKeepsResultForEmptyFileAndThrowsForMissing) {
    TempDir dir;
    {
        // The NUL and 0xff bytes check that reading neither stops at NUL nor converts text. The
        // block closes both streams so the data is flushed before it is read.
        std::ofstream(dir.file("bin"), std::ios::binary) << std::string("a\0b\xff", 4);
        std::ofstream(dir.file("empty"));
    }
    std::string s = "previous";
    ReadFileToString(dir.file("bin"), s);
    EXPECT_EQ(s, std::string("a\0b\xff", 4));
    s = "previous";
    ReadFileToString(dir.file("empty"), s);
    EXPECT_EQ(s, "previous");
    try {
        ReadFileToString(dir.file("missing"), s);
        FAIL() << "no error for a missing file";
    } catch (const std::runtime_error& e) {
        // The error text must contain the name of the missing file.
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
    }
}
