// The V4L2 backend against the simulated V4L2 driver (tests/support/sim_v4l2.h): node listing,
// formats, streaming, a busy device, refused formats, short and oversized buffers, RGB row order,
// controls and unplugging; frame intervals, failures in plain words, a start without bandwidth,
// cameras of one model and start formats that cannot be shown. The frame source's watch over a
// stream on this driver is tested in video_image_v4l2_test.cpp.
#include "capture/backends/v4l2/v4l2_backend.h"
#include "capture/convert/pixel_convert.h"
#include "capture/video_image.h"
#include "support/log_capture.h"
#include "tests/support/sim_v4l2.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace pixmora {
namespace {

using namespace pixmora::test;

// Collects samples delivered on the streaming thread.
struct Collector {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<uint8_t>> samples;
    std::string threadName;

    // The sink runs on the streaming thread: it records that thread's name and copies the bytes
    // under the mutex, then wakes waitFor. 16 bytes is the Linux limit for a thread name,
    // including its terminator.
    SampleSink sink() {
        return [this](const uint8_t* data, int32_t size) {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard<std::mutex> lock(mutex);
            threadName = name;
            samples.emplace_back(data, data + size);
            arrived.notify_all();
        };
    }
    // Returns false if fewer than count samples have arrived when test::kGenerousTimeout runs out.
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, test::kGenerousTimeout,
                                [&] { return samples.size() >= count; });
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return samples.size();
    }
};

// Only two of the four nodes are listed: /dev/video1 has no video capture capability and
// /dev/video3 cannot be opened. Indexes follow that list, so index 1 is /dev/video2 and index 2 is
// out of range, giving an empty node path and a failing open.
TEST_F(V4l2BackendTest, ListsCaptureNodesInNodeOrderByCardName) {
    SimNode metadata = webcam("/dev/video1", "HD Webcam metadata");
    metadata.caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    SimNode locked = webcam("/dev/video3", "Locked");
    locked.openFails = true;
    SimNode second = webcam("/dev/video2", "USB Cam");
    second.formats = {{V4L2_PIX_FMT_YUYV, {{320, 240}}, false, {}}};
    sim->nodes = {webcam("/dev/video0", "HD Webcam"), metadata, second, locked};

    std::vector<std::string> names;
    EXPECT_EQ(backend->enumerateDevices(names), kS_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"HD Webcam", "USB Cam"}));
    EXPECT_EQ(backend->deviceNode(0), "/dev/video0");
    EXPECT_EQ(backend->deviceNode(1), "/dev/video2");
    EXPECT_EQ(backend->deviceNode(2), "");
    std::unique_ptr<CaptureDevice> device;
    ASSERT_EQ(backend->openDevice(1, device), kS_OK);
    int count = 0;
    // Index 1 is "USB Cam", which lists one YUYV size, so it has exactly one capability.
    device->capabilityCount(count);
    EXPECT_EQ(count, 1);
    EXPECT_LT(backend->openDevice(2, device), 0);
    EXPECT_EQ(sim->openCount(), 0u) << "enumeration closes every node";
}

// Capabilities are each format crossed with each of its sizes, in format order. The sample size is
// width * height times bytes per pixel, for example YUY2 640x480 = 640*480*2 = 614400, I420
// 160x120 = 160*120*3/2 = 28800, and BGR24 320x240 = 320*240*3 = 230400.
TEST_F(V4l2BackendTest, FormatsComeFromFormatsTimesSizes) {
    SimNode node = webcam("/dev/video0", "Cam");
    SimFormat yu12;
    yu12.pixelFormat = V4L2_PIX_FMT_YUV420;
    yu12.stepwise = true;
    // A stepwise range from 160x120 to 1280x720; the expected list shows it yields six sizes
    // between those ends rather than every step.
    yu12.range = {160, 1280, 16, 120, 720, 8};
    node.formats.push_back(yu12);
    node.formats.push_back({V4L2_PIX_FMT_BGR24, {{320, 240}}, false, {}});
    node.formats.push_back({V4L2_PIX_FMT_NV12, {{640, 480}}, false, {}});
    sim->nodes = {node};
    auto device = openFirst();
    std::vector<std::string> listed;
    int count = 0;
    device->capabilityCount(count);
    for (int i = 0; i < count; ++i) {
        CaptureCapability cap;
        ASSERT_EQ(device->capability(i, cap), kS_OK);
        listed.push_back(fourCCText(cap.fourCC) + " " + std::to_string(cap.width) + "x" +
                         std::to_string(cap.height) + " " + std::to_string(cap.sampleSize));
    }
    // The three sizes of the default webcam node come first, then the pushed formats in push
    // order. BGR24 shows as a four-character code padded with a space.
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "YUY2 640x480 614400", "YUY2 1280x720 1843200", "MJPG 1920x1080 4147200",
                          "I420 160x120 28800", "I420 320x240 115200", "I420 640x360 345600",
                          "I420 640x480 460800", "I420 800x600 720000", "I420 1280x720 1382400",
                          "RGB  320x240 230400", "NV12 640x480 460800"}));
}

