// TVideoImage with the UI thread and the clock driven by hand: the idle gate, the frame-rate
// measurement, the ring of three, the busy guard, conversion once per frame, start, stop and size
// changes, and the ring under a real streaming thread.
#include "capture/backend_factory.h"
#include "capture/backends/synthetic/synthetic_backend.h"
#include "capture/video_image.h"
#include "tests/support/jpeg_encode.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace pixmora {
namespace {

// Stands in for the UI thread's event loop: counts posted new-frame calls and supplies the tick.
class ManualUi {
public:
    FrameSourceHooks hooks() {
        FrameSourceHooks h;
        h.postNewFrame = [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_posted;
        };
        h.tickMs = [this] { return now.load(); };
        h.reportError = [this](const std::string& text) { errors.push_back(text); };
        return h;
    }
    int takePosted() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_posted, 0);
    }
    // Runs the posted calls, as the event loop would.
    int run(TVideoImage& image) {
        const int n = takePosted();
        for (int i = 0; i < n; ++i) {
            image.FrameMessageProc();
        }
        return n;
    }

    std::atomic<uint32_t> now{50000};
    std::vector<std::string> errors;

private:
    std::mutex m_mutex;
    int m_posted = 0;
};

std::vector<uint8_t> frameOf(size_t size, uint8_t value) {
    return std::vector<uint8_t>(size, value);
}

void receive(TVideoImage& image, const std::vector<uint8_t>& frame) {
    image.ReceiveFrame(frame.data(), static_cast<int32_t>(frame.size()));
}

std::shared_ptr<CaptureBackend> defaultBackend(double fps = 30.0) {
    SyntheticConfig config;
    config.devices.push_back(defaultSyntheticDevice());
    config.devices.back().framesPerSecond = fps;
    return createSyntheticBackend(config);
}

class VideoImageTest : public ::testing::Test {
protected:
    ManualUi ui;
    // One frame a second: tests that start the camera and feed frames by hand stop it long
    // before its first frame.
    TVideoImage image{defaultBackend(1.0), ui.hooks()};
};

TEST_F(VideoImageTest, IdleGateDropsFramesUntilTheUiThreadWasIdleWithinASecond) {
    const auto frame = frameOf(16, 1);
    receive(image, frame); // never idle yet: the tick is far from 0
    receive(image, frame);
    EXPECT_EQ(image.FramesSkipped(), 2);
    EXPECT_EQ(ui.takePosted(), 0);

    image.AppIdle();
    ui.now += 1000; // exactly a second: still accepted
    receive(image, frame);
    EXPECT_EQ(ui.takePosted(), 1);
    ui.now += 1;
    receive(image, frame);
    EXPECT_EQ(ui.takePosted(), 0);
    EXPECT_EQ(image.FramesSkipped(), 3);

    // An idle stamp just before the tick wraps still opens the gate just after it.
    ui.now = 0xFFFFFF00u;
    image.AppIdle();
    ui.now = 0x00000100u;
    receive(image, frame);
    EXPECT_EQ(ui.takePosted(), 1);
}

TEST_F(VideoImageTest, FramesPerSecondAppearsAtTheSixtiethSample) {
    for (uint32_t start : {50000u, 0xFFFFFF00u}) { // also across the tick's wrap
        SCOPED_TRACE(start);
        ASSERT_EQ(image.VideoStart(""), 0); // resets the counters
        image.VideoStop();                  // the samples come from the test
        ui.now = start;
        const auto frame = frameOf(8, 0);
        for (int i = 1; i <= 59; ++i) {
            ui.now += 40;
            image.AppIdle();
            receive(image, frame);
        }
        EXPECT_EQ(image.FramesPerSecond(), 0.0);
        ui.now += 40;
        receive(image, frame);
        EXPECT_DOUBLE_EQ(image.FramesPerSecond(), 25.0);
    }
}

TEST_F(VideoImageTest, ThirtySamplesInOneMillisecondKeepTheLastRate) {
    image.AppIdle();
    const auto frame = frameOf(8, 0);
    for (int i = 0; i < 90; ++i) {
        receive(image, frame); // the tick does not move: no division by zero
    }
    EXPECT_EQ(image.FramesPerSecond(), 0.0);
}

TEST_F(VideoImageTest, EveryQueuedCallDeliversTheLatestFrame) {
    image.AppIdle();
    receive(image, frameOf(64, 1));
    receive(image, frameOf(64, 2));
    receive(image, frameOf(64, 3));
    std::vector<uint8_t> seen;
    image.OnNewVideoFrame = [&](TVideoImage* sender, int32_t, int32_t, const uint8_t* data) {
        EXPECT_EQ(sender, &image);
        seen.push_back(data[63]);
    };
    EXPECT_EQ(ui.run(image), 3);
    EXPECT_EQ(seen, (std::vector<uint8_t>{3, 3, 3}));
}

TEST_F(VideoImageTest, NestedNewFrameCallsAreCountedAsSkipped) {
    image.AppIdle();
    int calls = 0;
    image.OnNewVideoFrame = [&](TVideoImage*, int32_t, int32_t, const uint8_t*) {
        ++calls;
        receive(image, frameOf(8, 9));
        ui.run(image); // the handler pumps messages
    };
    receive(image, frameOf(8, 1));
    ui.run(image);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(image.FramesSkipped(), 1);
}

