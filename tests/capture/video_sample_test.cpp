// TVideoSample against the scriptable synthetic backend: device selection, the format list and
// its size lines, format changes, amplifier percentages, failed creation and receiver handoff.
#include "capture/backends/synthetic/synthetic_backend.h"
#include "capture/convert/pixel_convert.h"
#include "capture/video_sample.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>

namespace pixmora {
namespace {

// Builds one capability whose sample size comes from naturalFrameSize. When that returns 0, the
// size falls back to two bytes per pixel, so 640x480 gives 614400.
CaptureCapability cap(uint32_t fourCC, int w, int h, bool videoInfo2 = false) {
    CaptureCapability c;
    c.fourCC = fourCC;
    c.width = w;
    c.height = h;
    c.sampleSize = static_cast<uint32_t>(naturalFrameSize(fourCC, w, h));
    if (c.sampleSize == 0) {
        c.sampleSize = static_cast<uint32_t>(w * h * 2);
    }
    c.videoInfo2 = videoInfo2;
    return c;
}

// One synthetic device whose formats are listed in the order given here, at 30 frames per second
// unless told otherwise.
SyntheticDeviceSetup device(const std::string& name, std::vector<CaptureCapability> formats,
                            double fps = 30.0) {
    SyntheticDeviceSetup setup;
    setup.name = name;
    setup.formats = std::move(formats);
    setup.framesPerSecond = fps;
    return setup;
}

// An empty device vector gives a backend with no cameras, which several tests below rely on.
std::shared_ptr<CaptureBackend> backendOf(std::vector<SyntheticDeviceSetup> devices) {
    SyntheticConfig config;
    config.devices = std::move(devices);
    return createSyntheticBackend(std::move(config));
}

// Each device starts at a width that tells which one was opened.
std::shared_ptr<CaptureBackend> fourDevices() {
    // The first name has spaces around it, to test trimming. The last two share a name, so widths
    // 320 and 330 show which of them a name match picks.
    return backendOf({device("  Logi Cam ", {cap(kFourCCYUY2, 300, 200)}),
                      device("OBS Virtual Camera", {cap(kFourCCYUY2, 310, 200)}),
                      device("HD Webcam", {cap(kFourCCYUY2, 320, 200)}),
                      device("HD Webcam", {cap(kFourCCYUY2, 330, 200)})});
}

// Each case builds a fresh sample over the four devices so that no earlier start carries over. A
// case then checks three things: the result of StartVideo, the name it reports and the width of
// the stream it opened. The reported name comes back trimmed ("Logi Cam") even though the device
// list keeps the spaces. "#N" counts devices from 1, so "#0" and "#5" fail. A failed start reports
// an empty name and a width of 0.
TEST(VideoSampleTest, SelectsDeviceByTrimmedCaseInsensitiveNameOrNumber) {
    struct Case {
        const char* wanted;
        HResult result;
        const char* selected;
        int width;
    } cases[] = {
        {"HD Webcam", kS_OK, "HD Webcam", 320}, // the first of two equal names
        {"  hd WEBCAM\t", kS_OK, "HD Webcam", 320},
        {"logi cam", kS_OK, "Logi Cam", 300},
        {"", kS_OK, "Logi Cam", 300},
        {"#1", kS_OK, "Logi Cam", 300},
        {"#2", kS_OK, "OBS Virtual Camera", 310},
        {"#4", kS_OK, "HD Webcam", 330},
        {"#5", kE_FAIL, "", 0},
        {"#0", kE_FAIL, "", 0},
        {"HD Webcam 2", kE_FAIL, "", 0},
        {"HD Wébcam", kE_FAIL, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        TVideoSample sample(fourDevices());
        // hr starts at a failure value so the assertion proves Create wrote kS_OK.
        HResult hr = kE_FAIL;
        sample.Create(false, 0, hr);
        ASSERT_EQ(hr, kS_OK);
        // Starts as "stale" to prove StartVideo overwrites the name on failure as well, with the
        // empty string.
        std::string selected = "stale";
        EXPECT_EQ(sample.StartVideo(c.wanted, false, selected), c.result);
        EXPECT_EQ(selected, c.selected);
        int32_t w = 0, h = 0;
        uint32_t fourCC = 0;
        // After a failed start GetStreamInfo must report width 0, as the failing cases expect.
        sample.GetStreamInfo(w, h, fourCC);
        EXPECT_EQ(w, c.width);
    }
}

TEST(VideoSampleTest, EnumeratesNamesUnchangedInBackendOrder) {
    TVideoSample sample(fourDevices());
    // Prefilled so the test shows the vector is replaced rather than appended to, and later
    // emptied when there are no devices.
    std::vector<std::string> names{"old"};
    EXPECT_EQ(sample.EnumVideoInputDevices(names), kS_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"  Logi Cam ", "OBS Virtual Camera", "HD Webcam",
                                               "HD Webcam"}));
    TVideoSample none(backendOf({}));
    // A backend with no devices gives kS_FALSE, not an error.
    EXPECT_EQ(none.EnumVideoInputDevices(names), kS_FALSE);
    EXPECT_TRUE(names.empty());
}

TEST(VideoSampleTest, FailedCreateMakesEveryOperationFail) {
    // With a null backend Create reports kE_POINTER, and every later call returns a negative
    // HResult.
    TVideoSample sample(nullptr);
    HResult hr = kS_OK;
    sample.Create(false, 0, hr);
    EXPECT_EQ(hr, kE_POINTER);
    std::string selected;
    EXPECT_LT(sample.StartVideo("", false, selected), 0);
    // The out parameters start at nonzero values so the resets are visible: width to 0, the
    // percentage to -1 and the size list emptied.
    int32_t w = 1, h = 1, v = 0, pct = 7;
    uint32_t fourCC = 1;
    EXPECT_LT(sample.GetStreamInfo(w, h, fourCC), 0);
    EXPECT_EQ(w, 0);
    EXPECT_LT(sample.SetVideoSizeByListIndex(0), 0);
    EXPECT_LT(sample.PauseVideo(), 0);
    EXPECT_LT(sample.ResumeVideo(), 0);
    EXPECT_LT(sample.StopVideo(), 0);
    EXPECT_LT(sample.GetVideoPropAmpEx(AmpProperty::Brightness, v, v, v, v, v, v, v), 0);
    EXPECT_LT(sample.SetVideoPropAmpEx(AmpProperty::Brightness, 0, kAmpFlagsManual), 0);
    EXPECT_LT(sample.GetVideoPropAmpPercent(AmpProperty::Brightness, pct), 0);
    EXPECT_EQ(pct, -1);
    EXPECT_LT(sample.SetVideoPropAmpPercent(AmpProperty::Brightness, 50), 0);
    std::vector<std::string> sizes{"x"};
    sample.GetListOfVideoSizes(sizes);
    EXPECT_TRUE(sizes.empty());
    std::vector<std::string> names;
    EXPECT_EQ(sample.EnumVideoInputDevices(names), kE_POINTER);

    // Without Create at all the object refuses as well.
    TVideoSample uncreated(fourDevices());
    // A valid backend without a Create call is refused too.
    EXPECT_LT(uncreated.StartVideo("", false, selected), 0);
}

TEST(VideoSampleTest, FormatListSortsStablyAndLeavesOutVideoInfo2) {
    // The capabilities come out of order. The list is sorted by size, and equal sizes keep the
    // device's order: for 640*480 that is YUY2, MJPG, then NV12. The videoInfo2 800x600 entry is
    // dropped. Each line reads "W*H  (code)", and RGB is padded to four characters.
    TVideoSample sample(backendOf({device(
        "Cam", {cap(kFourCCYUY2, 1280, 720), cap(kFourCCYUY2, 640, 480), cap(kFourCCMJPG, 640, 360),
                cap(kFourCCMJPG, 640, 480), cap(kFourCCYUY2, 800, 600, true),
                cap(kFourCCRgb, 320, 240), cap(makeFourCC('N', 'V', '1', '2'), 640, 480)})}));
    HResult hr = kE_FAIL;
    sample.Create(false, 0, hr);
    std::string selected;
    ASSERT_EQ(sample.StartVideo("cam", false, selected), kS_OK);
    std::vector<std::string> sizes;
    sample.GetListOfVideoSizes(sizes);
    EXPECT_EQ(sizes,
              (std::vector<std::string>{"320*240  (RGB )", "640*360  (MJPG)", "640*480  (YUY2)",
                                        "640*480  (MJPG)", "640*480  (NV12)", "1280*720  (YUY2)"}));
    ASSERT_EQ(sample.FormatArr.size(), 6u);
    // OIndex is the entry's position in the device's own list: the 320x240 RGB capability was
    // given sixth (index 5) and 1280x720 first (index 0).
    EXPECT_EQ(sample.FormatArr[0].OIndex, 5);
    EXPECT_EQ(sample.FormatArr[5].OIndex, 0);
    // Entry 2 is 640x480 YUY2, whose size is the one cap() computed.
    EXPECT_EQ(sample.FormatArr[2].SSize, 640u * 480 * 2);

    EXPECT_EQ(sample.StopVideo(), kS_OK);
    sample.GetListOfVideoSizes(sizes);
    EXPECT_TRUE(sizes.empty());
}

TEST(VideoSampleTest, SetVideoSizeByListIndexSwitchesOrRefuses) {
    // 20000 pixels wide is a format the device lists but refuses to set.
    TVideoSample sample(backendOf({device(
        "Cam",
        {cap(kFourCCYUY2, 640, 480), cap(kFourCCMJPG, 1280, 720), cap(kFourCCYUY2, 20000, 2)},
        200.0)}));
    HResult hr = kE_FAIL;
    sample.Create(false, 0, hr);
    std::string selected;
    ASSERT_EQ(sample.StartVideo("", false, selected), kS_OK);
    // Atomic because samples are counted while this thread polls.
    std::atomic<int> samples{0};
    sample.SetCallBack([&](const uint8_t*, int32_t&) { ++samples; });

    // True only once at least one sample arrives after the call, so it proves streaming goes on.
    const auto stillRunning = [&] {
        const int before = samples.load();
        return test::PollUntil([&] { return samples.load() > before; });
    };
    int32_t w = 0, h = 0;
    uint32_t fourCC = 0;

    // The sorted list has three entries (640x480, 1280x720, 20000x2). So -1 and 3 fall outside it,
    // give kS_FALSE and leave the stream as it was.
    EXPECT_EQ(sample.SetVideoSizeByListIndex(-1), kS_FALSE);
    EXPECT_EQ(sample.SetVideoSizeByListIndex(3), kS_FALSE);
    EXPECT_TRUE(stillRunning());

    EXPECT_EQ(sample.SetVideoSizeByListIndex(1), kS_OK);
    sample.GetStreamInfo(w, h, fourCC);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(fourCC, kFourCCMJPG);
    EXPECT_EQ(sample.GetPlayState(), PS_Running);
    EXPECT_TRUE(stillRunning());

    // Collects log lines from here on, so the refusal can be counted as exactly one warning.
    test::LogCapture log;
    EXPECT_LT(sample.SetVideoSizeByListIndex(2), 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "Camera \"Cam\": setFormat(): 20000*2 (YUY2) refused: "))
        << log.Lines()[0].message; // the device says why, once
    sample.GetStreamInfo(w, h, fourCC);
    EXPECT_EQ(w, 1280); // unchanged
    EXPECT_TRUE(stillRunning());
    sample.StopVideo(); // before `samples` goes out of scope
}

