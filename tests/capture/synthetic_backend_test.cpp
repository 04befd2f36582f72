// The synthetic camera: its default device, real frames in every format, scripted scenes, sample
// sizes and replayed footage (including footage made by FFmpeg when it is installed).
#include "capture/backends/synthetic/replay_file.h"
#include "capture/backends/synthetic/synthetic_backend.h"
#include "capture/backends/synthetic/test_pattern.h"
#include "capture/convert/pixel_convert.h"
#include "tests/support/jpeg_encode.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <tuple>

namespace pixmora {
namespace {

using Frames = std::vector<std::vector<uint8_t>>;

// Runs the device until `count` samples arrived or its stream ended by itself, and returns copies
// of the samples. The timeout only stops a broken test: it is far longer than any run needs.
Frames collect(CaptureDevice& device, size_t count) {
    // Guards frames, which the sample callback fills while this thread polls its size.
    std::mutex mutex;
    Frames frames;
    const HResult hr = device.run([&](const uint8_t* data, int32_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        // Samples beyond count are dropped, since the stream keeps delivering until stop.
        if (frames.size() < count) {
            frames.emplace_back(data, data + size);
        }
    });
    EXPECT_EQ(hr, kS_OK) << device.lastError();
    // Returns once enough samples arrived or the device reports its stream ended, as the Unplug
    // scene does. Callers check the frame count themselves.
    EXPECT_TRUE(test::PollUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size() >= count || device.streamEnded();
    }));
    // The device is left stopped, so the caller's next setFormat or run finds it idle.
    device.stop();
    return frames;
}

// Uses EXPECT rather than ASSERT because it returns a value. On failure it records the error and
// still returns, possibly with a null device.
std::unique_ptr<CaptureDevice> open(CaptureBackend& backend, int position = 0) {
    std::vector<std::string> names;
    EXPECT_EQ(backend.enumerateDevices(names), kS_OK);
    std::unique_ptr<CaptureDevice> device;
    EXPECT_EQ(backend.openDevice(position, device), kS_OK);
    return device;
}

// Returns the index of the capability with exactly this code and size, or -1 when none matches.
// The index is what setFormat takes.
int findFormat(CaptureDevice& device, uint32_t fourCC, int w, int h) {
    int count = 0;
    device.capabilityCount(count);
    for (int i = 0; i < count; ++i) {
        CaptureCapability cap;
        device.capability(i, cap);
        if (cap.fourCC == fourCC && cap.width == w && cap.height == h) {
            return i;
        }
    }
    return -1;
}

SyntheticConfig oneDevice(SyntheticDeviceSetup setup) {
    SyntheticConfig config;
    config.devices.push_back(std::move(setup));
    return config;
}

// At 200 frames per second, samples arrive about 5 ms apart, so tests that wait for a few frames
// finish quickly.
SyntheticDeviceSetup fastDevice() {
    SyntheticDeviceSetup setup = defaultSyntheticDevice();
    setup.framesPerSecond = 200.0;
    return setup;
}

// The process id in the name keeps test processes running at the same time from writing one file.
std::filesystem::path tempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("pixmora_synth_" + std::to_string(::getpid()) + "_" + name);
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Three codes at three sizes make the nine capabilities. The format selected at open is YUY2 at
// 640 wide.
TEST(SyntheticBackendTest, DefaultCameraOffersThreeFormatsAtThreeSizes) {
    auto backend = createSyntheticBackend(oneDevice(defaultSyntheticDevice()));
    std::vector<std::string> names;
    backend->enumerateDevices(names);
    EXPECT_EQ(names, std::vector<std::string>{"Pixmora Test Camera"});
    auto device = open(*backend);
    int count = 0;
    device->capabilityCount(count);
    EXPECT_EQ(count, 9);
    for (uint32_t code : {kFourCCYUY2, kFourCCMJPG, kFourCCI420}) {
        for (auto [w, h] : {std::pair{640, 480}, {1280, 720}, {1920, 1080}}) {
            EXPECT_GE(findFormat(*device, code, w, h), 0) << fourCCText(code) << " " << w;
        }
    }
    CaptureFormat current;
    EXPECT_EQ(device->currentFormat(current), kS_OK);
    EXPECT_EQ(current.fourCC, kFourCCYUY2);
    EXPECT_EQ(current.width, 640);
}