TEST_F(V4l2BackendTest, StreamsSamplesOnANamedThreadAndRequeuesBuffers) {
    sim->nodes = {webcam("/dev/video0", "Cam")};
    auto device = openFirst();
    CaptureFormat format;
    ASSERT_EQ(device->currentFormat(format), kS_OK);
    EXPECT_EQ(format.fourCC, kFourCCYUY2);
    Collector collector;
    ASSERT_EQ(device->run(collector.sink()), kS_OK) << device->lastError();
    const uint32_t size = 640 * 480 * 2;
    for (int i = 0; i < 10; ++i) { // more frames than buffers: each must come back
        // Each frame is filled with its own index, so the last byte of sample 9 identifies the
        // tenth frame.
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, static_cast<uint8_t>(i)), size)) << i;
        ASSERT_TRUE(collector.waitFor(static_cast<size_t>(i) + 1));
    }
    device->stop();
    // Checked after stop, when the streaming thread has ended and no longer writes the collector.
    EXPECT_EQ(collector.threadName, "pixmora-v4l2");
    ASSERT_EQ(collector.samples.size(), 10u);
    EXPECT_EQ(collector.samples[9].size(), size);
    EXPECT_EQ(collector.samples[9][size - 1], 9);
    // No mapping is left after stop, and no open node after the device is destroyed.
    EXPECT_EQ(sim->mapped, 0);
    device.reset();
    EXPECT_EQ(sim->openCount(), 0u);
}

TEST_F(V4l2BackendTest, ShortOversizedEmptyAndErrorBuffers) {
    SimNode node = webcam("/dev/video0", "Cam");
    // Each buffer holds at most 1000 bytes, which is the limit the oversized case is cut to.
    node.bufferLength = 1000;
    sim->nodes = {node};
    auto device = openFirst();
    Collector collector;
    ASSERT_EQ(device->run(collector.sink()), kS_OK);
    struct Case {
        const char* what;
        uint32_t bytesused;
        uint32_t flags;
        size_t delivered; // 0: dropped
    } cases[] = {
        {"short", 10, 0, 10},
        {"empty", 0, 0, 0},
        {"oversized count is cut to the buffer", 5000, 0, 1000},
        {"flagged as corrupt", 1000, V4L2_BUF_FLAG_ERROR, 0},
        {"exact", 1000, 0, 1000},
    };
    std::vector<size_t> expected;
    for (const Case& c : cases) {
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(1000, 7), c.bytesused, c.flags)) << c.what;
        // Only delivered cases are waited for, so the final sizes 10, 1000, 1000 also prove that
        // the empty and error-flagged buffers were dropped rather than delivered late.
        if (c.delivered) {
            expected.push_back(c.delivered);
            ASSERT_TRUE(collector.waitFor(expected.size())) << c.what;
        }
    }
    device->stop();
    std::vector<size_t> sizes;
    for (const auto& s : collector.samples) {
        sizes.push_back(s.size());
    }
    EXPECT_EQ(sizes, expected);
}