// While a recording runs every accepted frame is handed over, in order, once.
TEST_F(VideoImageTest, DeliveringEveryFrameHandsEachOverInOrder) {
    image.AppIdle();
    image.SetDeliverEveryFrame(true);
    std::vector<uint8_t> seen;
    std::vector<int> waiting;
    image.OnNewVideoFrame = [&](TVideoImage* sender, int32_t, int32_t, const uint8_t* data) {
        seen.push_back(data[7]);
        waiting.push_back(sender->FramesWaiting());
    };
    for (uint8_t i = 1; i <= 4; ++i) {
        receive(image, frameOf(8, i));
    }
    EXPECT_EQ(image.FramesWaiting(), 4);
    EXPECT_EQ(ui.run(image), 4);
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(waiting, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(image.FramesSkipped(), 0);

    // At most kMaxFramesWaiting wait; a frame beyond them is skipped, not posted.
    seen.clear();
    constexpr int kMax = TVideoImage::kMaxFramesWaiting;
    for (int i = 1; i <= kMax + 2; ++i) {
        receive(image, frameOf(8, static_cast<uint8_t>(10 + i)));
    }
    EXPECT_EQ(image.FramesSkipped(), 2);
    EXPECT_EQ(ui.run(image), kMax);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kMax));
    for (int i = 0; i < kMax; ++i) {
        EXPECT_EQ(seen[i], 11 + i);
    }

    // Turned off, the frames still waiting are dropped and counted; the latest is shown next.
    seen.clear();
    for (uint8_t i = 21; i <= 23; ++i) {
        receive(image, frameOf(8, i));
    }
    image.SetDeliverEveryFrame(false);
    EXPECT_EQ(image.FramesSkipped(), 5);
    receive(image, frameOf(8, 24));
    ui.run(image);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 24);
}

// A handler that pumps messages (the window does) does not lose the frames that arrive meanwhile
// while every frame is delivered: their calls come again once it has returned.
TEST_F(VideoImageTest, NestedCallsWhileDeliveringEveryFrameComeAgainLater) {
    image.AppIdle();
    image.SetDeliverEveryFrame(true);
    std::vector<uint8_t> seen;
    image.OnNewVideoFrame = [&](TVideoImage*, int32_t, int32_t, const uint8_t* data) {
        seen.push_back(data[0]);
        if (data[0] < 3) {
            receive(image, frameOf(8, static_cast<uint8_t>(data[0] + 1)));
            ui.run(image); // the nested call finds the handler busy
        }
    };
    receive(image, frameOf(8, 1));
    for (int round = 0; round < 5 && ui.run(image) > 0; ++round) {
    }
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(image.FramesSkipped(), 0);
}

// Every error reaches the program's error display; the log has one line per run of failures.
TEST_F(VideoImageTest, HandlerErrorsAreReportedAndDoNotBlockLaterFrames) {
    image.AppIdle();
    int calls = 0;
    image.OnNewVideoFrame = [&](TVideoImage*, int32_t, int32_t, const uint8_t*) {
        ++calls;
        if (calls == 1 || calls == 2 || calls == 4) {
            throw std::runtime_error("handler failed " + std::to_string(calls));
        }
    };
    test::LogCapture log;
    for (uint8_t i = 1; i <= 4; ++i) {
        receive(image, frameOf(8, i));
    }
    ui.run(image);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(ui.errors, (std::vector<std::string>{"handler failed 1", "handler failed 2",
                                                   "handler failed 4"}));
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Capture), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "The new-frame handler failed: handler failed 1"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "The new-frame handler failed: handler failed 4"));
}

