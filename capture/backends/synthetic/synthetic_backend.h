#pragma once
// The synthetic camera: a built-in test-pattern device (moving bars, a moving box, a frame
// counter) that streams YUY2, MJPG (real JPEGs) or I420 at a set rate on a thread of its own.
// Tests script it through SyntheticConfig; the program chooses it with PIXMORA_CAPTURE=synthetic
// and the environment variables read by syntheticConfigFromEnvironment().
//
// Threads: the backend and its devices are driven from one owning thread; each running device
// calls its sink on its own thread named "pixmora-synth".

#include "capture/backends/synthetic/replay_file.h"
#include "capture/capture_backend.h"

#include <memory>
#include <string>
#include <vector>

namespace pixmora {

enum class SyntheticScene {
    Motion, // the pattern moves and the counter counts
    Still,  // every frame is the same picture
    Unplug, // after `unplugAfterFrames` frames the stream ends as an unplugged camera's does: the
            // device disappears, streamEnded() turns true and one warning is logged
};

struct SyntheticAmp {
    AmpProperty prop = AmpProperty::Brightness;
    AmpRange range;
    int32_t value = 0;
    int32_t flags = kAmpFlagsManual;
};

// A control that is inactive (and refuses values) while its governing automatic mode is not at
// `manualValue`: exposure time while auto exposure is on.
struct SyntheticGovernance {
    uint32_t governed = 0;
    uint32_t governor = 0;
    int64_t manualValue = 0;
};

// Ids of the default camera's controls. The amplifier controls of `amps` get
// kSyntheticAmpControlBase + their AmpProperty.
constexpr uint32_t kSyntheticAmpControlBase = 0x100;
constexpr uint32_t kSyntheticAutoExposure = 0x200;          // menu: Auto Mode, Manual Mode
constexpr uint32_t kSyntheticExposureTime = 0x201;          // governed by auto exposure
constexpr uint32_t kSyntheticPowerLineFrequency = 0x202;    // menu: Disabled, 50 Hz, 60 Hz
constexpr uint32_t kSyntheticWhiteBalanceAutomatic = 0x203; // boolean
constexpr uint32_t kSyntheticWhiteBalanceTemperature = 0x204;
constexpr uint32_t kSyntheticMotionSpeed = 0x205;       // integer menu: 1, 2, 4
constexpr uint32_t kSyntheticRefocus = 0x206;           // button
constexpr uint32_t kSyntheticSensorTemperature = 0x207; // read-only

struct SyntheticDeviceSetup {
    std::string name = "Pixmora Test Camera";
    std::vector<CaptureCapability> formats; // in the device's order
    int initialFormat = 0;                  // index into formats
    double framesPerSecond = 30.0;
    SyntheticScene scene = SyntheticScene::Motion;
    int unplugAfterFrames = 0;
    bool busy = false;              // in use elsewhere: run() fails with EBUSY
    std::vector<SyntheticAmp> amps; // empty: no amplifier controls
    // The camera's other controls (values are the starting values); with the amplifier
    // controls they make the one list controls() returns. Brightness shifts the picture.
    std::vector<ControlInfo> controls;
    std::vector<SyntheticGovernance> governance;
    // Frame intervals offered for every format, fastest first; empty: none listed. The stream
    // runs at the interval chosen with setFrameInterval() when it is listed, else at
    // framesPerSecond.
    std::vector<FrameInterval> intervals;
    std::shared_ptr<const ReplayClip> replay; // frames replayed instead of the pattern
};

struct SyntheticConfig {
    std::vector<SyntheticDeviceSetup> devices;
};

// YUY2, MJPG and I420 at 640x480, 1280x720 and 1920x1080.
std::vector<CaptureCapability> defaultSyntheticFormats();
// One "Pixmora Test Camera" with the default formats, frame intervals of 30, 15 and 5 frames a
// second, and controls of every type: Brightness (shifts the picture), Contrast, Saturation,
// Gain, Auto Exposure (menu) governing Exposure Time, Power Line Frequency (menu), White
// Balance, Automatic (boolean) governing White Balance Temperature, Motion Speed (integer
// menu), Refocus (button) and Sensor Temperature (read-only). Its identity is
// "synthetic:test-camera-N", N its position among the configured devices from 1. Control
// events: controlEventHandle() is -1; readControlEvents() reports the controls that the last
// writes changed besides the one written (a governed control's inactive state).
SyntheticDeviceSetup defaultSyntheticDevice();

// The configuration the environment asks for (see the README):
//   PIXMORA_SYNTHETIC_DEVICES  names separated by ';' (default "Pixmora Test Camera")
//   PIXMORA_SYNTHETIC_FILE     footage to replay instead of the pattern, with
//   PIXMORA_SYNTHETIC_FORMAT   "YUY2:640x480", "I420:WxH", "RGB:WxH", "MJPG" (size from the file)
//   PIXMORA_SYNTHETIC_FPS      frames per second (default 30)
//   PIXMORA_SYNTHETIC_SCENE    "motion", "still" or "unplug:N"
//   PIXMORA_SYNTHETIC_BUSY     names separated by ';' of the devices in use elsewhere (busy)
// False with `error` when a value is unusable.
bool syntheticConfigFromEnvironment(SyntheticConfig& config, std::string& error);

std::shared_ptr<CaptureBackend> createSyntheticBackend(SyntheticConfig config);
// From the environment; an unusable value is logged and the camera then offers no device.
std::shared_ptr<CaptureBackend> createSyntheticBackendFromEnvironment();

} // namespace pixmora