TEST_F(V4l2BackendTest, RgbRowsArriveBottomUpWithoutPadding) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.pixelFormat = V4L2_PIX_FMT_BGR24;
    // Two BGR24 pixels make a 6-byte row; the filled frame pads each row to 10 bytes.
    node.width = 2;
    node.height = 2;
    sim->nodes = {node};
    auto device = openFirst();
    Collector collector;
    ASSERT_EQ(device->run(collector.sink()), kS_OK);
    // Rows of 6 bytes padded to 10, top row first.
    const std::vector<uint8_t> top = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0};
    const std::vector<uint8_t> bottom = {7, 8, 9, 10, 11, 12, 0, 0, 0, 0};
    std::vector<uint8_t> frame;
    frame.reserve(top.size() + bottom.size());
    frame.insert(frame.end(), top.begin(), top.end());
    frame.insert(frame.end(), bottom.begin(), bottom.end());
    // 20 bytes hold both padded rows; the 12-byte fill cannot hold two rows and is dropped, so
    // collector sample 1 comes from the third fill.
    ASSERT_TRUE(sim->fill(frame, 20));
    ASSERT_TRUE(sim->fill(frame, 12)); // too short for two rows: dropped
    ASSERT_TRUE(sim->fill(frame, 20));
    ASSERT_TRUE(collector.waitFor(2));
    device->stop();
    // The bottom row comes first and both paddings are stripped, giving 2*2*3 = 12 bytes.
    EXPECT_EQ(collector.samples[0], (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

TEST_F(V4l2BackendTest, BusyDeviceFailsToStart) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.busy = true;
    sim->nodes = {node};
    auto device = openFirst();
    // The busy node fails at buffer allocation; run returns the errno as an HRESULT, and lastError
    // names the call with the system's text for EBUSY.
    EXPECT_EQ(device->run([](const uint8_t*, int32_t) {}), hresultFromErrno(EBUSY));
    EXPECT_EQ(device->lastError(), "VIDIOC_REQBUFS: Device or resource busy");
    device.reset();

    FrameSourceHooks hooks;
    TVideoImage image(backend, hooks);
    // Through TVideoImage, the same failure gives VideoStart a result of 1, and the node is closed
    // again afterwards.
    EXPECT_EQ(image.VideoStart("Cam"), 1);
    EXPECT_FALSE(image.VideoRunning());
    EXPECT_EQ(sim->openCount(), 0u);
}

TEST_F(V4l2BackendTest, RefusedFormatsFail) {
    struct Case {
        const char* what;
        int refuse;
        const char* error;
    } cases[] = {
        {"driver picks another format", -1, "VIDIOC_S_FMT: the device chose 320x240 YUYV instead"},
        {"driver rejects", EINVAL, "VIDIOC_S_FMT: Invalid argument"},
        {"in use", EBUSY, "VIDIOC_S_FMT: Device or resource busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNode node = webcam("/dev/video0", "Cam");
        // A refuse of -1 makes the simulated driver answer with another format instead of an
        // error; the backend rejects that as well and names the format it got.
        node.refuse = c.refuse;
        sim->nodes = {node};
        auto device = openFirst();
        EXPECT_LT(device->setFormat(1), 0);
        EXPECT_EQ(device->lastError(), c.error);
    }
    SimNode node = webcam("/dev/video0", "Cam");
    sim->nodes = {node};
    auto device = openFirst();
    // Index 2 of the default webcam is MJPG 1920x1080, the third entry in the capability list
    // above.
    EXPECT_EQ(device->setFormat(2), kS_OK);
    CaptureFormat format;
    device->currentFormat(format);
    EXPECT_EQ(format.fourCC, kFourCCMJPG);
    EXPECT_EQ(format.width, 1920);
}

TEST_F(V4l2BackendTest, UnpluggingWhileStreamingEndsTheStreamCleanly) {
    for (UnplugStyle style : {UnplugStyle::DqbufFails, UnplugStyle::PollHangsUp}) {
        SCOPED_TRACE(static_cast<int>(style));
        // A new sim and backend for each unplug style, so the first unplug does not carry into the
        // second run.
        sim = std::make_shared<SimV4l2>();
        backend = createV4l2Backend(sim);
        sim->nodes = {webcam("/dev/video0", "Cam")};
        FrameSourceHooks hooks;
        hooks.tickMs = [] { return 5000u; };
        std::atomic<int> posted{0};
        hooks.postNewFrame = [&] { ++posted; };
        TVideoImage image(backend, hooks);
        image.AppIdle();
        ASSERT_EQ(image.VideoStart("cam"), 0);
        const uint32_t size = 640 * 480 * 2;
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, 1), size));
        EXPECT_TRUE(test::PollUntil([&] { return posted > 0; }));
        // One filled frame must post exactly one new-frame notice.
        EXPECT_EQ(posted, 1);
        sim->unplug(style);
        // Gives the streaming thread time to see the unplug and end by itself before VideoStop.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        image.VideoStop(); // joins a thread that has already ended
        EXPECT_FALSE(image.VideoRunning());
        EXPECT_EQ(sim->mapped, 0);
        EXPECT_EQ(sim->openCount(), 0u);
    }
}