// A damaged stream fails frame after frame: one warning with the decoder's reason, not one per
// frame, also when good frames come in between; a new start of the camera may log again.
TEST_F(VideoImageTest, AFrameThatCannotBeShownIsLoggedOncePerStream) {
    ASSERT_EQ(image.VideoStart(""), 0);
    image.SetResolutionByIndex(1); // 640x480 MJPG
    ASSERT_EQ(image.VideoFourCC(), kFourCCMJPG);
    image.VideoStop(); // the frames come from the test
    image.AppIdle();
    Bitmap24 bmp;
    image.OnNewVideoFrame = [&](TVideoImage* sender, int32_t, int32_t, const uint8_t*) {
        sender->GetBitmap(bmp);
    };
    const std::vector<uint8_t> damaged(5000, 0x5A);
    const std::vector<uint8_t> good = test_support::EncodeBgrJpeg(
        std::vector<uint8_t>(640 * 480 * 3, 90), 640, 480, TJSAMP_420, 80);
    ASSERT_FALSE(good.empty());

    test::LogCapture log;
    for (const auto* frame : {&damaged, &damaged, &good, &damaged, &damaged}) {
        receive(image, *frame);
        ui.run(image);
    }
    EXPECT_EQ(image.FramesConverted(), 5u);
    ASSERT_EQ(log.Lines().size(), 1u);
    const auto line = log.Lines()[0];
    EXPECT_EQ(line.level, LogLevel::Warning);
    EXPECT_EQ(line.area, LogArea::Capture);
    for (const char* part : {"Camera \"Pixmora Test Camera\"", "MJPG 640x480, 5000 bytes",
                             "decodeMjpeg(): ", "the previous picture stays"}) {
        EXPECT_NE(line.message.find(part), std::string::npos) << part << " in " << line.message;
    }

    ASSERT_EQ(image.VideoStart(""), 0); // the camera kept its MJPG format
    image.VideoStop();
    image.AppIdle();
    receive(image, damaged);
    ui.run(image);
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(VideoImageTest, RingSlotsTakeExactlyTheSampleSize) {
    image.AppIdle();
    receive(image, frameOf(100, 1));
    receive(image, frameOf(200, 2));
    receive(image, frameOf(300, 3));
    receive(image, frameOf(50, 4)); // back in slot 0 with another size
    EXPECT_EQ(image.RingSlotSize(0), 50u);
    EXPECT_EQ(image.RingSlotSize(1), 200u);
    EXPECT_EQ(image.RingSlotSize(2), 300u);
    image.ReceiveFrame(nullptr, 10);
    image.ReceiveFrame(frameOf(1, 0).data(), 0);
    EXPECT_EQ(ui.takePosted(), 4); // samples without bytes are not posted
}

TEST_F(VideoImageTest, GetBitmapConvertsEachFrameOnce) {
    ASSERT_EQ(image.VideoStart(""), 0);
    image.VideoStop(); // keeps the 640x480 YUY2 format; frames come from the test
    image.AppIdle();
    Bitmap24 bmp;
    image.GetBitmap(bmp); // no frame yet: nothing to convert
    EXPECT_EQ(image.FramesConverted(), 0u);
    EXPECT_EQ(bmp.width(), 640);

    int handled = 0;
    image.OnNewVideoFrame = [&](TVideoImage* sender, int32_t w, int32_t h, const uint8_t*) {
        ++handled;
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        sender->GetBitmap(bmp);
        sender->GetBitmap(bmp);
    };
    receive(image, frameOf(640 * 480 * 2, 128));
    ui.run(image);
    EXPECT_EQ(image.FramesConverted(), 1u);
    image.GetBitmap(bmp);
    EXPECT_EQ(image.FramesConverted(), 1u);

    receive(image, frameOf(640 * 480 * 2, 16));
    image.GetBitmap(bmp); // a newer frame before its call arrives: converted now ...
    EXPECT_EQ(image.FramesConverted(), 2u);
    ui.run(image); // ... and the call forces a fresh conversion
    EXPECT_EQ(image.FramesConverted(), 3u);
    EXPECT_EQ(handled, 2);
}

TEST_F(VideoImageTest, StartStopAndSizeChanges) {
    std::vector<std::string> devices;
    image.GetListOfDevices(devices);
    EXPECT_EQ(devices, std::vector<std::string>{"Pixmora Test Camera"});
    TVideoImage::GetListOfDevices(defaultBackend(), devices); // before any frame source exists
    EXPECT_EQ(devices, std::vector<std::string>{"Pixmora Test Camera"});
    TVideoImage::GetListOfDevices(nullptr, devices);
    EXPECT_TRUE(devices.empty());
    std::vector<std::string> sizes{"stale"};
    image.GetListOfSupportedVideoSizes(sizes);
    EXPECT_TRUE(sizes.empty());

    EXPECT_EQ(image.VideoStart("No Such Camera"), 1);
    EXPECT_FALSE(image.VideoRunning());

    ASSERT_EQ(image.VideoStart(" pixmora test camera "), 0);
    EXPECT_TRUE(image.VideoRunning());
    EXPECT_EQ(image.VideoWidth(), 640);
    image.GetListOfSupportedVideoSizes(sizes);
    ASSERT_EQ(sizes.size(), 9u);
    EXPECT_EQ(sizes[0], "640*480  (YUY2)");
    EXPECT_EQ(sizes[4], "1280*720  (MJPG)");

    image.SetResolutionByIndex(4);
    EXPECT_EQ(image.VideoWidth(), 1280);
    EXPECT_EQ(image.VideoHeight(), 720);
    EXPECT_EQ(image.VideoFourCC(), kFourCCMJPG);
    image.SetResolutionByIndex(99); // ignored
    EXPECT_EQ(image.VideoWidth(), 1280);
    EXPECT_TRUE(image.VideoRunning());

    int32_t min, max, step, def, actual;
    bool automatic = false;
    EXPECT_EQ(image.GetVideoPropertySettings(VP_Brightness, min, max, step, def, actual, automatic),
              kS_OK);
    EXPECT_EQ(min, -64);
    EXPECT_FALSE(automatic);
    EXPECT_EQ(image.SetVideoPropertySettings(VP_Brightness, 10, false), kS_OK);
    EXPECT_EQ(image.GetVideoPropertySettings(static_cast<TVideoProperty>(10), min, max, step, def,
                                             actual, automatic),
              kS_FALSE);
    EXPECT_EQ(min, -1);

    image.VideoStop();
    EXPECT_FALSE(image.VideoRunning());
    EXPECT_EQ(image.FramesPerSecond(), 0.0);
    EXPECT_EQ(image.VideoWidth(), 1280); // the last size stays
    image.GetListOfSupportedVideoSizes(sizes);
    EXPECT_TRUE(sizes.empty());
    EXPECT_EQ(image.SetVideoPropertySettings(VP_Brightness, 10, false), kS_OK); // nothing to set
}

// A start given a chooser opens the camera at the chosen line of the size list (the lines the
// list gives once running) and rate: the stream starts once, at once at that format. -1, or a
// line the list lacks, keeps the format the camera was left in.
TEST_F(VideoImageTest, StartsOnceAtTheChosenFormat) {
    const struct {
        const char* name;
        int32_t chosen;
        FrameInterval rate;
        int32_t width;
        uint32_t fourCC;
    } cases[] = {
        {"1280x720 MJPG at 15 frames a second", 4, {1, 15}, 1280, kFourCCMJPG},
        {"1280x720 MJPG at the fastest rate", 4, {}, 1280, kFourCCMJPG},
        {"as it was left", -1, {1, 15}, 640, kFourCCYUY2},
        {"no such line", 99, {1, 15}, 640, kFourCCYUY2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVideoImage source(defaultBackend(1.0), ui.hooks());
        int runs = 0;
        source.OnBeforeStream = [&](CaptureDevice&) { ++runs; };
        std::vector<std::string> offered;
        ASSERT_EQ(
            source.VideoStart("",
                              [&](const std::vector<std::string>& sizes, FrameInterval& rate) {
                                  offered = sizes;
                                  rate = c.rate;
                                  return c.chosen;
                              }),
            0);
        EXPECT_EQ(runs, 1);
        std::vector<std::string> listed;
        source.GetListOfSupportedVideoSizes(listed);
        EXPECT_EQ(offered, listed);
        EXPECT_EQ(source.VideoWidth(), c.width);
        EXPECT_EQ(source.VideoFourCC(), c.fourCC);
        const bool chosen = c.chosen >= 0 && static_cast<size_t>(c.chosen) < listed.size();
        EXPECT_EQ(source.RequestedFrameInterval(), chosen ? c.rate : FrameInterval{});
        if (chosen && c.rate.valid()) {
            EXPECT_EQ(source.CurrentFrameInterval(), c.rate);
        }
        EXPECT_TRUE(source.LastFailureText().empty());
        source.VideoStop();
        ui.takePosted();
    }
}

// A frame captured before a size or camera change never reaches the handler or the conversion:
// its bytes would be read as the new format's (a notice, or a garbled picture). The frame of the
// new format that follows is shown.
TEST_F(VideoImageTest, AFrameOfAnEarlierFormatIsNeverConvertedUnderTheNewOne) {
    ASSERT_EQ(image.VideoStart(""), 0);
    image.VideoStop(); // 640x480 YUY2; frames come from the test
    image.AppIdle();
    std::vector<std::pair<int32_t, int32_t>> handled;
    Bitmap24 bmp;
    image.OnNewVideoFrame = [&](TVideoImage* sender, int32_t w, int32_t h, const uint8_t*) {
        handled.emplace_back(w, h);
        sender->GetBitmap(bmp);
    };
    test::LogCapture log;
    receive(image, frameOf(640 * 480 * 2, 128)); // its call is still queued ...

    ASSERT_EQ(image.VideoStart(""), 0); // ... when the camera starts again at another size
    image.SetResolutionByIndex(4);      // 1280x720 MJPG
    image.VideoStop();
    ASSERT_EQ(image.VideoWidth(), 1280);
    EXPECT_EQ(ui.run(image), 1);
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(image.FramesConverted(), 0u);
    image.GetBitmap(bmp); // nor when asked for directly
    EXPECT_EQ(image.FramesConverted(), 0u);

    const std::vector<uint8_t> jpeg = test_support::EncodeBgrJpeg(
        std::vector<uint8_t>(1280 * 720 * 3, 200), 1280, 720, TJSAMP_420, 90);
    receive(image, jpeg);
    EXPECT_EQ(ui.run(image), 1);
    EXPECT_EQ(handled, (std::vector<std::pair<int32_t, int32_t>>{{1280, 720}}));
    EXPECT_EQ(image.FramesConverted(), 1u);
    EXPECT_EQ(bmp.width(), 1280);
    EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0].message;
}

// The streaming thread converts each frame ahead; the UI thread takes that picture only where it
// is exactly its own conversion. Frame after frame in each format, also a JPEG of another size
// (part of the previous picture stays) and a damaged one (the previous picture stays), against a
// frame source that converts everything on the UI thread.
TEST(VideoImageAheadTest, FramesConvertedAheadAreTheUiThreadsOwnConversion) {
    struct Format {
        const char* line; // in the test camera's list of sizes
        uint32_t fourCC;
    };
    for (const Format f :
         {Format{"640*480  (YUY2)", kFourCCYUY2}, Format{"640*480  (MJPG)", kFourCCMJPG},
          Format{"640*480  (I420)", kFourCCI420}}) {
        ManualUi uiAhead, uiOwn;
        TVideoImage ahead(defaultBackend(1.0), uiAhead.hooks());
        TVideoImage own(defaultBackend(1.0), uiOwn.hooks());
        own.SetConvertAhead(false);
        Bitmap24 bmpAhead, bmpOwn;
        ahead.OnNewVideoFrame = [&](TVideoImage* s, int32_t, int32_t, const uint8_t*) {
            s->GetBitmap(bmpAhead);
        };
        own.OnNewVideoFrame = [&](TVideoImage* s, int32_t, int32_t, const uint8_t*) {
            s->GetBitmap(bmpOwn);
        };
        for (TVideoImage* image : {&ahead, &own}) {
            ASSERT_EQ(image->VideoStart(""), 0);
            std::vector<std::string> lines;
            image->GetListOfSupportedVideoSizes(lines);
            const auto it = std::find(lines.begin(), lines.end(), f.line);
            ASSERT_NE(it, lines.end()) << f.line;
            ASSERT_EQ(image->SetResolutionByIndex(static_cast<int32_t>(it - lines.begin())), 0);
            image->VideoStop(); // the format stays; frames come from the test
            image->AppIdle();
        }
        ASSERT_EQ(ahead.VideoFourCC(), f.fourCC);
        const int w = ahead.VideoWidth();
        const int h = ahead.VideoHeight();
        std::vector<std::vector<uint8_t>> frames;
        uint32_t seed = 7;
        auto noise = [&](size_t n) {
            std::vector<uint8_t> v(n);
            for (uint8_t& b : v) {
                seed = seed * 1664525u + 1013904223u;
                b = static_cast<uint8_t>(seed >> 24);
            }
            return v;
        };
        size_t expectedAhead = 3;
        if (f.fourCC == kFourCCMJPG) {
            for (int i = 0; i < 3; ++i) {
                frames.push_back(
                    test_support::EncodeBgrJpeg(noise(size_t(w) * h * 3), w, h, TJSAMP_422, 80));
            }
            // Smaller: the rest of the previous picture stays, as on the UI thread.
            frames.push_back(test_support::EncodeBgrJpeg(noise(size_t(w / 2) * (h / 3) * 3), w / 2,
                                                         h / 3, TJSAMP_420, 80));
            frames.push_back(std::vector<uint8_t>(3000, 0x5A)); // damaged: the picture stays
            frames.push_back(
                test_support::EncodeBgrJpeg(noise(size_t(w) * h * 3), w, h, TJSAMP_444, 90));
            expectedAhead = 4;
        } else {
            const size_t n = f.fourCC == kFourCCYUY2 ? size_t(w) * h * 2 : size_t(w) * h * 3 / 2;
            for (int i = 0; i < 3; ++i) {
                frames.push_back(noise(n));
            }
        }
        for (size_t i = 0; i < frames.size(); ++i) {
            receive(ahead, frames[i]);
            receive(own, frames[i]);
            EXPECT_EQ(uiAhead.run(ahead), 1);
            EXPECT_EQ(uiOwn.run(own), 1);
            ASSERT_EQ(bmpAhead.width(), w);
            ASSERT_EQ(bmpAhead.height(), h);
            ASSERT_EQ(bmpOwn.sizeBytes(), bmpAhead.sizeBytes());
            EXPECT_EQ(std::memcmp(bmpAhead.data(), bmpOwn.data(), bmpOwn.sizeBytes()), 0)
                << fourCCText(f.fourCC) << " frame " << i;
        }
        EXPECT_EQ(ahead.FramesConverted(), own.FramesConverted());
        EXPECT_EQ(ahead.FramesConvertedAhead(), expectedAhead) << fourCCText(f.fourCC);
        EXPECT_EQ(own.FramesConvertedAhead(), 0u);
    }
}

// Threaded: the streaming thread converts frames ahead as fast as it can while the UI thread
// takes the pictures. Each frame is one gray throughout, so a picture taken while it was being
// converted shows up as a mixed picture (and TSan reports the race).
TEST(VideoImageAheadTest, PicturesConvertedAheadAreNeverTakenHalfDone) {
    ManualUi ui;
    TVideoImage image(defaultBackend(1.0), ui.hooks());
    ASSERT_EQ(image.VideoStart(""), 0);
    ASSERT_EQ(image.SetResolutionByIndex(0), 0); // 640x480 YUY2
    image.VideoStop();
    image.AppIdle();
    constexpr int kFrames = 300;
    std::atomic<bool> done{false};
    std::thread streaming([&] {
        std::vector<uint8_t> frame(640 * 480 * 2);
        for (int i = 0; i < kFrames; ++i) {
            for (size_t j = 0; j < frame.size(); j += 2) {
                frame[j] = static_cast<uint8_t>(16 + i % 200); // Y
                frame[j + 1] = 128;                            // U, V: gray
            }
            image.ReceiveFrame(frame.data(), static_cast<int32_t>(frame.size()));
        }
        done = true;
    });
    Bitmap24 bmp;
    int torn = 0;
    int handled = 0;
    image.OnNewVideoFrame = [&](TVideoImage* sender, int32_t, int32_t, const uint8_t*) {
        sender->GetBitmap(bmp);
        ++handled;
        const uint8_t first = bmp.row(0)[0];
        for (int y = 0; y < bmp.height(); y += 7) {
            const uint8_t* row = bmp.row(y);
            if (row[0] != first || row[3 * 639 + 2] != first) {
                ++torn;
                break;
            }
        }
    };
    while (!done) {
        image.AppIdle();
        ui.run(image);
    }
    streaming.join();
    ui.run(image);
    EXPECT_EQ(torn, 0);
    EXPECT_GT(handled, 0);
    EXPECT_GT(image.FramesConvertedAhead(), 0u);
}

// The picture travels with the event: taken by exchange when converted ahead, the same bytes as
// GetBitmap gives. A JPEG that keeps (part of) the previous picture right after the previous
// picture was taken cannot be shown: nothing is raised and the frame counts as skipped.
TEST(VideoImagePictureTest, ThePictureTravelsWithTheEvent) {
    ManualUi ui, uiRef;
    TVideoImage image(defaultBackend(1.0), ui.hooks());
    TVideoImage ref(defaultBackend(1.0), uiRef.hooks());
    for (TVideoImage* source : {&image, &ref}) {
        ASSERT_EQ(source->VideoStart(""), 0);
        ASSERT_EQ(source->SetResolutionByIndex(1), 0); // 640x480 MJPG
        source->VideoStop();
        source->AppIdle();
    }
    ASSERT_EQ(image.VideoFourCC(), kFourCCMJPG);
    Bitmap24 kept; // the handler keeps each picture by exchange, as the window does
    int pictures = 0;
    image.OnNewPicture = [&](TVideoImage*, Bitmap24& picture) {
        ++pictures;
        kept.swap(picture);
    };
    Bitmap24 expected;
    ref.OnNewVideoFrame = [&](TVideoImage* s, int32_t, int32_t, const uint8_t*) {
        s->GetBitmap(expected);
    };
    const auto jpeg = [](uint8_t value, int w, int h) {
        return test_support::EncodeBgrJpeg(std::vector<uint8_t>(size_t(w) * h * 3, value), w, h,
                                           TJSAMP_420, 80);
    };
    const std::vector<uint8_t> damaged(3000, 0x5A);
    struct Step {
        std::vector<uint8_t> bytes;
        bool shown;
    };
    const Step steps[] = {
        {jpeg(40, 640, 480), true},  {jpeg(90, 640, 480), true},  {damaged, false},
        {jpeg(150, 640, 480), true}, {jpeg(60, 320, 160), false}, {jpeg(200, 640, 480), true},
    };
    int shown = 0;
    for (const Step& step : steps) {
        receive(image, step.bytes);
        receive(ref, step.bytes);
        ui.run(image);
        uiRef.run(ref);
        shown += step.shown ? 1 : 0;
        EXPECT_EQ(pictures, shown);
        if (step.shown) {
            ASSERT_EQ(kept.sizeBytes(), expected.sizeBytes());
            EXPECT_EQ(std::memcmp(kept.data(), expected.data(), kept.sizeBytes()), 0);
        }
    }
    EXPECT_EQ(image.FramesSkipped(), 2);
    EXPECT_EQ(image.FramesConvertedAhead(), 4u);

    // GetBitmap of a frame whose picture was taken converts it again: the same bytes.
    Bitmap24 again;
    image.OnNewPicture = nullptr;
    image.OnNewVideoFrame = [&](TVideoImage* s, int32_t, int32_t, const uint8_t*) {
        s->GetBitmap(again);
    };
    receive(image, jpeg(120, 640, 480));
    receive(ref, jpeg(120, 640, 480));
    ui.run(image);
    uiRef.run(ref);
    ASSERT_EQ(again.sizeBytes(), expected.sizeBytes());
    EXPECT_EQ(std::memcmp(again.data(), expected.data(), again.sizeBytes()), 0);
}

// The skip count starts again with every start; the lifetime count only grows.
TEST_F(VideoImageTest, TheLifetimeSkipCountOnlyGrows) {
    const auto frame = frameOf(16, 1);
    receive(image, frame); // the UI thread was never idle: skipped
    receive(image, frame);
    EXPECT_EQ(image.FramesSkipped(), 2);
    ASSERT_EQ(image.VideoStart(""), 0);
    image.VideoStop();
    EXPECT_EQ(image.FramesSkipped(), 0);
    EXPECT_EQ(image.TotalFramesSkipped(), 2);
    receive(image, frame);
    EXPECT_EQ(image.TotalFramesSkipped(), 3);
}

// A camera that cannot start leaves the frame source closed, and the log says why once: the
// device in its own words, or the frame source when there is no such device.
TEST(VideoImageStartTest, DevicesThatCannotStartLeaveTheSourceClosedAndSayWhy) {
    const auto with = [](auto change) {
        SyntheticDeviceSetup setup = defaultSyntheticDevice();
        change(setup);
        SyntheticConfig config;
        config.devices.push_back(setup);
        return createSyntheticBackend(config);
    };
    struct Case {
        const char* what;
        std::shared_ptr<CaptureBackend> backend;
        const char* name;
        LogLevel level;
        const char* logged;
    } cases[] = {
        {"busy", with([](SyntheticDeviceSetup& s) { s.busy = true; }), "", LogLevel::Error,
         "Camera \"Pixmora Test Camera\": run(): device busy, in use by another program"},
        {"no formats", with([](SyntheticDeviceSetup& s) { s.formats.clear(); }), "",
         LogLevel::Error, "Camera \"Pixmora Test Camera\": run(): the device offers no format"},
        {"no such name", with([](SyntheticDeviceSetup&) {}), " Logi Cam ", LogLevel::Warning,
         "no camera named \"Logi Cam\""},
        {"no camera at all", createSyntheticBackend({}), "", LogLevel::Warning,
         "no camera named \"#1\""},
        {"no backend", nullptr, "", LogLevel::Error, "no capture backend: no camera can be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualUi ui;
        TVideoImage image(c.backend, ui.hooks());
        test::LogCapture log;
        EXPECT_EQ(image.VideoStart(c.name), 1);
        EXPECT_FALSE(image.VideoRunning());
        std::vector<std::string> sizes;
        image.GetListOfSupportedVideoSizes(sizes);
        EXPECT_TRUE(sizes.empty());
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, c.level);
        EXPECT_EQ(lines[0].area, LogArea::Capture);
        EXPECT_EQ(lines[0].message, c.logged);
    }
}

// Streams the backend's first camera until it is unplugged, handling every frame as the program
// does (GetBitmap), and tells what happened.
struct UnplugRun {
    int frames = 0;
    int width = 0;                    // of the last picture
    std::vector<std::string> reports; // what the window was told (OnStreamStatus)
    std::vector<test::LogCapture::Line> lines;
};
UnplugRun runUntilUnplugged(std::shared_ptr<CaptureBackend> backend) {
    UnplugRun run;
    ManualUi ui;
    TVideoImage image(std::move(backend), ui.hooks());
    image.AppIdle();
    Bitmap24 bmp;
    image.OnNewVideoFrame = [&](TVideoImage* sender, int32_t, int32_t, const uint8_t*) {
        ++run.frames;
        sender->GetBitmap(bmp);
    };
    image.OnStreamStatus = [&](TVideoImage*, const std::string& text) {
        run.reports.push_back(text);
    };
    test::LogCapture log;
    EXPECT_EQ(image.VideoStart(""), 0);
    // The stream watch notices the end; the program's timer calls it twice a second.
    EXPECT_TRUE(test::PollUntil([&] { return !run.reports.empty(); },
                                [&] {
                                    ui.run(image);
                                    image.WatchStream();
                                }));
    image.WatchStream(); // told once only
    ui.run(image);
    image.VideoStop();
    run.width = bmp.width();
    run.lines = log.Lines();
    return run;
}

// A camera that is unplugged while it streams, chosen through the environment as a user would:
// its end leaves exactly one clear line, and the stopped stream keeps its last frame.
TEST(VideoImageStartTest, AnUnpluggedCameraLeavesOneClearLine) {
    ::setenv("PIXMORA_CAPTURE", "synthetic", 1);
    ::setenv("PIXMORA_SYNTHETIC_SCENE", "unplug:3", 1);
    ::setenv("PIXMORA_SYNTHETIC_FPS", "200", 1);
    auto backend = createCaptureBackend();
    ::unsetenv("PIXMORA_SYNTHETIC_SCENE");
    ::unsetenv("PIXMORA_SYNTHETIC_FPS");

    const UnplugRun run = runUntilUnplugged(backend);
    EXPECT_EQ(run.frames, 3);
    EXPECT_EQ(run.width, 640);
    EXPECT_EQ(run.reports,
              std::vector<std::string>{"The camera \"Pixmora Test Camera\" was disconnected."});
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0].level, LogLevel::Warning);
    EXPECT_EQ(run.lines[0].area, LogArea::Capture);
    EXPECT_EQ(run.lines[0].message,
              "Camera \"Pixmora Test Camera\" stopped sending pictures: the camera was "
              "unplugged");
}

