/*
 * Tests how a finished recording, a Motion JPEG stream in a scratch file, becomes a video. The
 * cases cover the output frame rate and FFmpeg arguments, the numbered names in the videos folder,
 * and the move or copy into that folder along with the file mode it gets there. They also cover
 * recovery of a recording whose writer stopped in the middle of an image. MotionJpeg builds real
 * JPEG streams and records the exact end of each image, so the MjpegScanner, WholeImagesLength and
 * recovery cases can compare their cut points with known offsets. File-system cases run inside
 * TempDir folders, and /dev/shm stands in for a second file system when it is one.
 */
#include "media/file_ops.h"
#include "media/finishing.h"
#include "media/mjpeg_scan.h"

#include "media_test_support.h"
#include "support/file_modes.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pixmora;
using pixmora::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a missing file gives an empty vector, because the failed stream's
// iterators meet at once.
std::vector<uint8_t> ReadAll(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's content with the given bytes, creating the file if needed; an empty vector
// leaves an empty file, which the recovery case relies on.
void WriteAll(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    std::ofstream(fileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// count JPEG images of distinct content, back to back, as the writer makes them; ends[i] is the
// offset after image i.
std::vector<uint8_t> MotionJpeg(int count, std::vector<size_t>& ends, int width = 40,
                                int height = 30) {
    JpegFrameEncoder encoder;
    std::vector<uint8_t> stream;
    for (int i = 0; i < count; ++i) {
        Bitmap24 bmp;
        // Each image is filled with a different value (0, 20, 40, ...), so consecutive images
        // differ in content; the uint8_t cast wraps once past 12 images.
        bmp.resizeAndFill(width, height, static_cast<uint8_t>(20 * i));
        const uint8_t* data = nullptr;
        size_t size = 0;
        // An empty error string is expected, and the encoded bytes are appended at once, before
        // the next encode call.
        EXPECT_EQ(encoder.encode(bmp, 80, data, size), "");
        stream.insert(stream.end(), data, data + size);
        // Ends hold cumulative offsets: images of 700 and 710 bytes give ends {700, 1410}.
        ends.push_back(stream.size());
    }
    return stream;
}

} // namespace

// Each case gives a list index, a camera frame rate and the expected rate. Index 2 with a 30 fps
// camera gives the listed 5. Indexes 8 and -3 fall outside the list and take the camera's rate,
// rounded, with a floor of 1.
TEST(FfmpegOutputFrameRate, ListRateWhenTheCameraIsFastEnoughElseTheCameraRate) {
    struct Case {
        int index;
        double fps;
        int rate;
    } cases[] = {
        {6, 29.97, 30},               // below 30: the camera's rate, rounded, is also 30
        {7, 25.0, 25},                // "60 fps" from a 25 fps camera
        {0, 12.5, 12},                // halves go to even
        {0, 13.5, 14},  {2, 30.0, 5}, // "5 fps"
        {1, 0.4, 1},                  // never below 1
        {8, 24.6, 25},                // outside the list: the camera's rate
        {-3, 15.0, 15}, {0, 0.0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FfmpegOutputFrameRate(c.index, c.fps), c.rate) << c.index << " " << c.fps;
    }
}

// Names count from 0000000 in the given folder. The third argument picks .mp4 or .mjpeg, and the
// second adds _motion.
TEST(OutputVideoFileName, CountsOnWithSevenDigitsAndMarksMotion) {
    TempDir dir;
    // None of these calls creates a file, so each one still gets number 0000000.
    EXPECT_EQ(OutputVideoFileName(dir.str(), false, true), dir.file("output_0000000.mp4"));
    EXPECT_EQ(OutputVideoFileName(dir.str(), true, true), dir.file("output_motion_0000000.mp4"));
    EXPECT_EQ(OutputVideoFileName(dir.str(), true, false), dir.file("output_motion_0000000.mjpeg"));
    std::ofstream(dir.file("output_0000000.mjpeg")) << "x";
    // Only after output_0000000.mjpeg exists does the next plain .mjpeg name move on to 0000001.
    EXPECT_EQ(OutputVideoFileName(dir.str(), false, false), dir.file("output_0000001.mjpeg"));
}

// The job holds the input file, the output file, the bit rate in kbit/s, the output rate and the
// recorded input rate. Paths containing spaces stay single arguments and get a file: prefix.
TEST(FfmpegArguments, MatchTheCommandLineAndGiveTheRecordedInputRate) {
    FfmpegJob job{"/home/a b/.cache/tmp.mjpeg", "/home/a b/Videos/output_0000000.mp4", 2400, 30,
                  29.5};
    // The -framerate before -i describes the input stream, while -r after it sets the output rate.
    const std::vector<std::string> expected = {"-hide_banner",
                                               "-nostdin",
                                               "-nostats",
                                               "-loglevel",
                                               "error",
                                               "-progress",
                                               "pipe:1",
                                               "-f",
                                               "mjpeg",
                                               "-framerate",
                                               "29.5",
                                               "-i",
                                               "file:/home/a b/.cache/tmp.mjpeg",
                                               "-y",
                                               "-b:v",
                                               "2400k",
                                               "-c:v",
                                               "libx264",
                                               "-r",
                                               "30",
                                               "file:/home/a b/Videos/output_0000000.mp4"};
    EXPECT_EQ(FfmpegArguments(job), expected);

    // A bit rate never confirmed in the options (-1) would make FFmpeg fail: the default is used.
    job.bitrateKbps = -1;
    job.inputRate = 0; // unknown: the output rate
    const std::vector<std::string> args = FfmpegArguments(job);
    // Index 15 is the value after -b:v and index 10 the value after -framerate, following the
    // order shown above.
    EXPECT_EQ(args[15], "2400k");
    EXPECT_EQ(args[10], "30");
    // FormatFrameRate keeps three decimals, so 1000/33 = 30.30303... prints as 30.303.
    EXPECT_EQ(FormatFrameRate(1000.0 / 33.0), "30.303");
}

// The first pass renames within the temp folder's file system. The second starts from /dev/shm,
// which may be another file system, so the move may have to copy. The second pass also passes true
// for motion and so gets a _motion name numbered separately from the plain one.
TEST(MoveRecordingToVideos, MovesWithinAndAcrossFileSystemsNeverReplacing) {
    TempDir videos;
    struct Case {
        const char* what;
        std::string scratch;
    } cases[] = {
        {"same file system", fs::temp_directory_path().string()},
        {"another file system", "/dev/shm"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string tmp =
            c.scratch + "/pixmora_move_" + std::to_string(::getpid()) + ".mjpeg";
        WriteAll(tmp, {0xFF, 0xD8, 0xFF, 0xD9});
        const MoveResult r = MoveRecordingToVideos(tmp, videos.file("Videos"), n == 1);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error;
        EXPECT_EQ(r.fileName, videos.file(n == 0 ? "Videos/output_0000000.mjpeg"
                                                 : "Videos/output_motion_0000000.mjpeg"));
        // After either way of moving, the source file no longer exists.
        EXPECT_FALSE(fs::exists(tmp)) << c.what;
        EXPECT_EQ(ReadAll(r.fileName), std::vector<uint8_t>({0xFF, 0xD8, 0xFF, 0xD9}));
        ++n;
    }
}

// A recording under the name the user gave: that name while it is free, else the first free name
// numbered beside it; nothing that exists (a file, a dangling link) is replaced.
TEST(MoveRecordingToFile, TakesTheNameGivenOrTheFirstFreeOneBesideIt) {
    // Only an .mp4 extension on the file name, in any letter case, becomes .mjpeg. A dot in a
    // folder name is left alone, and a bare ".mp4" name is still treated as an extension.
    struct NameCase {
        const char* given;
        const char* mjpeg;
    } names[] = {
        {"/v/clip.mp4", "/v/clip.mjpeg"},   {"/v/clip.MP4", "/v/clip.mjpeg"},
        {"/v/clip.mjpeg", "/v/clip.mjpeg"}, {"/v.mp4/clip", "/v.mp4/clip"},
        {"/v/.mp4", "/v/.mjpeg"},
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(MotionJpegFileFor(c.given), c.mjpeg) << c.given;
    }

    TempDir dir;
    const std::string tmp = dir.file("tmp.mjpeg");
    // Each name in the taken list is created holding "theirs" before the move, and must still hold
    // it afterwards.
    struct Case {
        const char* what;
        std::vector<std::string> taken; // made before the move
        const char* wanted;
        const char* expected;
    } cases[] = {
        {"free", {}, "out/clip.mjpeg", "out/clip.mjpeg"},
        {"taken", {"out/b.mjpeg"}, "out/b.mjpeg", "out/b_0000000.mjpeg"},
        {"taken twice",
         {"out/c.mjpeg", "out/c_0000000.mjpeg"},
         "out/c.mjpeg",
         "out/c_0000001.mjpeg"},
        {"a folder made", {}, "new/folder/d.mjpeg", "new/folder/d.mjpeg"},
    };
    for (const Case& c : cases) {
        // The out folder is made again for every case, which does nothing when it already exists.
        // Files from earlier cases stay behind, but later cases use other names.
        fs::create_directories(dir.file("out"));
        for (const std::string& t : c.taken) {
            std::ofstream(dir.file(t)) << "theirs";
        }
        // Tmp is rewritten on each pass because the previous move took it away.
        WriteAll(tmp, {0xFF, 0xD8, 0xFF, 0xD9});
        const MoveResult r = MoveRecordingToFile(tmp, dir.file(c.wanted));
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error;
        EXPECT_EQ(r.fileName, dir.file(c.expected)) << c.what;
        EXPECT_EQ(ReadAll(r.fileName), std::vector<uint8_t>({0xFF, 0xD8, 0xFF, 0xD9})) << c.what;
        for (const std::string& t : c.taken) {
            EXPECT_EQ(ReadAll(dir.file(t)), std::vector<uint8_t>({'t', 'h', 'e', 'i', 'r', 's'}))
                << c.what << ": " << t << " was replaced";
        }
        EXPECT_FALSE(fs::exists(tmp)) << c.what;
    }
    // A link to a missing target still occupies its name, even though fs::exists reports false for
    // it, so FreeFileName steps on to the numbered name.
    fs::create_symlink(dir.file("nowhere"), dir.file("out/link.mp4"));
    EXPECT_EQ(FreeFileName(dir.file("out/link.mp4")), dir.file("out/link_0000000.mp4"))
        << "a dangling link holds its name";
    EXPECT_EQ(FreeFileName(dir.file("out/free.mp4")), dir.file("out/free.mp4"));

    // A folder that cannot be made: the recording stays, the reason is logged once.
    std::ofstream(dir.file("file")) << "x";
    // Dir/file is a regular file, so the folder file/ cannot be made under it; the move must fail,
    // keep all four bytes of tmp, and log exactly one error.
    WriteAll(tmp, {0xFF, 0xD8, 0xFF, 0xD9});
    test::LogCapture log;
    const MoveResult r = MoveRecordingToFile(tmp, dir.file("file/e.mjpeg"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.fileName.empty());
    EXPECT_EQ(RegularFileSize(tmp), 4);
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Media), 1);
}

// Sets the process's umask for a test and puts the previous one back.
class ScopedUmask {
public:
    // Umask sets the new mask and returns the old one, so the constructor saves the previous mask
    // in the same call.
    explicit ScopedUmask(mode_t mask)
        : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    // Holds the mask in force before construction; the destructor puts it back.
    mode_t m_previous;
};

// A recording placed in the videos folder (moved on the same file system or copied across, or
// recovered at start-up) gets the mode a new file gets there under the user's umask, not the
// private temporary file's 0600.
TEST(MoveRecordingToVideos, TheFileGetsTheModeOfANewFileThereNotThePrivateOne) {
    // Each umask is paired with the mode a file created with 0666 gets under it: 0666 & ~022 =
    // 0644, and 0666 & ~077 = 0600.
    const struct {
        mode_t umask;
        mode_t mode;
    } masks[] = {{022, 0644}, {002, 0664}, {027, 0640}, {077, 0600}};
    enum class Way { Rename, Copy, Recover };
    const struct {
        const char* what;
        Way way;
    } ways[] = {
        {"moved on the same file system", Way::Rename},
        {"copied to another file system", Way::Copy},
        {"recovered at start-up", Way::Recover},
    };
    struct stat shm {};
    struct stat tmpDir {};
    // The copy path is only exercised when /dev/shm and the temp folder are on different devices;
    // otherwise the Copy way is skipped.
    const bool otherFileSystem = ::stat("/dev/shm", &shm) == 0 &&
                                 ::stat(fs::temp_directory_path().c_str(), &tmpDir) == 0 &&
                                 shm.st_dev != tmpDir.st_dev;
    for (const auto& m : masks) {
        for (const auto& w : ways) {
            // Prints the mask as octal digits, so 022 is shown as "umask 022".
            SCOPED_TRACE(std::string(w.what) + ", umask 0" + std::to_string(m.umask / 8 % 8) +
                         std::to_string(m.umask % 8));
            if (w.way == Way::Copy && !otherFileSystem) {
                continue; // /dev/shm is no other file system here
            }
            TempDir dir;
            const std::string scratch = w.way == Way::Copy
                                            ? "/dev/shm/pixmora_mode_" + std::to_string(::getpid())
                                            : dir.file("cache");
            fs::create_directories(scratch);
            const std::string tmp = scratch + "/tmp.mjpeg";
            {
                // As the recorder makes it: owner-only.
                const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                ASSERT_GE(fd, 0);
                ::close(fd);
            }
            std::vector<size_t> ends;
            // Two whole images are written, so recovery, which keeps only whole images, has
            // something to move.
            WriteAll(tmp, MotionJpeg(2, ends));
            MoveResult r;
            {
                // The umask is process-wide, so it applies only during the move, and the scope
                // restores the old mask before the checks run.
                ScopedUmask mask(m.umask);
                r = w.way == Way::Recover ? RecoverUnreleasedRecording(tmp, dir.file("Videos"))
                                          : MoveRecordingToVideos(tmp, dir.file("Videos"), false);
            }
            if (w.way == Way::Copy) {
                // The /dev/shm scratch folder lies outside the TempDir and is removed here.
                fs::remove_all(scratch);
            }
            ASSERT_TRUE(r.ok()) << r.error;
            struct stat st {};
            ASSERT_EQ(::stat(r.fileName.c_str(), &st), 0);
            // Only the permission bits are compared; masking with 07777 drops the file-type bits.
            EXPECT_EQ(st.st_mode & 07777, m.mode);
        }
    }
}

// In one pass the videos path is an existing regular file, in the other a folder under /sys/kernel
// where nothing can be created. Both must fail with one logged error and leave tmp as it was.
TEST(MoveRecordingToVideos, UnusableVideosFolderKeepsTheRecording) {
    TempDir dir;
    std::ofstream(dir.file("file")) << "x";
    const std::string tmp = dir.file("tmp.mjpeg");
    for (const std::string& videos : {dir.file("file"), std::string("/sys/kernel")}) {
        WriteAll(tmp, {0xFF, 0xD8, 0xFF, 0xD9});
        test::LogCapture log;
        const MoveResult r = MoveRecordingToVideos(tmp, videos, false);
        EXPECT_FALSE(r.ok()) << videos;
        EXPECT_TRUE(r.fileName.empty());
        EXPECT_EQ(RegularFileSize(tmp), 4) << "the recording stays where it was";
        EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Media), 1);
    }
}