// A driver reports a broken queue with POLLERR, as it reports an unplug: the buffer call tells
// them apart, so the user is not told the camera was disconnected when it was not.
TEST_F(V4l2BackendTest, ABrokenQueueIsNotTakenForAnUnplug) {
    struct Case {
        const char* what;
        std::function<void(SimV4l2&)> fault;
        const char* says;
        const char* logged;
    } cases[] = {
        {"a broken queue", [](SimV4l2& s) { s.breakQueue(); },
         "stopped with an error (VIDIOC_DQBUF: Input/output error). Choose it again",
         "VIDIOC_DQBUF: Input/output error"},
        {"an unplug", [](SimV4l2& s) { s.unplug(UnplugStyle::PollHangsUp); }, "was disconnected",
         "poll: No such device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim = std::make_shared<SimV4l2>();
        backend = createV4l2Backend(sim);
        sim->nodes = {webcam("/dev/video0", "Cam")};
        auto device = openFirst();
        ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK);
        // Created after run has started, so it counts only what the fault logs: exactly one error
        // line each.
        test::LogCapture log;
        c.fault(*sim);
        ASSERT_TRUE(test::PollUntil([&] { return device->streamEnded(); }));
        EXPECT_NE(device->failureText().find(c.says), std::string::npos) << device->failureText();
        EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Capture), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.logged));
        device->stop();
    }
}

TEST_F(V4l2BackendTest, AmplifierControlsMapOntoV4l2Controls) {
    SimNode node = webcam("/dev/video0", "Cam");
    // The expectations below read control() arguments as id, minimum, maximum, step, default and
    // current value.
    node.controls[V4L2_CID_BRIGHTNESS] = control(V4L2_CID_BRIGHTNESS, 0, 255, 1, 128, 100);
    node.controls[V4L2_CID_WHITE_BALANCE_TEMPERATURE] =
        control(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 10, 4600, 4000);
    node.controls[V4L2_CID_AUTO_WHITE_BALANCE] =
        control(V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, 1, 1);
    sim->nodes = {node};
    auto device = openFirst();

    AmpRange range;
    int32_t value = 0, flags = 0;
    ASSERT_EQ(device->getAmp(AmpProperty::Brightness, range, value, flags), kS_OK);
    EXPECT_EQ(range.max, 255);
    EXPECT_EQ(range.defaultValue, 128);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(flags, kAmpFlagsManual);
    EXPECT_EQ(range.capsFlags, kAmpFlagsManual);

    ASSERT_EQ(device->getAmp(AmpProperty::WhiteBalance, range, value, flags), kS_OK);
    EXPECT_EQ(flags, kAmpFlagsAuto);
    // The auto white balance control is what adds the auto flag: the property is reported as auto
    // now and able to be either.
    EXPECT_EQ(range.capsFlags, kAmpFlagsAuto | kAmpFlagsManual);
    ASSERT_EQ(device->setAmp(AmpProperty::WhiteBalance, 5000, kAmpFlagsManual), kS_OK);
    ASSERT_EQ(device->getAmp(AmpProperty::WhiteBalance, range, value, flags), kS_OK);
    EXPECT_EQ(value, 5000);
    // Setting a manual value turns auto off, so the value and the flags both read back as manual.
    EXPECT_EQ(flags, kAmpFlagsManual);

    // 999 is above the brightness maximum of 255 and is refused with ERANGE.
    EXPECT_EQ(device->setAmp(AmpProperty::Brightness, 999, kAmpFlagsManual),
              hresultFromErrno(ERANGE));
    // Gain has no control on this node, and ColorEnable is not mapped, so both give a failing
    // result.
    EXPECT_LT(device->getAmp(AmpProperty::Gain, range, value, flags), 0);
    EXPECT_LT(device->getAmp(AmpProperty::ColorEnable, range, value, flags), 0);

    sim->nodes[0].controls.clear();
    auto bare = openFirst();
    // With no controls at all, brightness gives kS_FALSE rather than a failure.
    EXPECT_EQ(bare->getAmp(AmpProperty::Brightness, range, value, flags), kS_FALSE);
}