// Samples that do not fit the format, and a camera that vanishes mid-stream: the frames reach
// the UI thread and convert without a crash (ASan checks the bounds); the misfit is logged once.
TEST(VideoImageStartTest, OddSamplesAndAVanishingCameraAreHarmless) {
    for (uint32_t sampleSize : {1u, 640u * 480 * 2 - 1, 640u * 482 * 2}) {
        SCOPED_TRACE(sampleSize);
        SyntheticDeviceSetup setup = defaultSyntheticDevice();
        setup.formats = {CaptureCapability{kFourCCYUY2, 640, 480, sampleSize, false}};
        setup.framesPerSecond = 200;
        setup.scene = SyntheticScene::Unplug;
        setup.unplugAfterFrames = 5;
        SyntheticConfig config;
        config.devices.push_back(setup);
        const UnplugRun run = runUntilUnplugged(createSyntheticBackend(config));
        EXPECT_EQ(run.frames, 5);
        EXPECT_EQ(run.width, 640);
        // The end of the stream, and one line for five frames that do not fit.
        ASSERT_EQ(run.lines.size(), 2u);
        const auto isMisfit = [](const test::LogCapture::Line& l) {
            return l.message.find("cannot be shown") != std::string::npos;
        };
        ASSERT_EQ(std::count_if(run.lines.begin(), run.lines.end(), isMisfit), 1);
        const std::string& misfit =
            std::find_if(run.lines.begin(), run.lines.end(), isMisfit)->message;
        EXPECT_EQ(misfit.find("Camera \"Pixmora Test Camera\": a frame (YUY2 640x480, " +
                              std::to_string(sampleSize) + " bytes) cannot be shown: "),
                  0u)
            << misfit;
        EXPECT_NE(misfit.find("a notice is shown instead"), std::string::npos) << misfit;
    }
}

