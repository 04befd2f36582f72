// FrameQueue, the recording writer and Recorder. Cross-thread: runs under ThreadSanitizer too.
#include "media/file_ops.h"
#include "media/recording.h"

#include "media_test_support.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace pixmora;
using pixmora::test::TempDir;
namespace fs = std::filesystem;

namespace {

Bitmap24 Uniform(int width, int height, uint8_t value) {
    Bitmap24 bmp;
    bmp.resizeAndFill(width, height, value);
    return bmp;
}

std::vector<uint8_t> ReadAll(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Image {
    int width = 0;
    int height = 0;
    int firstByte = -1; // first decoded byte (the uniform pictures' value)
};

// Splits a motion-JPEG file into its images and decodes each; fails the test on anything that is
// not JPEG images back to back.
std::vector<Image> SplitJpegs(const std::vector<uint8_t>& file) {
    std::vector<Image> images;
    tjhandle tj = tjInitDecompress();
    size_t pos = 0;
    while (pos < file.size()) {
        EXPECT_TRUE(file[pos] == 0xFF && file[pos + 1] == 0xD8) << "no SOI at " << pos;
        size_t end = pos + 2;
        while (end + 1 < file.size() && !(file[end] == 0xFF && file[end + 1] == 0xD9)) {
            ++end;
        }
        EXPECT_LT(end + 1, file.size()) << "image without EOI";
        end += 2;
        Image image;
        int subsampling = 0;
        int colorspace = 0;
        tjDecompressHeader3(tj, file.data() + pos, end - pos, &image.width, &image.height,
                            &subsampling, &colorspace);
        std::vector<uint8_t> bgr(static_cast<size_t>(image.width) * image.height * 3);
        if (tjDecompress2(tj, file.data() + pos, end - pos, bgr.data(), image.width, 0,
                          image.height, TJPF_BGR, 0) == 0) {
            image.firstByte = bgr[0];
        }
        images.push_back(image);
        pos = end;
    }
    tjDestroy(tj);
    return images;
}

// A sink that writes to memory, can hold the writer back (to let a backlog build), and can fail
// like a full disk after a number of bytes, writing the part that still fits first.
class ScriptedSink : public RecordSink {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = true; // false: write() waits
        std::vector<uint8_t> bytes;
        uint64_t limit = UINT64_MAX;
        uint64_t kept = 0;
        int finishes = 0;
    };
    explicit ScriptedSink(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared)) {}
    std::string write(const uint8_t* data, size_t size) override {
        std::unique_lock lock(m_shared->mutex);
        m_shared->cv.wait(lock, [&] { return m_shared->open; });
        const uint64_t room = m_shared->limit - std::min(m_shared->limit, m_shared->bytes.size());
        m_shared->bytes.insert(m_shared->bytes.end(), data, data + std::min<uint64_t>(room, size));
        return size <= room ? std::string() : "write(): No space left on device";
    }
    std::string finish(uint64_t keepBytes) override {
        std::lock_guard lock(m_shared->mutex);
        m_shared->bytes.resize(std::min<uint64_t>(keepBytes, m_shared->bytes.size()));
        m_shared->kept = keepBytes;
        ++m_shared->finishes;
        return {};
    }

private:
    std::shared_ptr<Shared> m_shared;
};

struct FakeClock {
    int64_t nowUs = 1'000'000;
    Recorder::Clock clock() {
        return [this] { return nowUs; };
    }
};

// Waits for the writer's hook as the program's event loop would.
struct EndSignal {
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    std::function<void()> hook() {
        return [this] {
            std::lock_guard lock(mutex);
            ++calls;
            cv.notify_all();
        };
    }
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return calls > 0; });
    }
};

} // namespace