// Each format is checked by what its bytes must be. YUY2 holds 2 bytes per pixel (640×480×2 =
// 614400) and I420 one and a half (1280×720×3/2 = 1382400). An MJPG sample must decode fully with
// libjpeg-turbo to 1920×1080.
TEST(SyntheticBackendTest, DeliversRealFramesInEveryFormat) {
    auto backend = createSyntheticBackend(oneDevice(fastDevice()));
    auto device = open(*backend);

    ASSERT_EQ(device->setFormat(findFormat(*device, kFourCCYUY2, 640, 480)), kS_OK);
    Frames frames = collect(*device, 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), 640u * 480 * 2);
    // Two frames delivered one after the other must differ in the default scene.
    EXPECT_NE(frames[0], frames[1]) << "the picture moves";

    ASSERT_EQ(device->setFormat(findFormat(*device, kFourCCI420, 1280, 720)), kS_OK);
    frames = collect(*device, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 1280u * 720 * 3 / 2);

    ASSERT_EQ(device->setFormat(findFormat(*device, kFourCCMJPG, 1920, 1080)), kS_OK);
    frames = collect(*device, 1);
    ASSERT_EQ(frames.size(), 1u);
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    // The header gives width and height without decoding; the full decode below then shows the
    // sample is a complete JPEG.
    ASSERT_EQ(tjDecompressHeader3(tj, frames[0].data(), frames[0].size(), &w, &h, &sub, &space), 0);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    EXPECT_EQ(
        tjDecompress2(tj, frames[0].data(), frames[0].size(), rgb.data(), w, 0, h, TJPF_BGR, 0), 0)
        << tjGetErrorStr2(tj);
    tjDestroy(tj);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
}

// The test camera's MJPG frames show the same picture as its YUY2 frames: black as 0 and white
// as 255, not the washed-out 16 and 235 of video-range values stored in a JPEG.
TEST(SyntheticBackendTest, MotionJpegFramesCarryTheFullRange) {
    constexpr int kW = 320;
    constexpr int kH = 240;
    // Renders frame 7 of the pattern in the given code and unpacks it to 24-bit pixels with the
    // same converter. Any difference between the two pictures therefore comes from the encoding.
    const auto picture = [&](uint32_t code) {
        TestPattern pattern;
        std::string error;
        const uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_TRUE(pattern.setFormat(code, kW, kH, error)) << error;
        EXPECT_TRUE(pattern.render(7, data, size, error)) << error;
        PixelConverter converter;
        Bitmap24 bmp(kW, kH);
        EXPECT_EQ(converter.UnpackFrame(data, size, kW, kH, code, bmp), UnpackOutcome::Converted)
            << converter.lastError();
        return bmp;
    };
    const Bitmap24 yuy2 = picture(kFourCCYUY2);
    const Bitmap24 mjpg = picture(kFourCCMJPG);
    // The frame counter's white background, at the top-left corner.
    EXPECT_EQ(yuy2.row(1)[0], 255);
    // A few levels of JPEG loss are allowed below full white.
    EXPECT_GE(mjpg.row(1)[0], 252);
    int64_t sum = 0;
    int lo = 255;
    int hi = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW * 3; ++x) {
            // Adds the absolute difference of every byte. Over 320×240×3 = 230400 bytes, the mean
            // must stay under 3.
            sum += std::abs(int{yuy2.row(y)[x]} - int{mjpg.row(y)[x]});
            lo = std::min<int>(lo, mjpg.row(y)[x]);
            hi = std::max<int>(hi, mjpg.row(y)[x]);
        }
    }
    EXPECT_LE(lo, 3);   // the digits' ink and the black bar
    EXPECT_GE(hi, 252); // the box and the counter's background
    EXPECT_LT(static_cast<double>(sum) / (kW * kH * 3), 3.0) << "mean difference per byte";
}

TEST(SyntheticBackendTest, StillSceneRepeatsOnePicture) {
    SyntheticDeviceSetup setup = fastDevice();
    setup.scene = SyntheticScene::Still;
    auto backend = createSyntheticBackend(oneDevice(setup));
    auto device = open(*backend);
    // With the Still scene, frames 0 and 2 must match byte for byte, which the moving default
    // picture would not.
    const Frames frames = collect(*device, 3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], frames[2]);
}