// Footage from a file, chosen through the environment as a user would, through the factory.
TEST(VideoImageStartTest, ReplaysAFileChosenThroughTheEnvironment) {
    const std::string path = ::testing::TempDir() + "pixmora_replay.i420";
    {
        std::vector<uint8_t> bytes(96 * 64 * 3 / 2 * 3, 0);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i / (96 * 64 * 3 / 2)); // frame number
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ::setenv("PIXMORA_CAPTURE", "synthetic", 1);
    ::setenv("PIXMORA_SYNTHETIC_FILE", path.c_str(), 1);
    ::setenv("PIXMORA_SYNTHETIC_FORMAT", "I420:96x64", 1);
    ::setenv("PIXMORA_SYNTHETIC_FPS", "200", 1);
    auto backend = createCaptureBackend();
    ::unsetenv("PIXMORA_SYNTHETIC_FILE");
    ::unsetenv("PIXMORA_SYNTHETIC_FORMAT");
    ::unsetenv("PIXMORA_SYNTHETIC_FPS");

    ManualUi ui;
    TVideoImage image(backend, ui.hooks());
    std::vector<uint8_t> firstBytes;
    image.OnNewVideoFrame = [&](TVideoImage*, int32_t w, int32_t h, const uint8_t* data) {
        EXPECT_EQ(w, 96);
        EXPECT_EQ(h, 64);
        firstBytes.push_back(data[0]);
    };
    image.AppIdle();
    ASSERT_EQ(image.VideoStart(""), 0);
    std::vector<std::string> sizes;
    image.GetListOfSupportedVideoSizes(sizes);
    EXPECT_EQ(sizes, std::vector<std::string>{"96*64  (I420)"});
    test::PollUntil([&] { return firstBytes.size() >= 4; }, [&] { ui.run(image); });
    image.VideoStop();
    ASSERT_GE(firstBytes.size(), 4u);
    for (uint8_t b : firstBytes) {
        EXPECT_LT(b, 3); // one of the file's three frames
    }
    std::remove(path.c_str());
}