TEST(MoveRecordingToVideos, ReadOnlyVideosFolderKeepsTheRecording) {
    TempDir dir;
    const std::string videos = dir.file("Videos");
    fs::create_directories(videos);
    // Videos stays readable and searchable but not writable by its owner.
    fs::permissions(videos, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string tmp = dir.file("tmp.mjpeg");
    WriteAll(tmp, {0xFF, 0xD8, 0xFF, 0xD9});
    // The check runs through RunBoundByFileModes for dir.path and returns an empty string on
    // success, or a message naming what went wrong.
    EXPECT_EQ(test::RunBoundByFileModes({dir.path},
                                        [&]() -> std::string {
                                            const MoveResult r =
                                                MoveRecordingToVideos(tmp, videos, false);
                                            if (r.ok()) {
                                                return "moved into a read-only folder";
                                            }
                                            // Success here means the source kept its 4 bytes and
                                            // Videos holds nothing, not even a partial copy.
                                            return RegularFileSize(tmp) == 4 && fs::is_empty(videos)
                                                       ? ""
                                                       : "the recording did not stay where it was";
                                        }),
              "");
}

// Ends[1] is the end of the second image. Every cut from exactly that offset up to one byte before
// the third image's end must report two whole images and a length of ends[1].
TEST(MjpegScanner, CountsWholeImagesWhereverTheStreamIsCut) {
    std::vector<size_t> ends;
    const std::vector<uint8_t> stream = MotionJpeg(3, ends);
    // Every cut inside the third image keeps exactly the first two.
    for (size_t cut = ends[1]; cut < ends[2]; ++cut) {
        MjpegScanner scanner;
        scanner.feed(stream.data(), cut);
        ASSERT_EQ(scanner.wholeImagesLength(), ends[1]) << cut;
        ASSERT_EQ(scanner.wholeImages(), 2) << cut;
    }
    // Pieces of any size give the same answer.
    for (size_t piece : {1u, 2u, 7u, 333u}) {
        MjpegScanner scanner;
        for (size_t at = 0; at < stream.size(); at += piece) {
            // The last piece is shortened to the bytes that remain.
            scanner.feed(stream.data() + at, std::min(piece, stream.size() - at));
        }
        EXPECT_EQ(scanner.wholeImagesLength(), stream.size()) << piece;
        EXPECT_EQ(scanner.wholeImages(), 3);
        EXPECT_FALSE(scanner.broken());
    }
}

// Seven garbage bytes after two images mark the stream as broken. The whole length stays at the
// end of the second image, so the valid image after the garbage is not counted.
TEST(MjpegScanner, StopsAtBytesThatAreNoJpeg) {
    std::vector<size_t> ends;
    std::vector<uint8_t> stream = MotionJpeg(2, ends);
    stream.insert(stream.end(), {'g', 'a', 'r', 'b', 'a', 'g', 'e'});
    std::vector<size_t> more;
    const std::vector<uint8_t> tail = MotionJpeg(1, more);
    stream.insert(stream.end(), tail.begin(), tail.end());
    MjpegScanner scanner;
    scanner.feed(stream.data(), stream.size());
    EXPECT_TRUE(scanner.broken());
    EXPECT_EQ(scanner.wholeImagesLength(), ends[1]);
}

TEST(RecoverUnreleasedRecording, CutsThePartialImageAndMovesTheRest) {
    TempDir dir;
    std::vector<size_t> ends;
    std::vector<uint8_t> stream = MotionJpeg(5, ends, 64, 48);
    // This cuts the stream halfway through the fifth image: with ends[3] = 2000 and ends[4] =
    // 2600, the file would end at 2300.
    stream.resize(ends[3] + (ends[4] - ends[3]) / 2); // killed in the middle of the fifth image
    const std::string tmp = dir.file("cache/tmp.mjpeg");
    fs::create_directories(dir.file("cache"));
    WriteAll(tmp, stream);

    const MoveResult r = RecoverUnreleasedRecording(tmp, dir.file("Videos"));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.fileName, dir.file("Videos/output_0000000.mjpeg"));
    EXPECT_FALSE(fs::exists(tmp));
    // Recovery truncates to ends[3], the end of the fourth image, and moves the file under the
    // first free videos name.
    EXPECT_EQ(fs::file_size(r.fileName), ends[3]);
    EXPECT_EQ(test::ProbeFrameCount(r.fileName), 4);
}