// ---- frame rate ----------------------------------------------------------------------------

std::string rateText(const v4l2_fract& f) {
    return std::to_string(f.numerator) + "/" + std::to_string(f.denominator);
}

TEST_F(V4l2BackendTest, AsksForTheFastestListedIntervalAndKeepsWhatTheDeviceReports) {
    const SizeKey vga{V4L2_PIX_FMT_YUYV, 640, 480};
    struct Case {
        const char* what;
        std::function<void(SimNode&)> setup;
        const char* requested; // "" when S_PARM must not be called
        double rate;
        bool warned;
    } cases[] = {
        {"fastest of a discrete list",
         [&](SimNode& n) {
             // The fastest interval is the shortest: of 1/15, 1/30 and 1/5 that is 1/30.
             n.intervals[vga] = {{1, 15}, {1, 30}, {1, 5}};
         },
         "1/30", 30, false},
        {"the device reports another rate back",
         [&](SimNode& n) {
             n.intervals[vga] = {{1, 60}, {1, 30}};
             // The device answers the request for 1/60 with 1/50, and frameRate reports the 50 the
             // device gives.
             n.parmChooses = v4l2_fract{1, 50};
         },
         "1/60", 50, false},
        {"a stepwise range: its shortest end",
         [&](SimNode& n) {
             // For a stepwise range, the request uses its shortest interval, 1/60.
             n.intervalRange = v4l2_frmival_stepwise{{1, 60}, {1, 1}, {1, 60}};
         },
         "1/60", 60, false},
        {"nothing listed: nothing asked", [&](SimNode&) {}, "", 15, false},
        {"no interval control",
         [&](SimNode& n) {
             n.intervals[vga] = {{1, 30}};
             n.timePerFrameCap = false;
         },
         "", 15, false},
        {"already the fastest",
         [&](SimNode& n) {
             // Neither listed interval beats the current rate of 15, so no request is sent.
             n.intervals[vga] = {{1, 15}, {1, 10}};
         },
         "", 15, false},
        {"refused: the stream runs at the device's rate",
         [&](SimNode& n) {
             n.intervals[vga] = {{1, 30}};
             // A refused request leaves the stream at the device's rate of 15 and logs one warning
             // naming the camera, its node and the call.
             n.refuseParm = EINVAL;
         },
         "1/30", 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        SimNode node = webcam("/dev/video0", "Cam");
        c.setup(node);
        sim->nodes = {node};
        auto device = openFirst();
        ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK) << device->lastError();
        device->stop();
        const auto& requests = sim->nodes[0].parmRequests;
        // An empty requested string means no S_PARM request may have been made.
        if (*c.requested) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(rateText(requests[0]), c.requested);
        } else {
            EXPECT_TRUE(requests.empty());
        }
        EXPECT_DOUBLE_EQ(device->frameRate(), c.rate);
        EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning,
                                     "Camera \"Cam\" at /dev/video0: VIDIOC_S_PARM: Invalid"));
        }
    }
}

// The second run, now in MJPG 1920x1080, asks again and picks 1/60 from that format's own list,
// overriding the slow default.
TEST_F(V4l2BackendTest, TheIntervalFollowsTheFormatAndIsAskedAgainAfterAChange) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.intervals[{V4L2_PIX_FMT_YUYV, 640, 480}] = {{1, 30}};
    node.intervals[{V4L2_PIX_FMT_MJPEG, 1920, 1080}] = {{1, 25}, {1, 60}};
    sim->nodes = {node};
    auto device = openFirst();
    ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK);
    device->stop();
    ASSERT_EQ(device->setFormat(2), kS_OK); // MJPG 1920x1080
    sim->nodes[0].timePerFrame = {1, 5};    // drivers fall back to a slow default on a change
    ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK);
    device->stop();
    const auto& requests = sim->nodes[0].parmRequests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(rateText(requests[0]), "1/30");
    EXPECT_EQ(rateText(requests[1]), "1/60");
    EXPECT_DOUBLE_EQ(device->frameRate(), 60);
}