// Threaded: opening, resizing and closing while frames stream and the UI thread handles them.
TEST(VideoImageStartTest, StartResizeAndStopWhileFramesFlow) {
    SyntheticConfig config;
    config.devices.push_back(defaultSyntheticDevice());
    config.devices.back().framesPerSecond = 300;
    ManualUi ui;
    TVideoImage image(createSyntheticBackend(config), ui.hooks());
    Bitmap24 bmp;
    image.OnNewVideoFrame = [&](TVideoImage* sender, int32_t, int32_t, const uint8_t*) {
        sender->GetBitmap(bmp);
    };
    test::LogCapture log; // YUY2 and I420 frames differ in size: a stale one would be logged
    for (int round = 0; round < 10; ++round) {
        image.AppIdle();
        ASSERT_EQ(image.VideoStart(""), 0);
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            image.AppIdle();
            ui.run(image);
        }
        image.SetResolutionByIndex(round % 2 == 0 ? 6 : 0); // I420 640x480, back to YUY2
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ui.run(image);
        image.VideoStop();
        ui.run(image); // calls posted before the stop still deliver the last frame
    }
    EXPECT_FALSE(image.VideoRunning());
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.message.find("cannot be shown"), std::string::npos) << line.message;
    }
}

// Threaded: a streaming thread fills the ring as fast as it can while the UI thread reads the
// frames it is handed. Every frame is one byte value throughout, so a slot overwritten while the
// UI thread reads it shows up as a mixed frame (and TSan reports the race).
TEST(VideoImageRingTest, UiThreadNeverSeesAFrameBeingOverwritten) {
    ManualUi ui;
    TVideoImage image(nullptr, ui.hooks());
    image.AppIdle();
    constexpr size_t kFrameSize = 16 * 1024;
    constexpr int kFrames = 20000;
    std::atomic<bool> done{false};
    std::thread streaming([&] {
        std::vector<uint8_t> frame(kFrameSize);
        for (int i = 0; i < kFrames; ++i) {
            std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(i));
            image.ReceiveFrame(frame.data(), static_cast<int32_t>(frame.size()));
        }
        done = true;
    });
    int torn = 0;
    int handled = 0;
    image.OnNewVideoFrame = [&](TVideoImage*, int32_t, int32_t, const uint8_t* data) {
        ++handled;
        for (size_t i = 0; i < kFrameSize; i += 61) {
            if (data[i] != data[0]) {
                ++torn;
                break;
            }
        }
        if (data[kFrameSize - 1] != data[0]) {
            ++torn;
        }
    };
    while (!done) {
        ui.run(image);
    }
    streaming.join();
    ui.run(image);
    EXPECT_EQ(torn, 0);
    EXPECT_GT(handled, 0);
}