TEST(RecordingTables, SizesQualitiesAndRatesByIndex) {
    struct Case {
        int index;
        int width, height, quality, intervalMs;
    } cases[] = {
        {0, 0, 0, 80, 0},
        {1, 896, 504, 85, 1000},
        {2, 960, 540, 80, 200},
        {3, 1280, 720, 75, 100},
        {4, 1920, 1080, 70, 66},
        {5, 2560, 1440, 65, 40},
        {6, 3840, 2160, 60, 33},
        {7, 5120, 2880, 65, 16},
        // Hand-edited settings outside the lists behave as "Same as input".
        {8, 0, 0, 80, 0},
        {-1, 0, 0, 80, 0},
        {1000, 0, 0, 80, 0},
    };
    for (const Case& c : cases) {
        const OutputFrameFormat f = OutputFrameFormatFor(c.index);
        EXPECT_EQ(f.width, c.width) << c.index;
        EXPECT_EQ(f.height, c.height) << c.index;
        EXPECT_EQ(f.quality, c.quality) << c.index;
        EXPECT_EQ(RecordingIntervalMs(c.index), c.intervalMs) << c.index;
    }
}

TEST(FrameQueue, BudgetRefusesNewFramesButKeepsQueuedOnes) {
    const Bitmap24 frame = Uniform(100, 100, 1); // 30000 bytes
    FrameQueue queue(70000);
    for (int i = 0; i < 4; ++i) {
        Bitmap24 copy;
        copy.assign(frame);
        const bool queued = queue.push(copy, 80);
        EXPECT_EQ(queued, i < 2) << i;
        EXPECT_EQ(copy.empty(), queued) << "a queued picture is taken, a refused one kept";
    }
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.notQueued(), 2);
    EXPECT_EQ(queue.pushed(), 2);

    queue.close();
    QueuedFrame taken;
    EXPECT_TRUE(queue.waitAndTake(taken));
    EXPECT_TRUE(queue.waitAndTake(taken));
    EXPECT_EQ(taken.picture.width(), 100);
    EXPECT_FALSE(queue.waitAndTake(taken));
}

TEST(FrameQueue, EmptyQueueTakesAFrameLargerThanTheBudget) {
    FrameQueue queue(10);
    Bitmap24 big = Uniform(64, 64, 0);
    EXPECT_TRUE(queue.push(big, 80));
    Bitmap24 second = Uniform(64, 64, 0);
    EXPECT_FALSE(queue.push(second, 80));
}

TEST(FrameQueue, WrittenBitmapsAreReusedByTheHandOff) {
    FrameQueue queue(1 << 20);
    Bitmap24 picture = Uniform(32, 32, 5);
    ASSERT_TRUE(queue.push(picture, 80));
    QueuedFrame frame;
    ASSERT_TRUE(queue.waitAndTake(frame));
    const uint8_t* pixels = frame.picture.data();
    queue.recycle(frame.picture);
    EXPECT_TRUE(frame.picture.empty());
    Bitmap24 spare = queue.takeSpareBitmap();
    EXPECT_EQ(spare.data(), pixels);
}

TEST(FrameQueue, DefaultBudgetIsAQuarterOfMemory) {
    const size_t budget = FrameQueue::DefaultBudgetBytes();
    EXPECT_GE(budget, size_t(64) << 20);
    EXPECT_EQ(FrameQueue().budgetBytes(), budget);
}

TEST(FrameSaveThread, StopWhileBehindStillWritesEveryQueuedFrameInOrder) {
    auto shared = std::make_shared<ScriptedSink::Shared>();
    shared->open = false; // the writer falls behind
    FrameQueue queue(1 << 24);
    EndSignal ended;
    TFrameSaveThread writer(queue, std::make_unique<ScriptedSink>(shared), ended.hook());
    for (int i = 0; i < 20; ++i) {
        Bitmap24 picture = Uniform(48, 32, static_cast<uint8_t>(i * 12));
        ASSERT_TRUE(queue.push(picture, 90));
    }
    writer.requestClose();
    {
        std::lock_guard lock(shared->mutex);
        shared->open = true;
    }
    shared->cv.notify_all();
    ended.wait();
    writer.join();

    EXPECT_EQ(ended.calls, 1);
    EXPECT_FALSE(writer.failed());
    EXPECT_EQ(writer.summary().framesWritten, 20);
    EXPECT_EQ(writer.summary().bytesWritten, shared->bytes.size());
    const std::vector<Image> images = SplitJpegs(shared->bytes);
    ASSERT_EQ(images.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(images[i].width, 48);
        EXPECT_NEAR(images[i].firstByte, i * 12, 2) << "frame " << i << " out of order";
    }
}