// The stated sampleSize wins over the size the format implies (1920×1080×2 = 4147200). Padding to
// 1088 rows gives 4177920 bytes, and sizes below a full picture, down to 7 bytes, are delivered as
// stated.
TEST(SyntheticBackendTest, DeliversTheStatedSampleSize) {
    struct Case {
        const char* what;
        uint32_t sampleSize;
    } cases[] = {
        {"padded rows, 1088 instead of 1080", 1920u * 1088 * 2},
        {"a byte short", 1920u * 1080 * 2 - 1},
        {"tiny", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticDeviceSetup setup = fastDevice();
        CaptureCapability cap{kFourCCYUY2, 1920, 1080, c.sampleSize, false};
        setup.formats = {cap};
        auto backend = createSyntheticBackend(oneDevice(setup));
        auto device = open(*backend);
        const Frames frames = collect(*device, 1);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].size(), c.sampleSize);
    }
}

// ---- the test camera's own controls, frame intervals and identity ---------------------------

ControlInfo controlOf(CaptureDevice& device, uint32_t id) {
    std::vector<ControlInfo> list;
    EXPECT_EQ(device.controls(list), kS_OK);
    for (const ControlInfo& c : list) {
        if (c.id == id) {
            return c;
        }
    }
    ADD_FAILURE() << "no control " << id;
    return {};
}

// Nine controls cover integer, boolean, menu, integer-menu and button types, two classes, and the
// inactive and read-only flags. items counts the menu entries and is zero for the other types.
TEST(SyntheticBackendTest, TheTestCameraOffersControlsOfEveryType) {
    auto backend = createSyntheticBackend(oneDevice(defaultSyntheticDevice()));
    auto device = open(*backend);
    std::vector<ControlInfo> list;
    ASSERT_EQ(device->controls(list), kS_OK);
    struct Expected {
        uint32_t id;
        const char* key;
        ControlType type;
        const char* className;
        size_t items;
        bool inactive, readOnly;
    } expected[] = {
        {kSyntheticAmpControlBase + static_cast<uint32_t>(AmpProperty::Brightness), "brightness",
         ControlType::Integer, "User Controls", 0, false, false},
        {kSyntheticWhiteBalanceAutomatic, "white_balance_automatic", ControlType::Boolean,
         "User Controls", 0, false, false},
        {kSyntheticWhiteBalanceTemperature, "white_balance_temperature", ControlType::Integer,
         "User Controls", 0, true, false},
        {kSyntheticPowerLineFrequency, "power_line_frequency", ControlType::Menu, "User Controls",
         3, false, false},
        {kSyntheticAutoExposure, "auto_exposure", ControlType::Menu, "Camera Controls", 2, false,
         false},
        {kSyntheticExposureTime, "exposure_time_absolute", ControlType::Integer, "Camera Controls",
         0, true, false},
        {kSyntheticMotionSpeed, "motion_speed", ControlType::IntegerMenu, "Camera Controls", 3,
         false, false},
        {kSyntheticRefocus, "refocus", ControlType::Button, "Camera Controls", 0, false, false},
        {kSyntheticSensorTemperature, "sensor_temperature", ControlType::Integer, "Camera Controls",
         0, false, true},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const ControlInfo c = controlOf(*device, e.id);
        EXPECT_EQ(c.key, e.key);
        EXPECT_EQ(c.type, e.type);
        EXPECT_EQ(c.className, e.className);
        EXPECT_EQ(c.items.size(), e.items);
        EXPECT_EQ(c.inactive, e.inactive);
        EXPECT_EQ(c.readOnly, e.readOnly);
        // Each checked control starts at its default on a fresh backend.
        EXPECT_EQ(c.value, c.defaultValue);
    }
    // Menu items carry names; integer-menu items carry numbers.
    EXPECT_EQ(controlOf(*device, kSyntheticPowerLineFrequency).items[1].name, "50 Hz");
    EXPECT_EQ(controlOf(*device, kSyntheticMotionSpeed).items[2].number, 4);
    EXPECT_EQ(device->controlEventHandle(), -1);
}