// Threaded: while every frame is delivered, the UI thread sees each frame the streaming thread
// sent exactly once and in order, except those skipped because too many waited.
TEST(VideoImageRingTest, EveryFrameArrivesOnceAndInOrderFromAStreamingThread) {
    ManualUi ui;
    TVideoImage image(nullptr, ui.hooks());
    image.AppIdle();
    image.SetDeliverEveryFrame(true);
    constexpr size_t kFrameSize = 4096;
    constexpr int kFrames = 5000;
    std::atomic<bool> done{false};
    std::thread streaming([&] {
        std::vector<uint8_t> frame(kFrameSize);
        for (int i = 0; i < kFrames; ++i) {
            std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(i));
            std::memcpy(frame.data(), &i, sizeof i);
            image.ReceiveFrame(frame.data(), static_cast<int32_t>(frame.size()));
        }
        done = true;
    });
    int last = -1;
    int handled = 0;
    int outOfOrder = 0;
    int torn = 0;
    image.OnNewVideoFrame = [&](TVideoImage*, int32_t, int32_t, const uint8_t* data) {
        int i = 0;
        std::memcpy(&i, data, sizeof i);
        outOfOrder += i <= last ? 1 : 0;
        last = i;
        ++handled;
        if (data[kFrameSize - 1] != static_cast<uint8_t>(i) || data[kFrameSize / 2] != data[100]) {
            ++torn;
        }
    };
    while (!done) {
        image.AppIdle();
        ui.run(image);
    }
    streaming.join();
    ui.run(image);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(handled + image.FramesSkipped(), kFrames);
}

} // namespace
} // namespace pixmora