TEST(FrameSaveThread, FullDiskEndsTheRecordingKeepingEveryWholeFrame) {
    auto shared = std::make_shared<ScriptedSink::Shared>();
    shared->limit = 2500; // a few small images fit, then the disk is full mid-image
    FrameQueue queue(1 << 24);
    EndSignal ended;
    test::LogCapture log;
    TFrameSaveThread writer(queue, std::make_unique<ScriptedSink>(shared), ended.hook());
    int accepted = 0;
    for (int i = 0; i < 40; ++i) {
        Bitmap24 picture = Uniform(64, 48, static_cast<uint8_t>(i));
        accepted += queue.push(picture, 95);
    }
    // The writer ends by itself: no close request is needed.
    ended.wait();
    writer.join();

    const WriterSummary& s = writer.summary();
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(s.error, "write(): No space left on device");
    EXPECT_GT(s.framesWritten, 0);
    EXPECT_LT(s.framesWritten, 40);
    EXPECT_EQ(s.framesWritten + s.framesDiscarded, accepted);
    EXPECT_EQ(shared->kept, s.bytesWritten);
    EXPECT_EQ(SplitJpegs(shared->bytes).size(), static_cast<size_t>(s.framesWritten));
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Media), 1);
    Bitmap24 late = Uniform(8, 8, 0);
    EXPECT_FALSE(queue.push(late, 80)) << "a failed writer takes no more pictures";
}

TEST(FrameSaveThread, FullDiskOnTheRealFileCutsThePartialFrame) {
    // The real file sink behind a limit: the bytes of the image that did not fit are cut off.
    TempDir dir;
    std::string error;
    auto file = CreateRecordFile(dir.file("tmp.mjpeg"), error);
    ASSERT_TRUE(file) << error;
    class Limited : public RecordSink {
    public:
        explicit Limited(std::unique_ptr<RecordSink> inner)
            : m_inner(std::move(inner)) {}
        std::string write(const uint8_t* data, size_t size) override {
            const size_t fits = std::min<size_t>(size, 3000 - std::min<size_t>(3000, m_used));
            m_used += fits;
            if (std::string e = m_inner->write(data, fits); !e.empty()) {
                return e;
            }
            return fits == size ? std::string() : "write(): No space left on device";
        }
        std::string finish(uint64_t keep) override { return m_inner->finish(keep); }

    private:
        std::unique_ptr<RecordSink> m_inner;
        size_t m_used = 0;
    };
    FrameQueue queue(1 << 24);
    EndSignal ended;
    TFrameSaveThread writer(queue, std::make_unique<Limited>(std::move(file)), ended.hook());
    for (int i = 0; i < 30; ++i) {
        Bitmap24 picture = Uniform(64, 48, static_cast<uint8_t>(i * 8));
        queue.push(picture, 95);
    }
    ended.wait();
    writer.join();
    const std::vector<uint8_t> bytes = ReadAll(dir.file("tmp.mjpeg"));
    EXPECT_EQ(bytes.size(), writer.summary().bytesWritten);
    EXPECT_EQ(SplitJpegs(bytes).size(), static_cast<size_t>(writer.summary().framesWritten));
    EXPECT_EQ(test::ProbeFrameCount(dir.file("tmp.mjpeg")), writer.summary().framesWritten);
}