// While auto exposure is at its default of 0, the exposure time is inactive. A write to it is
// refused with EACCES and a text naming the governing control. Switching to manual reports the
// exposure time as changed, and readControlEvents hands each change out once.
TEST(SyntheticBackendTest, AutoExposureGovernsTheExposureTimeAndReportsTheChange) {
    auto backend = createSyntheticBackend(oneDevice(defaultSyntheticDevice()));
    auto device = open(*backend);
    std::string refusal;
    EXPECT_EQ(device->setControl(kSyntheticExposureTime, 300, refusal), hresultFromErrno(EACCES));
    EXPECT_EQ(refusal,
              "This setting cannot be changed now: another setting governs it (Auto Exposure).");
    std::vector<uint32_t> changed;
    ASSERT_EQ(device->setControl(kSyntheticAutoExposure, 1, refusal), kS_OK); // manual
    ASSERT_EQ(device->readControlEvents(changed), kS_OK);
    EXPECT_EQ(changed, std::vector<uint32_t>{kSyntheticExposureTime});
    EXPECT_FALSE(controlOf(*device, kSyntheticExposureTime).inactive);
    ASSERT_EQ(device->setControl(kSyntheticExposureTime, 300, refusal), kS_OK) << refusal;
    EXPECT_EQ(controlOf(*device, kSyntheticExposureTime).value, 300);
    ASSERT_EQ(device->readControlEvents(changed), kS_OK);
    EXPECT_TRUE(changed.empty()) << "taken once";

    struct Case {
        uint32_t id;
        int64_t value;
        HResult result;
        const char* refusal;
    } cases[] = {
        {kSyntheticExposureTime, 9999, hresultFromErrno(ERANGE),
         "The camera refused this value: it is outside the range it accepts."},
        {kSyntheticPowerLineFrequency, 3, hresultFromErrno(ERANGE),
         "The camera refused this value: it is outside the range it accepts."},
        {kSyntheticSensorTemperature, 20, hresultFromErrno(EACCES),
         "This setting cannot be changed: the camera only reports it."},
        {kSyntheticRefocus, 1, kS_OK, ""},
        {0x999, 1, hresultFromErrno(EINVAL), "The camera has no such setting."},
    };
    // refusal is rewritten on every call and cleared to empty on success, as the Refocus case
    // shows. The power-line menu has three items, so 3 is out of range while 2 is accepted further
    // down.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(device->setControl(c.id, c.value, refusal), c.result);
        EXPECT_EQ(refusal, c.refusal);
    }

    // A reset puts auto exposure back first, and the exposure time it then governs stays.
    ASSERT_EQ(device->setControl(kSyntheticPowerLineFrequency, 2, refusal), kS_OK);
    ASSERT_EQ(device->resetControls(), kS_OK);
    EXPECT_EQ(controlOf(*device, kSyntheticAutoExposure).value, 0);
    EXPECT_TRUE(controlOf(*device, kSyntheticExposureTime).inactive);
    EXPECT_EQ(controlOf(*device, kSyntheticExposureTime).value, 300);
    EXPECT_EQ(controlOf(*device, kSyntheticPowerLineFrequency).value, 1);

    // The camera keeps its controls between openings, as a real one does.
    device.reset();
    auto again = open(*backend);
    EXPECT_EQ(controlOf(*again, kSyntheticExposureTime).value, 300);
}

// Brightness is written on the owning thread while the streaming thread draws pictures.
TEST(SyntheticBackendTest, BrightnessShiftsThePictureAndTheAmplifierSeesTheSameValue) {
    // With the Still scene every picture is the same until brightness changes it, so the first
    // picture's sum serves as the baseline.
    SyntheticDeviceSetup setup = fastDevice();
    setup.scene = SyntheticScene::Still;
    auto backend = createSyntheticBackend(oneDevice(setup));
    auto device = open(*backend);
    std::mutex mutex;
    std::vector<uint64_t> lumaSums; // of every picture, in order
    ASSERT_EQ(device->run([&](const uint8_t* data, int32_t size) {
        uint64_t sum = 0;
        // The even bytes of a YUY2 sample are luma, so summing every second byte measures
        // brightness.
        for (int32_t i = 0; i < size; i += 2) {
            sum += data[i];
        }
        std::lock_guard<std::mutex> lock(mutex);
        lumaSums.push_back(sum);
    }),
              kS_OK);
    // Copies the sums under the lock, because the callback keeps appending.
    const auto pictures = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return lumaSums;
    };
    ASSERT_TRUE(test::PollUntil([&] { return !pictures().empty(); }));
    const uint64_t before = pictures().front();
    std::string refusal;
    const uint32_t brightness =
        kSyntheticAmpControlBase + static_cast<uint32_t>(AmpProperty::Brightness);
    ASSERT_EQ(device->setControl(brightness, 40, refusal), kS_OK);
    // Waits until the latest picture is brighter than the first, which shows the streaming thread
    // picked up the new value.
    EXPECT_TRUE(test::PollUntil([&] { return pictures().back() > before; }));
    device->stop();
    AmpRange range;
    int32_t value = 0, flags = 0;
    // The amplifier calls and the control list share one value. The 40 set as a control reads back
    // through getAmp, and the -10 set through setAmp shows in the control list.
    ASSERT_EQ(device->getAmp(AmpProperty::Brightness, range, value, flags), kS_OK);
    EXPECT_EQ(value, 40);
    ASSERT_EQ(device->setAmp(AmpProperty::Brightness, -10, kAmpFlagsManual), kS_OK);
    EXPECT_EQ(controlOf(*device, brightness).value, -10);
}