// Three inputs have nothing to keep: no file, an empty file, and three bytes that start an image
// without finishing it. None of them yields a name, the last two remove the scratch file, and the
// Videos folder is never created.
TEST(RecoverUnreleasedRecording, NothingToRecover) {
    TempDir dir;
    const std::string tmp = dir.file("tmp.mjpeg");
    EXPECT_TRUE(RecoverUnreleasedRecording(tmp, dir.file("Videos")).fileName.empty()); // none
    WriteAll(tmp, {});
    EXPECT_TRUE(RecoverUnreleasedRecording(tmp, dir.file("Videos")).fileName.empty()); // empty
    EXPECT_FALSE(fs::exists(tmp));
    WriteAll(tmp, {0xFF, 0xD8, 0xFF}); // not even one whole picture
    EXPECT_TRUE(RecoverUnreleasedRecording(tmp, dir.file("Videos")).fileName.empty());
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_FALSE(fs::exists(dir.file("Videos")));
}

// A forked child records into tmp with the real Recorder and is killed with SIGKILL once the file
// passes 2,000,000 bytes, so the file ends wherever the writer happened to stop.
TEST(RecoverUnreleasedRecording, AWriterKilledMidRecordingLeavesAReadableFile) {
    TempDir dir;
    const std::string tmp = dir.file("cache/tmp.mjpeg");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child records large noisy frames until it is killed.
        Recorder recorder(tmp);
        // A non-empty start result is an error; the child then exits with code 2, which the
        // parent's polling reports as an early end.
        if (!recorder.start(false, {}).empty()) {
            ::_exit(2);
        }
        Bitmap24 frame(640, 480);
        for (uint32_t i = 0;; ++i) {
            for (size_t b = 0; b < frame.sizeBytes(); ++b) {
                // The bytes vary with both position and frame number, so every JPEG is large and
                // differs from the one before, and the file grows quickly.
                frame.data()[b] = static_cast<uint8_t>((b * 2654435761u + i * 977u) >> 13);
            }
            recorder.handOff(frame, 0);
        }
    }
    // The parent checks every 5 ms and fails if the child has already exited before enough was
    // written.
    while (RegularFileSize(tmp) < 2'000'000) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the recording child ended early";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // WholeImagesLength and a scanner fed the whole file give the reference length and frame count
    // before recovery.
    const int64_t whole = WholeImagesLength(tmp);
    ASSERT_GT(whole, 0);
    MjpegScanner scanner;
    const std::vector<uint8_t> bytes = ReadAll(tmp);
    scanner.feed(bytes.data(), bytes.size());
    const int frames = static_cast<int>(scanner.wholeImages());
    // ffprobe reads every whole frame (a partial last one may count as one more).
    const int probed = test::ProbeFrameCount(tmp);
    EXPECT_GE(probed, frames);
    EXPECT_LE(probed, frames + 1);

    const MoveResult r = RecoverUnreleasedRecording(tmp, dir.file("Videos"));
    ASSERT_TRUE(r.ok()) << r.error;
    // After recovery, ffprobe must count exactly the scanner's frames, and the file size must
    // equal the whole-images length measured before.
    EXPECT_EQ(test::ProbeFrameCount(r.fileName), frames);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(r.fileName)), whole);
}