// ---- failures in plain words ----------------------------------------------------------------

TEST_F(V4l2BackendTest, FailuresReachTheWindowInPlainWordsAndAreLoggedOnce) {
    struct Case {
        const char* what;
        std::function<void(SimNode&)> setup;
        std::vector<const char*> says; // parts of LastFailureText
        LogLevel level;
        const char* logged; // part of the one line logged
    } cases[] = {
        {"busy",
         [](SimNode& n) { n.busy = true; },
         {"\"Cam\" (/dev/video0)", "in use by another program"},
         LogLevel::Error,
         "Camera \"Cam\" at /dev/video0, 640*480 (YUY2): VIDIOC_REQBUFS: Device or resource busy"},
        {"too little USB bandwidth",
         [](SimNode& n) { n.streamonError = [](const SimNode&) { return ENOSPC; }; },
         {"too little bandwidth", "\"Cam\" (/dev/video0) at 640*480 (YUY2)", "MJPG", "smaller size",
          "another USB port"},
         LogLevel::Error,
         "Camera \"Cam\" at /dev/video0, 640*480 (YUY2): VIDIOC_STREAMON: No space left on device"},
        // The start searches the devices again: a node the user may no longer open is left
        // out of that search, which says why.
        {"permission lost after the search",
         [](SimNode& n) { n.openFails = true; },
         {"may not open the camera /dev/video0", "permission denied", "\"video\""},
         LogLevel::Warning,
         "/dev/video0 left out of the camera list: open: Permission denied"},
        {"gone after the search",
         [](SimNode& n) {
             n.openFails = true;
             n.openErrno = ENODEV;
         },
         {"The camera \"Cam\" was not found."},
         LogLevel::Warning,
         "no camera named \"Cam\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->nodes = {webcam("/dev/video0", "Cam")};
        FrameSourceHooks hooks;
        TVideoImage image(backend, hooks);
        std::vector<std::string> names;
        // The list is read before the fault is applied, so VideoStart's own new search is the
        // first thing to meet it.
        image.GetListOfDevices(names);
        ASSERT_EQ(names.size(), 1u);
        c.setup(sim->nodes[0]);
        test::LogCapture log;
        EXPECT_EQ(image.VideoStart("Cam"), 1);
        EXPECT_FALSE(image.VideoRunning());
        for (const char* part : c.says) {
            EXPECT_NE(image.LastFailureText().find(part), std::string::npos)
                << part << " in: " << image.LastFailureText();
        }
        // Each failure is logged exactly once, at either level, and leaves no open node or
        // mapping.
        EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Capture) +
                      log.Count(LogLevel::Warning, LogArea::Capture),
                  1);
        EXPECT_TRUE(log.Contains(c.level, c.logged));
        EXPECT_EQ(sim->openCount(), 0u);
        EXPECT_EQ(sim->mapped, 0);
    }
    // A later successful start clears the text.
    sim->nodes = {webcam("/dev/video0", "Cam")};
    FrameSourceHooks hooks;
    TVideoImage image(backend, hooks);
    sim->nodes[0].busy = true;
    EXPECT_EQ(image.VideoStart("Cam"), 1);
    EXPECT_FALSE(image.LastFailureText().empty());
    sim->nodes[0].busy = false;
    // A successful start clears the failure text left by the busy start just before it.
    EXPECT_EQ(image.VideoStart("Cam"), 0);
    EXPECT_EQ(image.LastFailureText(), "");
}