TEST(SyntheticBackendTest, FrameIntervalsAreOfferedChosenAndStreamedAt) {
    SyntheticConfig config;
    // Two devices, so identity index 1 exists; index 2 is past the end and gives an empty
    // identity.
    config.devices = {defaultSyntheticDevice(), defaultSyntheticDevice()};
    config.devices[1].name = "Second";
    auto backend = createSyntheticBackend(config);
    auto device = open(*backend);
    std::vector<FrameInterval> list;
    ASSERT_EQ(device->frameIntervals(0, list), kS_OK);
    EXPECT_EQ(list, (std::vector<FrameInterval>{{1, 30}, {1, 15}, {1, 5}}));
    EXPECT_DOUBLE_EQ(device->currentFrameInterval().framesPerSecond(), 30);
    // 1/5 is offered, so it is taken and the stream then runs at 5 frames per second. Changing the
    // interval while running fails.
    ASSERT_EQ(device->setFrameInterval({1, 5}), kS_OK);
    ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK);
    EXPECT_DOUBLE_EQ(device->frameRate(), 5);
    EXPECT_TRUE(failed(device->setFrameInterval({1, 30})));
    device->stop();
    ASSERT_EQ(device->setFrameInterval({1, 7}), kS_OK); // not offered: the camera's own rate
    EXPECT_DOUBLE_EQ(device->currentFrameInterval().framesPerSecond(), 30);

    EXPECT_EQ(device->identity(), "synthetic:test-camera-1");
    EXPECT_EQ(backend->deviceIdentity(1), "synthetic:test-camera-2");
    EXPECT_EQ(backend->deviceIdentity(2), "");
}

TEST(SyntheticBackendTest, UnplugSceneEndsTheStreamAndRemovesTheDevice) {
    SyntheticDeviceSetup setup = fastDevice();
    setup.scene = SyntheticScene::Unplug;
    // The first device stops after three frames and leaves the list. The second device shows that
    // only the unplugged one disappears.
    setup.unplugAfterFrames = 3;
    SyntheticConfig config = oneDevice(setup);
    config.devices.push_back(fastDevice());
    config.devices.back().name = "Second";
    auto backend = createSyntheticBackend(config);
    auto device = open(*backend);
    // The capture starts after the open, so only lines logged while streaming are counted.
    test::LogCapture log;
    std::atomic<int> frames{0};
    ASSERT_EQ(device->run([&](const uint8_t*, int32_t) { ++frames; }), kS_OK);
    ASSERT_TRUE(test::PollUntil([&] { return device->streamEnded(); }));
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(device->failureText(), "The camera \"Pixmora Test Camera\" was disconnected.");
    ASSERT_EQ(log.Lines().size(), 1u); // said once, by the device
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    EXPECT_EQ(log.Lines()[0].message,
              "Camera \"Pixmora Test Camera\" stopped sending pictures: the camera was unplugged");
    device->stop();
    // stop clears the ended flag. Afterwards run and currentFormat both return a negative result,
    // because the camera is gone from the backend.
    EXPECT_FALSE(device->streamEnded());
    std::vector<std::string> names;
    backend->enumerateDevices(names);
    EXPECT_EQ(names, std::vector<std::string>{"Second"});
    EXPECT_LT(device->run([](const uint8_t*, int32_t) {}), 0);
    CaptureFormat format;
    EXPECT_LT(device->currentFormat(format), 0);
}