SyntheticAmp amp(AmpProperty prop, int32_t min, int32_t max, int32_t step, int32_t def,
                 int32_t value) {
    // Every control built here has the manual flag; the range fields are minimum, maximum, step
    // and default.
    SyntheticAmp a;
    a.prop = prop;
    a.range = AmpRange{min, max, step, def, kAmpFlagsManual};
    a.value = value;
    return a;
}

TEST(VideoSampleTest, AmplifierPercentagesRoundHalfToEvenAndGuardOddRanges) {
    // percentRead is value minus minimum over the range, times 100, rounded half to even: 1 of
    // 0..8 is 12.5, giving 12, and 0 of -64..64 gives 50. valueSet is the minimum plus percent
    // times the range: 25% of -64..64 gives -32. That result is then cut down to the step: 50% of
    // 0..255 with step 10 gives 127, then 120.
    struct Case {
        const char* what;
        SyntheticAmp control;
        int32_t percentIn;
        int32_t valueSet;    // after SetVideoPropAmpPercent
        int32_t percentRead; // GetVideoPropAmpPercent before setting
        HResult readResult;
    } cases[] = {
        {"halves round to even", amp(AmpProperty::Brightness, 0, 8, 1, 7, 1), 75, 6, 12, kS_OK},
        {"2.55 x 50 is just below a half", amp(AmpProperty::Saturation, 0, 255, 1, 7, 64), 50, 127,
         25, kS_OK},
        {"cut to the step", amp(AmpProperty::Contrast, 0, 255, 10, 7, 255), 50, 120, 100, kS_OK},
        {"negative minimum", amp(AmpProperty::Hue, -64, 64, 1, 3, 0), 25, -32, 50, kS_OK},
        {"outside 0..100 sets the default", amp(AmpProperty::Gain, 0, 255, 1, 7, 0), 101, 7, 0,
         kS_OK},
        {"below 0 sets the default", amp(AmpProperty::Gain, 0, 255, 1, 9, 0), -1, 9, 0, kS_OK},
        {"step 0 counts as 1", amp(AmpProperty::Gamma, 0, 100, 0, 7, 10), 33, 33, 10, kS_OK},
        {"empty range sets the minimum", amp(AmpProperty::Sharpness, 10, 10, 1, 10, 10), 50, 10, -1,
         kE_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticDeviceSetup setup = device("Cam", {cap(kFourCCYUY2, 64, 48)});
        setup.amps = {c.control};
        TVideoSample sample(backendOf({setup}));
        HResult hr = kE_FAIL;
        sample.Create(false, 0, hr);
        std::string selected;
        ASSERT_EQ(sample.StartVideo("", false, selected), kS_OK);
        int32_t pct = 0;
        // The empty 10..10 range cannot be read as a percentage: kE_FAIL with -1. Setting it still
        // succeeds and gives the minimum.
        EXPECT_EQ(sample.GetVideoPropAmpPercent(c.control.prop, pct), c.readResult);
        EXPECT_EQ(pct, c.percentRead);
        EXPECT_EQ(sample.SetVideoPropAmpPercent(c.control.prop, c.percentIn), kS_OK);
        // value starts at -999 so a Get that leaves it unwritten fails the check.
        int32_t min, max, step, def, caps, value = -999, flags;
        ASSERT_EQ(sample.GetVideoPropAmpEx(c.control.prop, min, max, step, def, caps, value, flags),
                  kS_OK);
        EXPECT_EQ(value, c.valueSet);
    }
}

// A device without amplifier controls gives kS_FALSE and -1 rather than an error, both before and
// after StartVideo.
TEST(VideoSampleTest, AmplifierWithoutControlsReportsOne) {
    TVideoSample sample(backendOf({device("Cam", {cap(kFourCCYUY2, 64, 48)})}));
    HResult hr = kE_FAIL;
    sample.Create(false, 0, hr);
    int32_t pct = 5;
    EXPECT_EQ(sample.GetVideoPropAmpPercent(AmpProperty::Brightness, pct), kS_FALSE); // no device
    std::string selected;
    ASSERT_EQ(sample.StartVideo("", false, selected), kS_OK);
    EXPECT_EQ(sample.GetVideoPropAmpPercent(AmpProperty::Brightness, pct), kS_FALSE);
    EXPECT_EQ(pct, -1);
    EXPECT_EQ(sample.SetVideoPropAmpPercent(AmpProperty::Brightness, 50), kS_FALSE);
}

// A size of 0, a negative size or a null buffer is accepted with kS_OK but never reaches the
// receiver. One byte does reach it.
TEST(VideoSampleTest, SamplesOfNoSizeAreIgnored) {
    TVideoSample sample(backendOf({}));
    int calls = 0;
    sample.SetCallBack([&](const uint8_t*, int32_t&) { ++calls; });
    const uint8_t byte = 0;
    EXPECT_EQ(sample.SampleCB(&byte, 0), kS_OK);
    EXPECT_EQ(sample.SampleCB(&byte, -5), kS_OK);
    EXPECT_EQ(sample.SampleCB(nullptr, 5), kS_OK);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(sample.SampleCB(&byte, 1), kS_OK);
    EXPECT_EQ(calls, 1);
}

TEST(VideoSampleTest, PauseAndResumeFollowThePlayState) {
    TVideoSample sample(backendOf({device("Cam", {cap(kFourCCYUY2, 64, 48)})}));
    HResult hr = kE_FAIL;
    sample.Create(false, 0, hr);
    // PauseVideo before StartVideo gives kS_FALSE. Once running, a second Pause and a Resume while
    // running both give kS_OK.
    EXPECT_EQ(sample.PauseVideo(), kS_FALSE); // not running
    std::string selected;
    ASSERT_EQ(sample.StartVideo("", false, selected), kS_OK);
    EXPECT_EQ(sample.ResumeVideo(), kS_OK); // running already
    EXPECT_EQ(sample.PauseVideo(), kS_OK);
    EXPECT_EQ(sample.PlayState(), PS_Paused);
    EXPECT_EQ(sample.PauseVideo(), kS_OK);
    EXPECT_EQ(sample.ResumeVideo(), kS_OK);
    EXPECT_EQ(sample.PlayState(), PS_Running);
}

// Threaded: the receiver is swapped while samples stream in. After SetCallBack returns, the old
// receiver must never run again, and no call may overlap the swap.
TEST(VideoSampleTest, ReceiverSwapIsSafeWhileSamplesArrive) {
    // At 1000 frames per second samples arrive often enough for swaps to meet calls in progress.
    TVideoSample sample(backendOf({device("Cam", {cap(kFourCCYUY2, 32, 16)}, 1000.0)}));
    HResult hr = kE_FAIL;
    sample.Create(false, 0, hr);
    std::string selected;
    ASSERT_EQ(sample.StartVideo("", false, selected), kS_OK);

    // Counts calls that reach a receiver after its flag was set, which the test requires to stay
    // 0.
    std::atomic<int> lateCalls{0};
    std::atomic<int> calls{0};
    std::shared_ptr<std::atomic<bool>> retired;
    for (int round = 0; round < 200; ++round) {
        auto mine = std::make_shared<std::atomic<bool>>(false);
        // Four of the 200 rounds (49, 99, 149, 199) install an empty receiver.
        if (round % 50 == 49) {
            sample.SetCallBack({});
        } else {
            // The lambda holds its own copy of the flag pointer, so the flag outlives the round
            // that made it.
            sample.SetCallBack([&, mine](const uint8_t* pb, int32_t& size) {
                if (mine->load()) {
                    ++lateCalls;
                }
                // Reads the last byte, so every call must get a buffer good for size bytes.
                volatile uint8_t last = pb[size - 1];
                (void)last;
                ++calls;
            });
        }
        if (retired) {
            retired->store(true); // SetCallBack has returned: the previous receiver is done
        }
        retired = mine;
        // Swap again once a sample or two have arrived, so that swaps meet running calls.
        const int seen = calls.load();
        // In an empty-receiver round calls cannot grow, so the second condition ends the wait at
        // once.
        test::PollUntil([&] { return calls.load() > seen || round % 50 == 49; });
    }
    sample.StopVideo();
    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_GT(calls.load(), 0);
}

} // namespace
} // namespace pixmora