TEST_F(V4l2BackendTest, ACameraTheUserMayNotOpenIsNamedWhenTheSearchLeavesItOut) {
    SimNode locked = webcam("/dev/video0", "Cam");
    locked.openFails = true;
    SimNode gone = webcam("/dev/video1", "Gone");
    gone.openFails = true;
    gone.openErrno = ENOENT; // vanished between listing and opening: not worth a word
    sim->nodes = {locked, gone};
    test::LogCapture log;
    std::vector<std::string> names;
    std::string problem;
    // The locked node is reported in problem and logged once; the ENOENT node is left out without
    // a word.
    TVideoImage::GetListOfDevices(backend, names, problem);
    EXPECT_TRUE(names.empty());
    EXPECT_NE(problem.find("may not open the camera /dev/video0: permission denied"),
              std::string::npos)
        << problem;
    EXPECT_NE(problem.find("group \"video\""), std::string::npos) << problem;
    EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "/dev/video0 left out of the camera list: open: "
                                                "Permission denied"));

    sim->nodes = {webcam("/dev/video0", "Cam")};
    // A clean search resets problem to an empty string, so an old text does not stay.
    TVideoImage::GetListOfDevices(backend, names, problem);
    EXPECT_EQ(names, std::vector<std::string>{"Cam"});
    EXPECT_EQ(problem, "");
}

TEST_F(V4l2BackendTest, AStartWithoutBandwidthTriesFormatsThatNeedLess) {
    // The port has bandwidth for MJPG and for 320x240 uncompressed only.
    const auto port = [](const SimNode& n) {
        // Streaming succeeds for MJPG or for an area of at most 320*240 = 76800 pixels; anything
        // larger fails with ENOSPC.
        return n.pixelFormat == V4L2_PIX_FMT_MJPEG || n.width * n.height <= 320 * 240 ? 0 : ENOSPC;
    };
    struct Case {
        const char* what;
        std::vector<SimFormat> formats;
        int32_t result;
        const char* streams;
    } cases[] = {
        {"MJPG of the same size",
         {{V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}}, false, {}},
          {V4L2_PIX_FMT_MJPEG, {{640, 480}}, false, {}}},
         0,
         "MJPG 640x480"},
        {"no MJPG: the smallest size",
         {{V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}, {1280, 720}}, false, {}}},
         0,
         "YUY2 320x240"},
        {"nothing needs less", {{V4L2_PIX_FMT_YUYV, {{640, 480}}, false, {}}}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNode node = webcam("/dev/video0", "Cam");
        node.formats = c.formats;
        node.streamonError = port;
        sim->nodes = {node};
        FrameSourceHooks hooks;
        TVideoImage image(backend, hooks);
        test::LogCapture log;
        // A start of 640x480 YUY2 needs too much, so the start first tries MJPG of the same size,
        // then the smallest size, and fails with 1 when nothing needs less.
        ASSERT_EQ(image.VideoStart("Cam"), c.result);
        if (c.result == 0) {
            EXPECT_EQ(fourCCText(image.VideoFourCC()) + " " + std::to_string(image.VideoWidth()) +
                          "x" + std::to_string(image.VideoHeight()),
                      c.streams);
            EXPECT_EQ(image.LastFailureText(), "");
            // A start that fell back still logs a warning naming the format it could not start.
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "too little USB bandwidth for 640*480 "
                                                        "(YUY2); started at"));
        } else {
            EXPECT_NE(image.LastFailureText().find("too little bandwidth for the camera \"Cam\" "
                                                   "(/dev/video0) at 640*480 (YUY2)"),
                      std::string::npos)
                << image.LastFailureText();
        }
    }
}

// ---- cameras of one model --------------------------------------------------------------------

TEST_F(V4l2BackendTest, CamerasOfOneModelAreToldApartByTheirPort) {
    SimNode a = webcam("/dev/video0", "HD Webcam");
    a.busInfo = "usb-0000:00:14.0-1";
    SimNode other = webcam("/dev/video2", "Other Cam");
    other.busInfo = "usb-0000:00:14.0-3";
    SimNode b = webcam("/dev/video4", "HD Webcam");
    b.busInfo = "usb-0000:00:14.0-2";
    SimNode c = webcam("/dev/video6", "Twin");
    c.busInfo = "platform:twin";
    SimNode d = webcam("/dev/video7", "Twin");
    d.busInfo = "platform:twin";
    sim->nodes = {a, other, b, c, d};
    std::vector<std::string> names;
    TVideoImage::GetListOfDevices(backend, names);
    // Names shared by several cameras get the bus info appended, and when the bus info is shared
    // too, the node path as well; a unique name stays bare.
    EXPECT_EQ(names, (std::vector<std::string>{"HD Webcam (usb-0000:00:14.0-1)", "Other Cam",
                                               "HD Webcam (usb-0000:00:14.0-2)",
                                               "Twin (platform:twin, /dev/video6)",
                                               "Twin (platform:twin, /dev/video7)"}));

    // Each name opens its own camera.
    FrameSourceHooks hooks;
    TVideoImage image(backend, hooks);
    ASSERT_EQ(image.VideoStart("HD Webcam (usb-0000:00:14.0-2)"), 0);
    EXPECT_EQ(sim->opened.back(), "/dev/video4");
    // A lowercase name still opens /dev/video0, so the name match ignores case.
    ASSERT_EQ(image.VideoStart("hd webcam (usb-0000:00:14.0-1)"), 0);
    EXPECT_EQ(sim->opened.back(), "/dev/video0");
    ASSERT_EQ(image.VideoStart("Twin (platform:twin, /dev/video7)"), 0);
    EXPECT_EQ(sim->opened.back(), "/dev/video7");
}