TEST(SyntheticBackendTest, BusyDeviceRefusesToRun) {
    SyntheticDeviceSetup setup = fastDevice();
    // A busy device enumerates and opens normally; only run fails, with EBUSY and a message
    // mentioning busy.
    setup.busy = true;
    auto backend = createSyntheticBackend(oneDevice(setup));
    auto device = open(*backend);
    EXPECT_EQ(device->run([](const uint8_t*, int32_t) {}), hresultFromErrno(EBUSY));
    EXPECT_NE(device->lastError().find("busy"), std::string::npos);
}

TEST(SyntheticBackendTest, ReplaysRawFramesInOrderAndLoops) {
    constexpr int w = 64, h = 48;
    // Each frame is 64×48×2 = 6144 bytes. Three frames are filled with 10, 20 and 30, followed by
    // 100 bytes that make no whole frame.
    constexpr size_t frameSize = w * h * 2;
    std::vector<uint8_t> bytes;
    for (uint8_t k : {10, 20, 30}) {
        bytes.insert(bytes.end(), frameSize, k);
    }
    bytes.insert(bytes.end(), 100, 99); // a trailing partial frame is dropped
    ReplayFormat format;
    std::string error;
    ASSERT_TRUE(parseReplayFormat("YUY2:64x48", format, error)) << error;
    auto clip = std::make_shared<ReplayClip>();
    ASSERT_TRUE(makeReplayClip(bytes, format, *clip, error)) << error;
    EXPECT_EQ(clip->frames.size(), 3u);

    SyntheticDeviceSetup setup = fastDevice();
    setup.formats = {clip->format};
    setup.replay = clip;
    auto backend = createSyntheticBackend(oneDevice(setup));
    auto device = open(*backend);
    // Four samples from a three-frame clip: the fourth wraps to the first, so its first byte is 10
    // again.
    const Frames frames = collect(*device, 4);
    ASSERT_EQ(frames.size(), 4u);
    const uint8_t expected[] = {10, 20, 30, 10};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].size(), frameSize);
        EXPECT_EQ(frames[i][0], expected[i]);
    }
}

// Makes a small real JPEG: a uniform picture of one grey value, encoded at 4:2:0 with quality 80.
std::vector<uint8_t> makeJpeg(int w, int h, uint8_t value) {
    const std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3, value);
    return test_support::EncodeBgrJpeg(pixels, w, h, TJSAMP_420, 80);
}

TEST(SyntheticBackendTest, MotionJpegFilesSplitIntoTheirImages) {
    std::vector<uint8_t> stream = makeJpeg(96, 64, 40);
    // first is both the length of the first image and the offset of the second. The split must
    // report both as (offset, length) pairs.
    const size_t first = stream.size();
    const std::vector<uint8_t> second = makeJpeg(96, 64, 200);
    stream.insert(stream.end(), second.begin(), second.end());

    std::vector<std::pair<size_t, size_t>> frames;
    std::string error;
    ASSERT_TRUE(splitMjpeg(stream.data(), stream.size(), frames, error)) << error;
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], std::make_pair(size_t{0}, first));
    EXPECT_EQ(frames[1], std::make_pair(first, second.size()));

    ReplayFormat format;
    ASSERT_TRUE(parseReplayFormat("MJPG", format, error));
    ReplayClip clip;
    ASSERT_TRUE(makeReplayClip(stream, format, clip, error)) << error;
    // MJPG was parsed without a size, so the width and height come from the first image's header.
    EXPECT_EQ(clip.format.width, 96); // taken from the first image
    EXPECT_EQ(clip.format.height, 64);

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } bad[] = {
        {"cut in the scan", std::vector<uint8_t>(stream.begin(), stream.begin() + first - 2),
         "truncated"},
        {"garbage between images",
         [&] {
             // A stray 0x42 right after the first image's end leaves no start marker where the
             // second image must begin.
             auto b = stream;
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(first), 0x42);
             return b;
         }(),
         "no JPEG start marker"},
        {"empty", {}, "no JPEG images"},
        {"bad length", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}, "bad segment length"},
    };
    // Each failure names its cause and leaves frames empty, although frames held two entries from
    // the good split above. Cutting two bytes removes the end-of-image marker. A segment length of
    // 1 is below 2, the smallest JPEG length, since the length counts its own two bytes.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(splitMjpeg(b.bytes.data(), b.bytes.size(), frames, error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
        EXPECT_TRUE(frames.empty());
    }
}

