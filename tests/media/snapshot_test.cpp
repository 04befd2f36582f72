/*
 * Tests SaveSnapshot and its helpers by saving a generated camera picture into a temporary folder,
 * then checking the file with outside tools (FFmpeg decoding, ImageMagick's identify) rather than
 * the program's own reader. Type numbers 0, 1 and 2 select PNG, JPEG and BMP, and 3 saves nothing.
 * File names take the lowest free eight-digit counter in the folder. Each failed save must log one
 * media error and leave no partial file behind.
 */
#include "media/snapshot.h"

#include "media_test_support.h"
#include "support/camera_picture.h"
#include "support/file_modes.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace pixmora;
using pixmora::test::TempDir;

namespace {

// Odd sizes exercise the row padding of Bitmap24 and of BMP files.
constexpr int kWidth = 97;
constexpr int kHeight = 61;

// One row of the parameterised round trip. A maxMeanDiff of 0 demands a maximum difference of 0 on
// every pixel; any other value only bounds the mean difference.
struct TypeCase {
    int type;
    const char* name;
    int maxMeanDiff; // lossless types must match exactly
};

class SnapshotRoundTrip : public ::testing::TestWithParam<TypeCase> {};

} // namespace

TEST_P(SnapshotRoundTrip, AnIndependentReaderSeesTheSameSizeAndPixels) {
    const TypeCase& c = GetParam();
    TempDir dir;
    const Bitmap24 bmp = test_support::MakeCameraPicture(kWidth, kHeight, 7);
    const SnapshotResult saved = SaveSnapshot(bmp, dir.str(), c.type, false);
    ASSERT_TRUE(saved.ok()) << saved.error;
    // An empty folder gives counter 00000000, and the extension comes from the same
    // SnapshotExtension the saver uses.
    EXPECT_EQ(saved.fileName, dir.file("Camera Capture_00000000" + SnapshotExtension(c.type)));
    // Exactly one entry means no temporary or second file was left in the folder.
    EXPECT_EQ(dir.names(),
              std::vector<std::string>{"Camera Capture_00000000" + SnapshotExtension(c.type)});

    // A separate decoder catches a layout fault that a matching writer and reader would both
    // share.
    const test::DecodedPicture decoded = test::DecodeWithFfmpeg(saved.fileName);
    ASSERT_EQ(decoded.width, kWidth);
    ASSERT_EQ(decoded.height, kHeight);
    const test::PictureDiff diff = test::Compare(bmp, decoded.bgr);
    if (c.maxMeanDiff == 0) {
        EXPECT_EQ(diff.maxDiff, 0);
    } else {
        EXPECT_LE(diff.meanDiff, c.maxMeanDiff);
    }
}

// The name lambda makes the instances read
// AllTypes/SnapshotRoundTrip.AnIndependentReaderSeesTheSameSizeAndPixels/png and so on.
INSTANTIATE_TEST_SUITE_P(AllTypes, SnapshotRoundTrip,
                         ::testing::Values(TypeCase{0, "png", 0}, TypeCase{1, "jpg", 6},
                                           TypeCase{2, "bmp", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Snapshot, JpegIsWrittenAtQuality92) {
    // ImageMagick estimates the quality from the quantisation tables.
    TempDir dir;
    const SnapshotResult saved =
        SaveSnapshot(test_support::MakeCameraPicture(64, 48), dir.str(), 1, false);
    ASSERT_TRUE(saved.ok()) << saved.error;
    // %Q prints only the estimated quality, so the output can be compared with "92" as text.
    const test::CommandResult r = test::RunCommand({"identify", "-format", "%Q", saved.fileName});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "92");
}

TEST(Snapshot, BmpHeaderDescribesABottomUp24BitPicture) {
    // Little-endian fields at fixed offsets: file size at 2, pixel data offset at 10, info header
    // size at 14, width at 18, height at 22, bit count at 28, compression at 30.
    const std::vector<uint8_t> h = BmpHeader(97, 61);
    auto u32 = [&](size_t at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 |
               uint32_t(h[at + 3]) << 24;
    };
    ASSERT_EQ(h.size(), 54u);
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    // Worked number: 97 × 3 = 291 bytes, rounded up to 292. Then 292 × 61 = 17812, and adding the
    // 54-byte header gives 17866.
    EXPECT_EQ(u32(2), 54u + 292u * 61u); // row of 97 pixels: 291 bytes padded to 292
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 97u);
    // A positive height marks rows stored bottom-up.
    EXPECT_EQ(u32(22), 61u);
    EXPECT_EQ(h[28], 24);
    // Compression 0 means plain uncompressed rows.
    EXPECT_EQ(u32(30), 0u);
}

