// The storage cap: only the program's own snapshot and video names count and go, the oldest
// first, never the file just made, never a link or another program's file.
#include "media/storage_cap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmora {
namespace {

namespace fs = std::filesystem;

// Snapshot names need "Camera Capture", an optional " motion", "_", at least eight digits and
// .png, .jpg or .bmp, matched case-sensitively. Video names need "output_", an optional "motion_",
// seven digits (six fail) and .mp4 or .mjpeg.
TEST(StorageCapTest, OwnNames) {
    struct Case {
        const char* name;
        bool snapshot;
        bool video;
    } cases[] = {
        {"Camera Capture_00000000.png", true, false},
        {"Camera Capture motion_00000012.jpg", true, false},
        {"Camera Capture_123456789.bmp", true, false}, // past 8 digits
        {"Camera Capture_0000000.png", false, false},  // too few digits
        {"Camera Capture_00000000.png.txt", false, false},
        {"Camera Capture_00000000.jpeg", false, false},
        {"camera capture_00000000.png", false, false},
        {"Camera Capture_0000000a.png", false, false},
        {"My Camera Capture_00000000.png", false, false},
        {".Camera Capture_00000000.png", false, false}, // a save in progress
        {"output_0000000.mp4", false, true},
        {"output_motion_0000003.mjpeg", false, true},
        {"output_000000.mp4", false, false},
        {"output_0000000.mkv", false, false},
        {"output_motion_.mp4", false, false},
        {"holiday.mp4", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsOwnSnapshotName(c.name), c.snapshot);
        EXPECT_EQ(IsOwnVideoName(c.name), c.video);
    }
}

// Entries are path, size and an age key; the case titles show that a smaller key counts as older.
// The sizes total 550. Trace for cap 350: /p/a (key 10) goes, leaving 450. Then /p/b and /p/d tie
// at 20, and /p/b goes first by name, leaving 350.
TEST(StorageCapTest, OldestGoFirstButNeverTheKeptOne) {
    const std::vector<OwnFile> files = {
        {"/p/b", 100, 20},
        {"/p/a", 100, 10},
        {"/v/c", 300, 30},
        {"/p/d", 50, 20},
    };
    struct Case {
        const char* what;
        uint64_t cap;
        const char* keep;
        std::vector<std::string> removed;
    } cases[] = {
        {"all fit", 550, "/v/c", {}},
        {"the oldest goes", 500, "/v/c", {"/p/a"}},
        {"equal times go by name", 350, "/v/c", {"/p/a", "/p/b"}},
        {"the kept file stays even alone over the cap", 10, "/v/c", {"/p/a", "/p/b", "/p/d"}},
        {"the kept file is skipped, not the end", 300, "/p/a", {"/p/b", "/p/d", "/v/c"}},
        {"a cap of nothing", 0, "", {"/p/a", "/p/b", "/p/d", "/v/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> removed;
        for (const size_t i : FilesOverCap(files, c.cap, c.keep)) {
            removed.push_back(files[i].path);
        }
        EXPECT_EQ(removed, c.removed);
    }
}

class StorageCapFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs from clashing, and remove_all clears what
        // an aborted run left.
        root = fs::temp_directory_path() /
               ("pixmora-cap-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "pictures");
        fs::create_directories(root / "videos");
    }
    void TearDown() override { fs::remove_all(root); }

    // A file of bytes size whose modification time is `age` seconds before a fixed moment.
    fs::path make(const std::string& relative, size_t bytes, int age) {
        const fs::path path = root / relative;
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        // Both the access and the modification time are set, so a file's age is exact and does not
        // depend on the clock.
        struct timespec times[2] = {{1700000000 - age, 0}, {1700000000 - age, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    fs::path root;
};

TEST_F(StorageCapFolders, RemovesOnlyOwnFilesInTheirOwnFolders) {
    const auto oldSnap = make("pictures/Camera Capture_00000000.png", 400, 50);
    const auto newSnap = make("pictures/Camera Capture motion_00000001.png", 400, 10);
    const auto oldVideo = make("videos/output_motion_0000000.mp4", 400, 40);
    const auto newVideo = make("videos/output_motion_0000001.mp4", 400, 5);
    // Older than all of ours, and never touched.
    const auto userFile = make("pictures/holiday.png", 5000, 100);
    const auto videoNameInPictures = make("pictures/output_0000009.mp4", 5000, 100);
    const auto snapshotNameInVideos = make("videos/Camera Capture_00000009.png", 5000, 100);
    // A link named as ours: neither it nor its target goes.
    const auto target = make("target.bin", 5000, 100);
    const auto link = root / "pictures" / "Camera Capture_00000005.png";
    fs::create_symlink(target, link);

    // Four own files are listed. The link, the foreign names and files sitting in the other kind's
    // folder are not counted.
    const auto listed = ListOwnFiles((root / "pictures").string(), (root / "videos").string());
    EXPECT_EQ(listed.size(), 4u);

    // The own files total 1600 bytes. oldSnap (age 50) goes, leaving 1200, then oldVideo (40),
    // leaving 800, which is within 900. newVideo is the kept file.
    const CapResult result = EnforceStorageCap((root / "pictures").string(),
                                               (root / "videos").string(), 900, newVideo.string());
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(result.removed, (std::vector<std::string>{oldSnap.string(), oldVideo.string()}));
    EXPECT_FALSE(fs::exists(oldSnap));
    EXPECT_FALSE(fs::exists(oldVideo));
    for (const auto& kept :
         {newSnap, newVideo, userFile, videoNameInPictures, snapshotNameInVideos, target}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(StorageCapFolders, OneFolderForBothIsListedOnce) {
    make("pictures/Camera Capture_00000000.png", 10, 5);
    make("pictures/output_0000000.mp4", 10, 4);
    // The same folder given for both roles lists each file once, so two files are found, not four.
    const auto listed = ListOwnFiles((root / "pictures").string(), (root / "pictures").string());
    EXPECT_EQ(listed.size(), 2u);
    // A missing folder and an empty path give an empty list.
    EXPECT_TRUE(ListOwnFiles((root / "missing").string(), "").empty());
}

} // namespace
} // namespace pixmora