TEST(Recorder, RecordsScaledFramesIntoAPrivateFileAndMeasuresTheRate) {
    TempDir dir;
    const std::string tmp = dir.file("cache/pixmora/tmp.mjpeg");
    FakeClock clock;
    Recorder recorder(tmp, clock.clock());
    EndSignal ended;
    ASSERT_EQ(recorder.start(true, ended.hook()), "");
    EXPECT_EQ(recorder.state(), Recorder::State::Recording);

    struct stat st {};
    ASSERT_EQ(::stat(dir.file("cache/pixmora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(tmp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const Bitmap24 frame = Uniform(64, 48, 128);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(recorder.handOff(frame, 1), 85); // "896 x 504 (SD, 16:9)" at quality 85
        clock.nowUs += 200'000;                    // 5 frames a second
    }
    recorder.stop();
    EXPECT_EQ(recorder.state(), Recorder::State::Draining);
    EXPECT_EQ(recorder.handOff(frame, 1), 0) << "no intake after the stop";
    ended.wait();
    const RecordingSummary s = recorder.writerEnded();
    EXPECT_EQ(recorder.state(), Recorder::State::Finishing);
    EXPECT_TRUE(s.motion);
    EXPECT_EQ(s.framesQueued, 15);
    EXPECT_EQ(s.framesWritten, 15);
    EXPECT_EQ(s.durationUs, 3'000'000);
    EXPECT_EQ(s.framesSpanUs, 2'800'000);
    EXPECT_DOUBLE_EQ(s.inputFrameRate(), 5.0);
    const std::vector<Image> images = SplitJpegs(ReadAll(tmp));
    ASSERT_EQ(images.size(), 15u);
    EXPECT_EQ(images[0].width, 896);
    EXPECT_EQ(images[0].height, 504);
    recorder.release();
    EXPECT_EQ(recorder.state(), Recorder::State::Idle);
}

// The input rate is the frames over the time they span: a camera that stopped sending pictures
// long before the recording was stopped does not stretch the video over the quiet time.
TEST(Recorder, TheRateComesFromTheTimeTheFramesSpanNotFromTheTimeUntilStop) {
    const struct {
        const char* what;
        int frames;
        int64_t intervalUs;
        int64_t quietAfterUs; // from the last frame to the stop
        double rate;
    } cases[] = {
        {"stopped at once", 31, 100'000, 0, 10.0},
        {"the camera stopped 60 s before", 31, 100'000, 60'000'000, 10.0},
        {"stalled, then stopped after 5 s", 151, 33'333, 5'000'000, 1e6 / 33'333},
        {"one frame: no rate", 1, 100'000, 2'000'000, 0.0},
        {"no frame: no rate", 0, 100'000, 2'000'000, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FakeClock clock;
        Recorder recorder(dir.file("tmp.mjpeg"), clock.clock());
        EndSignal ended;
        ASSERT_EQ(recorder.start(false, ended.hook()), "");
        clock.nowUs += 700'000; // the first frame comes a while after the start
        const Bitmap24 frame = Uniform(32, 24, 77);
        for (int i = 0; i < c.frames; ++i) {
            if (i > 0) {
                clock.nowUs += c.intervalUs;
            }
            ASSERT_GT(recorder.handOff(frame, 0), 0);
        }
        clock.nowUs += c.quietAfterUs;
        recorder.stop();
        ended.wait();
        const RecordingSummary s = recorder.writerEnded();
        EXPECT_EQ(s.framesWritten, c.frames);
        EXPECT_NEAR(s.inputFrameRate(), c.rate, 1e-9);
        recorder.release();
    }
}

TEST(Recorder, AStartBeforeTheFinishingStepReleasedTheFileIsRefused) {
    TempDir dir;
    const std::string tmp = dir.file("tmp.mjpeg");
    Recorder recorder(tmp);
    EndSignal ended;
    ASSERT_EQ(recorder.start(false, ended.hook()), "");
    recorder.handOff(Uniform(16, 16, 9), 0);
    recorder.stop();
    // Draining, then finishing: the file written must stay as it is.
    EXPECT_FALSE(recorder.canStart());
    EXPECT_NE(recorder.start(false, {}), "");
    ended.wait();
    recorder.writerEnded();
    const std::vector<uint8_t> before = ReadAll(tmp);
    EXPECT_FALSE(before.empty());
    EXPECT_NE(recorder.start(false, {}), "");
    EXPECT_EQ(ReadAll(tmp), before);
    recorder.release();
    EndSignal second;
    EXPECT_EQ(recorder.start(false, second.hook()), "");
    EXPECT_TRUE(ReadAll(tmp).empty()) << "the next recording starts a new file";
    recorder.stop();
    second.wait();
    EXPECT_EQ(recorder.writerEnded().framesWritten, 0);
}

TEST(Recorder, NeverFollowsALinkAtTheTemporaryName) {
    TempDir dir;
    fs::create_directories(dir.file("cache"));
    const std::string victim = dir.file("victim.txt");
    std::ofstream(victim) << "keep me";
    const std::string tmp = dir.file("cache/tmp.mjpeg");
    fs::create_symlink(victim, tmp);
    fs::permissions(dir.file("cache"), fs::perms::all); // someone made it writable for all
    Recorder recorder(tmp);
    EndSignal ended;
    ASSERT_EQ(recorder.start(false, ended.hook()), "");
    recorder.handOff(Uniform(16, 16, 9), 0);
    recorder.stop();
    ended.wait();
    recorder.writerEnded();
    EXPECT_EQ(ReadAll(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_FALSE(fs::is_symlink(tmp));
    EXPECT_EQ(fs::status(dir.file("cache")).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Recorder, UnusableTemporaryFolderRefusesToStart) {
    TempDir dir;
    std::ofstream(dir.file("file")) << "x";
    test::LogCapture log;
    Recorder recorder(dir.file("file/tmp.mjpeg"));
    const std::string error = recorder.start(false, {});
    EXPECT_NE(error, "");
    EXPECT_EQ(recorder.state(), Recorder::State::Idle);
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Media), 1);
}

TEST(Recorder, ABudgetFullOfFramesCountsTheFramesNotQueued) {
    auto shared = std::make_shared<ScriptedSink::Shared>();
    shared->open = false;
    TempDir dir;
    FakeClock clock;
    Recorder recorder(dir.file("tmp.mjpeg"), clock.clock(), 3 * Bitmap24::strideFor(32) * 32);
    EndSignal ended;
    test::LogCapture log;
    ASSERT_EQ(recorder.start(false, ended.hook(), std::make_unique<ScriptedSink>(shared)), "");
    int queued = 0;
    for (int i = 0; i < 10; ++i) {
        queued += recorder.handOff(Uniform(32, 32, 1), 0) != 0;
    }
    recorder.stop();
    {
        std::lock_guard lock(shared->mutex);
        shared->open = true;
    }
    shared->cv.notify_all();
    ended.wait();
    const RecordingSummary s = recorder.writerEnded();
    // The writer may already hold one picture when the queue fills, so 3 or 4 get in.
    EXPECT_GE(queued, 3);
    EXPECT_LE(queued, 4);
    EXPECT_EQ(s.framesWritten, queued);
    EXPECT_EQ(s.framesNotQueued, 10 - queued);
    EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Media), 1);
}

// The seconds before a motion start: frames kept while no recording runs begin a motion recording,
// in order, with their times, so the video starts that many seconds before the trigger (within a
// frame) and its rate stays the camera's. A recording started by hand and a setting of 0 start at
// the trigger; a slower recording rate keeps fewer frames; the memory budget cuts the oldest.
TEST(Recorder, AMotionRecordingStartsWithTheSecondsBeforeTheTrigger) {
    const struct {
        const char* what;
        int seconds;
        bool motion;
        int intervalMs;     // the recording's rate; 0: every frame
        size_t budget;      // bytes for the kept pictures; 0: the default
        int kept;           // pictures before the trigger in the file
        int firstFrame;     // the frame number of the file's first picture
        double keptSeconds; // from the first kept picture to the trigger frame; < 0: not checked
    } cases[] = {
        {"2 s at 30 fps", 2, true, 0, 0, 60, 90, 2.0},
        {"10 s, of which 5 s were seen", 10, true, 0, 0, 150, 0, 5.0},
        {"2 s at 10 fps", 2, true, 100, 0, 20, 91, 2.0},
        {"none", 0, true, 0, 0, 0, 150, -1},
        {"a recording started by hand", 2, false, 0, 0, 0, 150, -1},
        {"a budget of 10 pictures", 2, true, 0, 10 * 700, 10, 140, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string tmp = dir.file("tmp.mjpeg");
        FakeClock clock;
        Recorder recorder(tmp, clock.clock());
        recorder.setSecondsBefore(c.seconds);
        if (c.budget > 0) {
            recorder.setBeforeTriggerBudget(c.budget); // a 64 x 48 gray is 350..700 bytes
        }
        // Frame n shows the gray 20 + n (decoded back from the file to tell the frames apart).
        const auto frame = [](int n) { return Uniform(64, 48, static_cast<uint8_t>(20 + n)); };
        const int64_t frameUs = 33'333;
        // The frame source's counters travel with each kept frame: frame n was the camera's
        // n-th, with n / 7 frames skipped before it.
        for (int n = 0; n < 150; ++n) {
            recorder.keepBeforeTrigger(frame(n), 0, c.intervalMs, {n, n / 7});
            clock.nowUs += frameUs;
        }
        EndSignal ended;
        ASSERT_EQ(recorder.start(c.motion, ended.hook()), "");
        EXPECT_TRUE(recorder.beforeTrigger().empty()) << "handed over, not kept";
        if (c.kept > 0) {
            ASSERT_TRUE(recorder.firstKeptCounts().has_value());
            EXPECT_NEAR(recorder.firstKeptCounts()->delivered, c.firstFrame, 1);
            EXPECT_EQ(recorder.firstKeptCounts()->skipped,
                      recorder.firstKeptCounts()->delivered / 7);
        } else {
            EXPECT_FALSE(recorder.firstKeptCounts().has_value()) << "counted from the start";
        }
        const int64_t triggerUs = clock.nowUs;
        for (int n = 150; n < 180; ++n) {
            recorder.handOff(frame(n), 0);
            clock.nowUs += frameUs;
        }
        recorder.stop();
        ended.wait();
        const RecordingSummary s = recorder.writerEnded();
        EXPECT_EQ(s.framesQueued, c.kept + 30);
        const std::vector<Image> images = SplitJpegs(ReadAll(tmp));
        ASSERT_EQ(images.size(), static_cast<size_t>(c.kept + 30));
        EXPECT_NEAR(images.front().firstByte, 20 + c.firstFrame, 1);
        EXPECT_NEAR(images[c.kept].firstByte, 20 + 150, 1) << "the trigger frame follows them";
        const int64_t lastUs = triggerUs + 29 * frameUs;
        const double startsBefore = (triggerUs - (lastUs - s.framesSpanUs)) / 1e6;
        if (c.keptSeconds >= 0) {
            // Within one frame of the recording (a frame of the camera, or of the slower rate).
            const double frameSeconds = std::max<double>(frameUs, c.intervalMs * 1000.0) / 1e6;
            EXPECT_LE(startsBefore, c.keptSeconds + 1e-9);
            EXPECT_GT(startsBefore, c.keptSeconds - frameSeconds);
        }
        if (c.intervalMs == 0) {
            EXPECT_NEAR(s.inputFrameRate(), 30.0, 0.01) << "the rate with the kept frames";
        }
        EXPECT_GE(s.durationUs, s.framesSpanUs);
    }
}

namespace {

// Holds the keeping thread inside its encodes: each encode waits until the test has allowed that
// many, so the test knows which picture is being encoded and which one waits.
struct EncodeGate {
    std::mutex mutex;
    std::condition_variable cv;
    int entered = 0;
    int allowed = 0;
    std::function<void()> hook() {
        return [this] {
            std::unique_lock lock(mutex);
            ++entered;
            cv.notify_all();
            cv.wait(lock, [this] { return allowed >= entered; });
        };
    }
    void allow(int encodes) {
        {
            std::lock_guard lock(mutex);
            allowed = encodes;
        }
        cv.notify_all();
    }
    bool waitEntered(int encodes) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, test::kGenerousTimeout, [&] { return entered >= encodes; });
    }
};

// Frame n of the scenes below: the gray 20 + n, told apart in the file by its first byte.
Bitmap24 Gray(int n) {
    return Uniform(64, 48, static_cast<uint8_t>(20 + n));
}

// The first bytes of the images in the temporary file.
std::vector<int> GraysIn(const std::string& tmp) {
    std::vector<int> grays;
    for (const Image& image : SplitJpegs(ReadAll(tmp))) {
        grays.push_back(image.firstByte - 20);
    }
    return grays;
}

std::vector<int> Numbers(int first, int end) {
    std::vector<int> n;
    for (int i = first; i < end; ++i) {
        n.push_back(i);
    }
    return n;
}

} // namespace

// The keeping thread keeps exactly what the ring keeps on one thread: the same pictures, bytes
// for bytes, with the same times, in the same order, through the recording's rate, the seconds
// and the memory budget.
TEST(Recorder, PicturesKeptOnTheKeepingThreadAreTheRingsOwn) {
    const struct {
        const char* what;
        int seconds;
        int intervalMs;
        size_t budget;
        int outputSize; // 2: scaled to 960 x 540; 0: as it came (350..700 bytes)
    } cases[] = {
        {"every frame, 2 s, scaled", 2, 0, 0, 2},
        {"10 fps, 1 s", 1, 100, 0, 0},
        {"a budget of 8 pictures", 3, 0, 8 * 700, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FakeClock clock;
        Recorder recorder(dir.file("tmp.mjpeg"), clock.clock());
        PreTriggerRing ring;
        recorder.setSecondsBefore(c.seconds);
        ring.setSeconds(c.seconds);
        if (c.budget > 0) {
            recorder.setBeforeTriggerBudget(c.budget);
            ring.setBudgetBytes(c.budget);
        }
        for (int n = 0; n < 100; ++n) {
            const Bitmap24 frame = Gray(n);
            EXPECT_EQ(recorder.keepBeforeTrigger(frame, c.outputSize, c.intervalMs),
                      ring.keep(frame, c.outputSize, c.intervalMs, clock.nowUs))
                << n;
            clock.nowUs += 33'333;
        }
        recorder.flushBeforeTrigger();
        const PreTriggerRing& kept = recorder.beforeTrigger();
        ASSERT_EQ(kept.count(), ring.count());
        ASSERT_GT(kept.count(), 5u);
        for (size_t i = 0; i < kept.count(); ++i) {
            EXPECT_EQ(kept.picture(i).timeUs, ring.picture(i).timeUs) << i;
            EXPECT_EQ(kept.picture(i).jpeg, ring.picture(i).jpeg) << i;
        }
        EXPECT_EQ(recorder.beforeTrigger().bytes(), ring.bytes());
    }
}

// A motion start while a picture is being encoded and the next one waits: the start takes both,
// in order, before the first frame after the trigger.
TEST(Recorder, AMotionStartDuringAnEncodeTakesThePicturesStillBeingKept) {
    TempDir dir;
    const std::string tmp = dir.file("tmp.mjpeg");
    int64_t nowUs = 1'000'000;
    EncodeGate gate;
    bool releaseOnClock = false;
    // The start reads the clock first: that is when the held encode may go on.
    Recorder recorder(tmp, [&] {
        if (releaseOnClock) {
            gate.allow(1000);
        }
        return nowUs;
    });
    recorder.setSecondsBefore(5);
    recorder.setBeforeTriggerEncodeHook(gate.hook());
    gate.allow(8);
    for (int n = 0; n < 10; ++n) {
        ASSERT_TRUE(recorder.keepBeforeTrigger(Gray(n), 0, 0));
        nowUs += 33'333;
    }
    ASSERT_TRUE(gate.waitEntered(9)); // frame 8 is being encoded, frame 9 waits
    releaseOnClock = true;
    EndSignal ended;
    ASSERT_EQ(recorder.start(true, ended.hook()), "");
    EXPECT_TRUE(recorder.beforeTrigger().empty()) << "handed over, not kept";
    for (int n = 10; n < 15; ++n) {
        recorder.handOff(Gray(n), 0);
        nowUs += 33'333;
    }
    recorder.stop();
    ended.wait();
    const RecordingSummary s = recorder.writerEnded();
    EXPECT_EQ(s.framesQueued, 15);
    EXPECT_EQ(GraysIn(tmp), Numbers(0, 15));
    EXPECT_EQ(s.framesSpanUs, 14 * 33'333) << "every picture with its own time";
}

// Dropping the kept pictures while one is being encoded and the next waits: neither of them is
// kept afterwards, and the frames kept after the drop are, in order.
TEST(Recorder, DroppingWhileEncodingKeepsNothingOfBefore) {
    enum class Drop { ByDropBeforeTrigger, BySecondsZero, ByRecordingStartedByHand };
    const struct {
        const char* what;
        Drop drop;
    } cases[] = {
        {"dropBeforeTrigger", Drop::ByDropBeforeTrigger},
        {"seconds set to 0", Drop::BySecondsZero},
        {"a recording started by hand", Drop::ByRecordingStartedByHand},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string tmp = dir.file("tmp.mjpeg");
        FakeClock clock;
        Recorder recorder(tmp, clock.clock());
        recorder.setSecondsBefore(5);
        EncodeGate gate;
        recorder.setBeforeTriggerEncodeHook(gate.hook());
        gate.allow(3);
        for (int n = 0; n < 5; ++n) {
            ASSERT_TRUE(recorder.keepBeforeTrigger(Gray(n), 0, 0));
            clock.nowUs += 33'333;
        }
        ASSERT_TRUE(gate.waitEntered(4)); // frame 3 is being encoded, frame 4 waits
        EndSignal ended;
        switch (c.drop) {
        case Drop::ByDropBeforeTrigger:
            recorder.dropBeforeTrigger();
            break;
        case Drop::BySecondsZero:
            recorder.setSecondsBefore(0);
            recorder.setSecondsBefore(5);
            break;
        case Drop::ByRecordingStartedByHand:
            ASSERT_EQ(recorder.start(false, ended.hook()), "");
            break;
        }
        gate.allow(1000);
        if (c.drop == Drop::ByRecordingStartedByHand) {
            recorder.handOff(Gray(5), 0);
            recorder.stop();
            ended.wait();
            recorder.writerEnded();
            recorder.release();
            EXPECT_EQ(GraysIn(tmp), Numbers(5, 6));
        }
        recorder.flushBeforeTrigger();
        EXPECT_TRUE(recorder.beforeTrigger().empty());
        for (int n = 6; n < 9; ++n) {
            ASSERT_TRUE(recorder.keepBeforeTrigger(Gray(n), 0, 0));
            clock.nowUs += 33'333;
        }
        EndSignal motionEnded;
        ASSERT_EQ(recorder.start(true, motionEnded.hook()), "");
        recorder.handOff(Gray(9), 0);
        recorder.stop();
        motionEnded.wait();
        EXPECT_EQ(recorder.writerEnded().framesQueued, 4);
        EXPECT_EQ(GraysIn(tmp), Numbers(6, 10));
    }
}

// A recorder destroyed while a picture is being encoded and the next one waits ends its keeping
// thread (the encode finishes; the waiting frame goes unless the worker took it before the end was
// asked). The release comes from another thread, so the destruction may begin before or after it:
// either way it must return, without a race (ThreadSanitizer) or a leak.
TEST(Recorder, DestroyedWhileEncodingEndsTheKeepingThread) {
    TempDir dir;
    FakeClock clock;
    auto recorder = std::make_unique<Recorder>(dir.file("tmp.mjpeg"), clock.clock());
    recorder->setSecondsBefore(5);
    EncodeGate gate;
    recorder->setBeforeTriggerEncodeHook(gate.hook());
    gate.allow(2);
    for (int n = 0; n < 4; ++n) {
        ASSERT_TRUE(recorder->keepBeforeTrigger(Gray(n), 0, 0));
        clock.nowUs += 33'333;
    }
    ASSERT_TRUE(gate.waitEntered(3));
    std::thread release([&gate] { gate.allow(1000); });
    recorder.reset();
    release.join();
    EXPECT_LE(gate.entered, 4);
}