// ---- a start format that cannot be shown -----------------------------------------------------

TEST_F(V4l2BackendTest, ACameraLeftInAFormatThatCannotBeShownIsSwitchedBeforeStreaming) {
    const uint32_t h264 = V4L2_PIX_FMT_H264;
    struct Case {
        const char* what;
        uint32_t leftIn;
        uint32_t width, height;
        std::vector<SimFormat> formats;
        const char* streams; // fourCC and size the stream starts with
    } cases[] = {
        {"H264 1080p: MJPG of the same size",
         h264,
         1920,
         1080,
         {{h264, {{1920, 1080}}, false, {}},
          {V4L2_PIX_FMT_YUYV, {{640, 480}, {1920, 1080}}, false, {}},
          {V4L2_PIX_FMT_MJPEG, {{1920, 1080}}, false, {}}},
         "MJPG 1920x1080"},
        {"NV12: YUY2 of the same size",
         V4L2_PIX_FMT_NV12,
         640,
         480,
         {{V4L2_PIX_FMT_NV12, {{640, 480}}, false, {}},
          {V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}}, false, {}}},
         "YUY2 640x480"},
        {"GREY: the largest size that is not larger",
         V4L2_PIX_FMT_GREY,
         800,
         600,
         {{V4L2_PIX_FMT_GREY, {{800, 600}}, false, {}},
          {V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}, {1280, 720}}, false, {}}},
         "YUY2 640x480"},
        {"only larger sizes: the smallest",
         V4L2_PIX_FMT_GREY,
         320,
         240,
         {{V4L2_PIX_FMT_YUYV, {{1280, 720}, {640, 480}}, false, {}}},
         "YUY2 640x480"},
        {"only I420 besides: I420",
         h264,
         640,
         480,
         {{h264, {{640, 480}}, false, {}}, {V4L2_PIX_FMT_YUV420, {{640, 480}}, false, {}}},
         "I420 640x480"},
        {"a showable format is kept",
         V4L2_PIX_FMT_YUYV,
         640,
         480,
         {{V4L2_PIX_FMT_MJPEG, {{640, 480}}, false, {}},
          {V4L2_PIX_FMT_YUYV, {{640, 480}}, false, {}}},
         "YUY2 640x480"},
        {"nothing showable: left as it is",
         h264,
         640,
         480,
         {{h264, {{640, 480}}, false, {}}},
         "H264 640x480"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNode node = webcam("/dev/video0", "Cam");
        // The node starts in c.leftIn at c.width by c.height; the start switches it to a format
        // that can be shown, preferring the same size, then the largest size not larger, then the
        // smallest size.
        node.pixelFormat = c.leftIn;
        node.width = c.width;
        node.height = c.height;
        node.formats = c.formats;
        sim->nodes = {node};
        FrameSourceHooks hooks;
        TVideoImage image(backend, hooks);
        // Even with nothing showable the start succeeds and keeps the H264 format.
        ASSERT_EQ(image.VideoStart("Cam"), 0);
        EXPECT_EQ(fourCCText(image.VideoFourCC()) + " " + std::to_string(image.VideoWidth()) + "x" +
                      std::to_string(image.VideoHeight()),
                  c.streams);
    }
}

} // namespace
} // namespace pixmora