TEST(Snapshot, NamesCountOnFillGapsAndMarkMotion) {
    TempDir dir;
    const Bitmap24 bmp = test_support::MakeCameraPicture(8, 8);
    EXPECT_EQ(SaveSnapshot(bmp, dir.str(), 0, false).fileName,
              dir.file("Camera Capture_00000000.png"));
    EXPECT_EQ(SaveSnapshot(bmp, dir.str(), 0, false).fileName,
              dir.file("Camera Capture_00000001.png"));
    // Removing the first file leaves a gap, and the next save fills it instead of taking counter
    // 2.
    std::filesystem::remove(dir.file("Camera Capture_00000000.png"));
    EXPECT_EQ(SaveSnapshot(bmp, dir.str(), 0, false).fileName,
              dir.file("Camera Capture_00000000.png"));
    // The motion flag adds " motion" to the name. That name has its own counter, so it starts at
    // 00000000 again.
    EXPECT_EQ(SaveSnapshot(bmp, dir.str(), 1, true).fileName,
              dir.file("Camera Capture motion_00000000.jpg"));
    // The counter goes before the file's extension, not before a dot in the folder's name.
    const std::string dotted = dir.file("j.doe");
    // The expected path is the dotted folder plus the file name, so the dot in the folder must not
    // be taken for an extension.
    EXPECT_EQ(SaveSnapshot(bmp, dotted, 2, false).fileName,
              dotted + "/Camera Capture_00000000.bmp");
}

TEST(Snapshot, UnknownTypeSavesNothing) {
    TempDir dir;
    // Type 3 has no encoder. The result still reports ok, with an empty file name and no file
    // created.
    const SnapshotResult r =
        SaveSnapshot(test_support::MakeCameraPicture(8, 8), dir.str(), 3, false);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.fileName.empty());
    EXPECT_TRUE(dir.names().empty());
}

TEST(Snapshot, MissingPicturesFolderIsCreated) {
    TempDir dir;
    const std::string folder = dir.file("Pictures/nested");
    // Both missing levels, Pictures and nested, must be made before the save.
    const SnapshotResult r = SaveSnapshot(test_support::MakeCameraPicture(8, 8), folder, 0, false);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(std::filesystem::exists(folder + "/Camera Capture_00000000.png"));
}

// Each case fails in a different step. The error text must start with the name of that step
// (Ensure… or WriteFileAtomically).
TEST(Snapshot, FailedSaveReportsOnceAndLeavesNoFile) {
    TempDir dir;
    std::ofstream(dir.file("a file")) << "x";
    struct Case {
        const char* what;
        std::string folder;
    } cases[] = {
        {"folder is a file", dir.file("a file")},
        {"folder below a file", dir.file("a file/Pictures")},
        // Creating files in sysfs is refused even to root: a folder nobody may write.
        {"read-only folder", "/sys/kernel"},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        const SnapshotResult r =
            SaveSnapshot(test_support::MakeCameraPicture(8, 8), c.folder, 0, false);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error.rfind("Ensure", 0) == 0 || r.error.rfind("WriteFileAtomically", 0) == 0,
                  true)
            << r.error;
        EXPECT_FALSE(r.fileName.empty()) << c.what; // shown as the message's detail
        EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Media), 1) << c.what;
    }
    // After all three failures, only the file made for the test is in the folder.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a file"});
}

TEST(Snapshot, EncodersRefuseAnEmptyPicture) {
    std::vector<uint8_t> out{1, 2, 3};
    // The output vector starts filled so the test can show that a refused encode clears it.
    EXPECT_EQ(EncodePng(Bitmap24(), out).rfind("EncodePng(): ", 0), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(EncodeJpeg(Bitmap24(), 92, out).rfind("EncodeJpeg(): ", 0), 0u);
}

TEST(Snapshot, ReadOnlyPicturesFolderLeavesNoFile) {
    TempDir dir;
    const std::string pictures = dir.file("Pictures");
    std::filesystem::create_directories(pictures);
    // Owner read and execute only: the folder can be listed but not written.
    std::filesystem::permissions(pictures, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
    // The lambda returns an empty string on success, or the reason for failure as text, so one
    // EXPECT_EQ reports any of the three outcomes.
    EXPECT_EQ(test::RunBoundByFileModes(
                  {dir.path},
                  [&]() -> std::string {
                      const SnapshotResult r =
                          SaveSnapshot(test_support::MakeCameraPicture(8, 8), pictures, 1, false);
                      if (r.ok()) {
                          return "saved into a read-only folder";
                      }
                      if (r.error.find("Permission denied") == std::string::npos) {
                          return "unexpected reason: " + r.error;
                      }
                      return std::filesystem::is_empty(pictures) ? "" : "a file was left behind";
                  }),
              "");
}