// Raw formats need CODE:WxH with positive sizes; 99999 is refused as too large. MJPG may omit the
// size, which leaves 0×0 to be filled from the footage. Unknown codes and empty text fail with a
// non-empty error.
TEST(SyntheticBackendTest, ParsesReplayFormats) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t fourCC;
        int w, h;
    } cases[] = {
        {"YUY2:640x480", true, kFourCCYUY2, 640, 480},
        {"I420:1280x720", true, kFourCCI420, 1280, 720},
        {"RGB:320x240", true, kFourCCRgb, 320, 240},
        {"MJPG", true, kFourCCMJPG, 0, 0},
        {"MJPG:640x480", true, kFourCCMJPG, 640, 480},
        {"YUY2", false, 0, 0, 0},
        {"YUY2:640", false, 0, 0, 0},
        {"YUY2:0x480", false, 0, 0, 0},
        {"YUY2:99999x480", false, 0, 0, 0},
        {"YUY2:-640x480", false, 0, 0, 0},
        {"YUV:640x480", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReplayFormat format;
        std::string error;
        EXPECT_EQ(parseReplayFormat(c.text, format, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(format.fourCC, c.fourCC);
            EXPECT_EQ(format.width, c.w);
            EXPECT_EQ(format.height, c.h);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// Sets an environment variable for a scope and removes it on exit. Only the name pointer is kept,
// so it must outlive the object; the tests pass string literals.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value)
        : m_name(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(m_name); }

private:
    const char* m_name;
};

TEST(SyntheticBackendTest, EnvironmentScriptsDevicesAndFootage) {
    {
        // Names are separated by ';'. The device named like the default test camera gets its nine
        // formats.
        ScopedEnv devices("PIXMORA_SYNTHETIC_DEVICES", "OBS Virtual Camera;Pixmora Test Camera");
        SyntheticConfig config;
        std::string error;
        ASSERT_TRUE(syntheticConfigFromEnvironment(config, error)) << error;
        ASSERT_EQ(config.devices.size(), 2u);
        EXPECT_EQ(config.devices[0].name, "OBS Virtual Camera");
        EXPECT_EQ(config.devices[1].formats.size(), 9u);
    }
    {
        ScopedEnv fps("PIXMORA_SYNTHETIC_FPS", "fast");
        SyntheticConfig config;
        std::string error;
        EXPECT_FALSE(syntheticConfigFromEnvironment(config, error));
        EXPECT_NE(error.find("PIXMORA_SYNTHETIC_FPS"), std::string::npos);
        // The program then sees no camera at all, and the log says why.
        test::LogCapture log;
        // names starts non-empty, so the check shows that enumeration clears it.
        std::vector<std::string> names{"x"};
        createSyntheticBackendFromEnvironment()->enumerateDevices(names);
        EXPECT_TRUE(names.empty());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        EXPECT_EQ(log.Lines()[0].message, "The synthetic camera offers no device: " + error);
    }
    {
        const auto path = tempFile("env.yuv");
        // 32×16×2 = 1024 bytes is one YUY2 frame, so the 2048-byte file holds two frames.
        writeFile(path, std::vector<uint8_t>(32 * 16 * 2 * 2, 77));
        ScopedEnv file("PIXMORA_SYNTHETIC_FILE", path.string());
        ScopedEnv format("PIXMORA_SYNTHETIC_FORMAT", "YUY2:32x16");
        SyntheticConfig config;
        std::string error;
        ASSERT_TRUE(syntheticConfigFromEnvironment(config, error)) << error;
        ASSERT_EQ(config.devices.size(), 1u);
        ASSERT_EQ(config.devices[0].formats.size(), 1u);
        EXPECT_EQ(config.devices[0].formats[0].width, 32);
        EXPECT_EQ(config.devices[0].replay->frames.size(), 2u);
        std::filesystem::remove(path);
    }
    // A bare "unplug" defaults to 90 frames. An empty, negative or misspelled count is refused.
    for (const auto& [text, ok, frames] :
         {std::tuple{"unplug:12", true, 12}, std::tuple{"unplug", true, 90},
          std::tuple{"unplug:", false, 0}, std::tuple{"unplugged", false, 0},
          std::tuple{"unplug:-3", false, 0}}) {
        SCOPED_TRACE(text);
        ScopedEnv scene("PIXMORA_SYNTHETIC_SCENE", text);
        SyntheticConfig config;
        std::string error;
        ASSERT_EQ(syntheticConfigFromEnvironment(config, error), ok) << error;
        if (ok) {
            EXPECT_EQ(config.devices[0].scene, SyntheticScene::Unplug);
            EXPECT_EQ(config.devices[0].unplugAfterFrames, frames);
        }
    }
    {
        // A camera named as busy fails to stream as one in use by another program does.
        ScopedEnv devices("PIXMORA_SYNTHETIC_DEVICES", "Cam A;Cam B");
        ScopedEnv busy("PIXMORA_SYNTHETIC_BUSY", "Cam B");
        auto backend = createSyntheticBackendFromEnvironment();
        std::vector<std::string> names;
        ASSERT_EQ(backend->enumerateDevices(names), kS_OK);
        ASSERT_EQ(names.size(), 2u);
        // Both devices open, and only the one named in PIXMORA_SYNTHETIC_BUSY fails to run. It
        // fails with EBUSY and a message about another program.
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(names[i]);
            std::unique_ptr<CaptureDevice> device;
            ASSERT_EQ(backend->openDevice(i, device), kS_OK);
            const HResult hr = device->run([](const uint8_t*, int32_t) {});
            EXPECT_EQ(hr, i == 0 ? kS_OK : hresultFromErrno(EBUSY));
            if (i == 1) {
                EXPECT_NE(device->failureText().find("in use by another program"),
                          std::string::npos);
            }
            device->stop();
        }
    }
    {
        ScopedEnv file("PIXMORA_SYNTHETIC_FILE", "/nonexistent/pixmora.mjpeg");
        SyntheticConfig config;
        std::string error;
        EXPECT_FALSE(syntheticConfigFromEnvironment(config, error));
        // The error names the call that failed to open the file.
        EXPECT_NE(error.find("fopen"), std::string::npos) << error;
    }
}

// Footage made by another tool: FFmpeg's test source as raw YUYV and as motion JPEG.
TEST(SyntheticBackendTest, ReplaysFootageMadeByFfmpeg) {
    // std::system returns non-zero when ffmpeg cannot run, so the test skips instead of failing.
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    struct Case {
        const char* name;
        const char* ffmpegOutput;
        const char* format;
        size_t frameSize; // 0: compressed
    } cases[] = {
        {"testsrc.yuv", "-pix_fmt yuyv422 -f rawvideo", "YUY2:160x120", 160 * 120 * 2},
        {"testsrc.i420", "-pix_fmt yuv420p -f rawvideo", "I420:160x120", 160 * 120 * 3 / 2},
        {"testsrc.mjpeg", "-c:v mjpeg -pix_fmt yuvj420p -f mjpeg", "MJPG", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = tempFile(c.name);
        // Makes five frames of FFmpeg's testsrc at 160×120. The path is single-quoted for the
        // shell.
        const std::string command =
            std::string("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=30 "
                        "-frames:v 5 ") +
            c.ffmpegOutput + " '" + path.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ReplayFormat format;
        std::string error;
        ASSERT_TRUE(parseReplayFormat(c.format, format, error));
        auto clip = std::make_shared<ReplayClip>();
        ASSERT_TRUE(loadReplayClip(path.string(), format, *clip, error)) << error;
        std::filesystem::remove(path);
        EXPECT_EQ(clip->frames.size(), 5u);
        EXPECT_EQ(clip->format.width, 160);
        EXPECT_EQ(clip->format.height, 120);

        SyntheticDeviceSetup setup = fastDevice();
        setup.formats = {clip->format};
        setup.replay = clip;
        auto backend = createSyntheticBackend(oneDevice(setup));
        auto device = open(*backend);
        // Collects six samples from five frames, so the sixth wraps to the first. The raw cases
        // also check the sample size: 160×120×2 = 38400 for YUY2 and 160×120×3/2 = 28800 for I420.
        const Frames frames = collect(*device, 6);
        ASSERT_EQ(frames.size(), 6u);
        if (c.frameSize) {
            EXPECT_EQ(frames[0].size(), c.frameSize);
        }
        EXPECT_EQ(frames[5], frames[0]) << "the clip loops";
    }
}

} // namespace
} // namespace pixmora
