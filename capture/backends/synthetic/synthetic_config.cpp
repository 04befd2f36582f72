// The synthetic camera's setup: the default camera (formats, frame intervals, controls) and
// the configuration the environment asks for (devices, rate, scene, replayed footage).

#include "capture/backends/synthetic/synthetic_backend.h"

#include "capture/backends/synthetic/synthetic_device.h"
#include "capture/convert/pixel_convert.h"

#include <algorithm>
#include <cstdlib>

namespace pixmora {

namespace {

using synthetic::intervalOf;
using synthetic::kClassCamera;
using synthetic::kClassUser;
using synthetic::keyOf;

// Fills one capability; when naturalFrameSize() gives 0 the sample size falls back to two bytes a
// pixel, so 640x480 states 614400 bytes.
CaptureCapability makeCap(uint32_t fourCC, int w, int h) {
    CaptureCapability cap;
    cap.fourCC = fourCC;
    cap.width = w;
    cap.height = h;
    const size_t natural = naturalFrameSize(fourCC, w, h);
    // An MJPG capability states the largest frame it may send, as cameras do.
    cap.sampleSize = static_cast<uint32_t>(natural ? natural : static_cast<size_t>(w) * h * 2);
    return cap;
}

// An unset variable and one set to the empty string both come back empty, so callers treat both as
// asking for the default.
std::string envText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

// Grouped by format and then by size, smallest first: nine capabilities where index 0 is YUY2
// 640x480 (the setup's default initialFormat), index 3 is MJPG 640x480 and index 6 is I420
// 640x480.
std::vector<CaptureCapability> defaultSyntheticFormats() {
    std::vector<CaptureCapability> formats;
    const int sizes[3][2] = {{640, 480}, {1280, 720}, {1920, 1080}};
    for (const uint32_t code : {kFourCCYUY2, kFourCCMJPG, kFourCCI420}) {
        for (const auto& size : sizes) {
            formats.push_back(makeCap(code, size[0], size[1]));
        }
    }
    return formats;
}

SyntheticDeviceSetup defaultSyntheticDevice() {
    SyntheticDeviceSetup setup;
    setup.formats = defaultSyntheticFormats();
    // Each amplifier control has step 1 and manual caps flags, and starts at its default value.
    const auto amp = [](AmpProperty prop, int32_t min, int32_t max, int32_t def) {
        SyntheticAmp a;
        a.prop = prop;
        a.range = AmpRange{min, max, 1, def, kAmpFlagsManual};
        a.value = def;
        return a;
    };
    // Only these four properties get amplifier controls, so findAmp() finds none for Hue, Gamma
    // and the others.
    setup.amps = {amp(AmpProperty::Brightness, -64, 64, 0), amp(AmpProperty::Contrast, 0, 95, 32),
                  amp(AmpProperty::Saturation, 0, 100, 64), amp(AmpProperty::Gain, 0, 255, 32)};
    // The key comes from the name through keyOf(), so "Exposure Time, Absolute" gets
    // "exposure_time_absolute"; `camera` chooses both the class id and the class name; the value
    // starts at the default.
    const auto control = [](uint32_t id, ControlType type, const char* name, bool camera,
                            int64_t min, int64_t max, int64_t step, int64_t def) {
        ControlInfo c;
        c.id = id;
        c.type = type;
        c.name = name;
        c.key = keyOf(name);
        c.controlClass = camera ? kClassCamera : kClassUser;
        c.className = camera ? "Camera Controls" : "User Controls";
        c.minimum = min;
        c.maximum = max;
        c.step = step;
        c.defaultValue = def;
        c.value = def;
        return c;
    };
    // Menu items are indexed from 0 in the order given, so their indices cover the control's
    // minimum 0 to maximum n-1.
    const auto items = [](std::initializer_list<const char*> names) {
        std::vector<ControlMenuItem> list;
        for (const char* name : names) {
            list.push_back(ControlMenuItem{static_cast<int64_t>(list.size()), name, 0});
        }
        return list;
    };
    ControlInfo whiteBalanceAuto = control(kSyntheticWhiteBalanceAutomatic, ControlType::Boolean,
                                           "White Balance, Automatic", false, 0, 1, 1, 1);
    ControlInfo whiteBalance = control(kSyntheticWhiteBalanceTemperature, ControlType::Integer,
                                       "White Balance Temperature", false, 2800, 6500, 10, 4600);
    ControlInfo powerLine = control(kSyntheticPowerLineFrequency, ControlType::Menu,
                                    "Power Line Frequency", false, 0, 2, 1, 1);
    powerLine.items = items({"Disabled", "50 Hz", "60 Hz"});
    // Default 0 is Auto Mode while the governance entry below puts manual at 1, so Exposure Time
    // starts inactive; in the same way White Balance, Automatic starts at 1 against a manual value
    // of 0, so the temperature starts inactive too.
    ControlInfo autoExposure =
        control(kSyntheticAutoExposure, ControlType::Menu, "Auto Exposure", true, 0, 1, 1, 0);
    autoExposure.items = items({"Auto Mode", "Manual Mode"});
    ControlInfo exposure = control(kSyntheticExposureTime, ControlType::Integer,
                                   "Exposure Time, Absolute", true, 1, 5000, 1, 156);
    ControlInfo speed =
        control(kSyntheticMotionSpeed, ControlType::IntegerMenu, "Motion Speed", true, 0, 2, 1, 0);
    // Items are index, label and value: selecting index 2 means a speed of 4.
    speed.items = {{0, "1", 1}, {1, "2", 2}, {2, "4", 4}};
    // A button has minimum, maximum and step 0; setControl() accepts a press before any range
    // check.
    ControlInfo refocus =
        control(kSyntheticRefocus, ControlType::Button, "Refocus", true, 0, 0, 0, 0);
    refocus.writeOnly = true;
    ControlInfo temperature = control(kSyntheticSensorTemperature, ControlType::Integer,
                                      "Sensor Temperature", true, -40, 125, 1, 41);
    temperature.readOnly = true;
    setup.controls = {whiteBalanceAuto, whiteBalance, powerLine, autoExposure,
                      exposure,         speed,        refocus,   temperature};
    // Each entry is governed id, governor id, and the governor value at which the governed control
    // may be written.
    setup.governance = {{kSyntheticWhiteBalanceTemperature, kSyntheticWhiteBalanceAutomatic, 0},
                        {kSyntheticExposureTime, kSyntheticAutoExposure, 1}};
    setup.intervals = {{1, 30}, {1, 15}, {1, 5}};
    return setup;
}

// The config is cleared first and devices are added only at the end, so a false return leaves it
// with no devices; every named device is a copy of `base`.
bool syntheticConfigFromEnvironment(SyntheticConfig& config, std::string& error) {
    config = SyntheticConfig{};
    SyntheticDeviceSetup base = defaultSyntheticDevice();

    const std::string fpsText = envText("PIXMORA_SYNTHETIC_FPS");
    if (!fpsText.empty()) {
        char* end = nullptr;
        const double fps = std::strtod(fpsText.c_str(), &end);
        // The end check rejects trailing text such as "30fps" and text that is not a number at
        // all, and the negated range test also rejects NaN and 0.
        if (*end != '\0' || !(fps > 0.0 && fps <= 1000.0)) {
            error = "PIXMORA_SYNTHETIC_FPS: \"" + fpsText + "\" is not a rate from 0 to 1000";
            return false;
        }
        base.framesPerSecond = fps;
        // The listed intervals become the one interval of the chosen rate, for example 12.5 gives
        // 2/25, so only that one can be picked with setFrameInterval().
        base.intervals = {intervalOf(fps)};
    }

    const std::string scene = envText("PIXMORA_SYNTHETIC_SCENE");
    if (scene.empty() || scene == "motion") {
        base.scene = SyntheticScene::Motion;
    } else if (scene == "still") {
        base.scene = SyntheticScene::Still;
    } else if (scene == "unplug" || scene.rfind("unplug:", 0) == 0) {
        base.scene = SyntheticScene::Unplug;
        // A bare "unplug" means 90 frames; substr(7) drops the "unplug:" prefix.
        const std::string count = scene == "unplug" ? std::string("90") : scene.substr(7);
        // At most nine digits keeps atoi() inside the int range; "unplug:" with nothing after it
        // is refused, while "unplug:0" is accepted.
        if (count.empty() || count.size() > 9 ||
            count.find_first_not_of("0123456789") != std::string::npos) {
            error = "PIXMORA_SYNTHETIC_SCENE: \"" + scene + "\": expected unplug:N, N frames";
            return false;
        }
        base.unplugAfterFrames = std::atoi(count.c_str());
    } else {
        error = "PIXMORA_SYNTHETIC_SCENE: \"" + scene + "\" is not motion, still or unplug:N";
        return false;
    }

    // Replayed footage defaults to MJPG, and the clip's own format becomes the device's only
    // capability.
    const std::string file = envText("PIXMORA_SYNTHETIC_FILE");
    if (!file.empty()) {
        ReplayFormat format;
        std::string formatText = envText("PIXMORA_SYNTHETIC_FORMAT");
        if (formatText.empty()) {
            formatText = "MJPG";
        }
        if (!parseReplayFormat(formatText, format, error)) {
            error = "PIXMORA_SYNTHETIC_FORMAT: " + error;
            return false;
        }
        auto clip = std::make_shared<ReplayClip>();
        if (!loadReplayClip(file, format, *clip, error)) {
            error = "PIXMORA_SYNTHETIC_FILE: " + error;
            return false;
        }
        base.formats = {clip->format};
        base.initialFormat = 0;
        base.replay = std::move(clip);
    }

    // Pieces between ';' are taken as they stand, untrimmed; empty ones are skipped, so "A;;B;"
    // gives devices A and B, and a repeated name gives two devices.
    std::string names = envText("PIXMORA_SYNTHETIC_DEVICES");
    if (names.empty()) {
        names = base.name;
    }
    size_t start = 0;
    while (start <= names.size()) {
        // When no ';' remains, find() returns npos and min() turns it into the string's length, so
        // `start` then passes the length and the loop ends after the last piece.
        const size_t semicolon = std::min(names.find(';', start), names.size());
        const std::string name = names.substr(start, semicolon - start);
        if (!name.empty()) {
            SyntheticDeviceSetup setup = base;
            setup.name = name;
            config.devices.push_back(std::move(setup));
        }
        start = semicolon + 1;
    }

    // Cameras in use elsewhere: their streams fail to start as a busy device's do.
    const std::string busy = ";" + envText("PIXMORA_SYNTHETIC_BUSY") + ";";
    // Wrapping both sides in ';' makes this a whole-name match: a busy list of "Cam A" does not
    // mark a device named "Cam".
    for (SyntheticDeviceSetup& setup : config.devices) {
        setup.busy = busy.find(";" + setup.name + ";") != std::string::npos;
    }
    return true;
}

} // namespace pixmora
