#include "capture/backends/synthetic/synthetic_backend.h"

#include "capture/backends/synthetic/test_pattern.h"
#include "capture/convert/pixel_convert.h"
#include "mylib/log.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace pixmora {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kClassUser = 0x00980000; // the V4L2 class ids, for familiar grouping
constexpr uint32_t kClassCamera = 0x009A0000;

// A device as the backend keeps it between openings: a camera keeps its format and controls.
struct DeviceState {
    SyntheticDeviceSetup setup;
    int currentFormat = 0;
    int position = 1; // among the configured devices, from 1: the identity's number
    std::atomic<bool> unplugged{false};
    std::vector<ControlInfo> controls; // the amplifier controls, then setup.controls
    int32_t ampFlags[kAmpPropertyCount] = {};
    FrameInterval wanted;                // chosen with setFrameInterval(); invalid: none
    std::vector<uint32_t> pendingEvents; // controls changed by the last writes
    // Read by the streaming thread for every picture; written on the owning thread.
    std::atomic<int> brightness{0};
};

const char* ampName(AmpProperty prop) {
    switch (prop) {
    case AmpProperty::Brightness:
        return "Brightness";
    case AmpProperty::Contrast:
        return "Contrast";
    case AmpProperty::Hue:
        return "Hue";
    case AmpProperty::Saturation:
        return "Saturation";
    case AmpProperty::Sharpness:
        return "Sharpness";
    case AmpProperty::Gamma:
        return "Gamma";
    case AmpProperty::ColorEnable:
        return "Color Enable";
    case AmpProperty::WhiteBalance:
        return "White Balance Temperature";
    case AmpProperty::BacklightCompensation:
        return "Backlight Compensation";
    case AmpProperty::Gain:
        return "Gain";
    }
    return "Control";
}

// "White Balance Temperature" -> "white_balance_temperature".
std::string keyOf(const std::string& name) {
    std::string key;
    for (const char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            key += c;
        } else if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c - 'A' + 'a');
        } else if (!key.empty() && key.back() != '_') {
            key += '_';
        }
    }
    while (!key.empty() && key.back() == '_') {
        key.pop_back();
    }
    return key;
}

// The one control list: the amplifier controls, then the setup's own, governed ones marked.
void buildControls(DeviceState& state) {
    for (int i = 0; i < kAmpPropertyCount; ++i) {
        state.ampFlags[i] = kAmpFlagsManual;
    }
    for (const SyntheticAmp& amp : state.setup.amps) {
        ControlInfo c;
        c.id = kSyntheticAmpControlBase + static_cast<uint32_t>(amp.prop);
        c.name = ampName(amp.prop);
        c.key = keyOf(c.name);
        c.controlClass = kClassUser;
        c.className = "User Controls";
        c.minimum = amp.range.min;
        c.maximum = amp.range.max;
        c.step = amp.range.step;
        c.defaultValue = amp.range.defaultValue;
        c.value = amp.value;
        state.controls.push_back(c);
        state.ampFlags[static_cast<int>(amp.prop)] = amp.flags;
        if (amp.prop == AmpProperty::Brightness) {
            state.brightness = amp.value;
        }
    }
    for (const ControlInfo& c : state.setup.controls) {
        state.controls.push_back(c);
    }
    for (const SyntheticGovernance& g : state.setup.governance) {
        ControlInfo* governed = nullptr;
        const ControlInfo* governor = nullptr;
        for (ControlInfo& c : state.controls) {
            governed = c.id == g.governed ? &c : governed;
            governor = c.id == g.governor ? &c : governor;
        }
        if (governed && governor) {
            governed->inactive = governor->value != g.manualValue;
        }
    }
}

// A rate as an interval: 30 -> 1/30, 12.5 -> 2/25.
FrameInterval intervalOf(double fps) {
    if (!(fps > 0)) {
        return {};
    }
    uint32_t num = 1000;
    auto den = static_cast<uint32_t>(std::lround(fps * 1000.0));
    const auto gcd = [](uint32_t a, uint32_t b) {
        while (b != 0) {
            const uint32_t t = a % b;
            a = b;
            b = t;
        }
        return a;
    };
    const uint32_t g = gcd(num, den);
    return g ? FrameInterval{num / g, den / g} : FrameInterval{};
}

class SyntheticDevice final : public CaptureDevice {
public:
    explicit SyntheticDevice(std::shared_ptr<DeviceState> state)
        : m_state(std::move(state)) {}
    ~SyntheticDevice() override { stop(); }

    HResult capabilityCount(int& count) override {
        count = static_cast<int>(m_state->setup.formats.size());
        return kS_OK;
    }

    HResult capability(int index, CaptureCapability& cap) override {
        if (index < 0 || index >= static_cast<int>(m_state->setup.formats.size())) {
            return fail(kE_FAIL, "capability(): no capability " + std::to_string(index));
        }
        cap = m_state->setup.formats[static_cast<size_t>(index)];
        return kS_OK;
    }

    HResult currentFormat(CaptureFormat& format) override {
        if (m_state->unplugged) {
            return failLogged(LogLevel::Error, hresultFromErrno(ENODEV),
                              "currentFormat(): device unplugged", disconnectedText());
        }
        const CaptureCapability& cap = current();
        format.fourCC = cap.fourCC;
        format.width = cap.width;
        format.height = cap.height;
        return kS_OK;
    }

    HResult setFormat(int index) override {
        if (m_thread.joinable()) {
            return failLogged(LogLevel::Warning, hresultFromErrno(EBUSY), "setFormat(): streaming");
        }
        if (index < 0 || index >= static_cast<int>(m_state->setup.formats.size())) {
            return failLogged(LogLevel::Warning, hresultFromErrno(EINVAL),
                              "setFormat(): no capability " + std::to_string(index));
        }
        const CaptureCapability& cap = m_state->setup.formats[static_cast<size_t>(index)];
        std::string error;
        TestPattern probe;
        if (!m_state->setup.replay && !probe.setFormat(cap.fourCC, cap.width, cap.height, error)) {
            return failLogged(LogLevel::Warning, hresultFromErrno(EINVAL),
                              "setFormat(): " + formatText(cap.width, cap.height, cap.fourCC) +
                                  " refused: " + error,
                              "The camera " + label() + " cannot deliver " +
                                  formatText(cap.width, cap.height, cap.fourCC) + ".");
        }
        m_state->currentFormat = index;
        return kS_OK;
    }

    HResult run(SampleSink sink) override {
        if (m_thread.joinable()) {
            return kS_FALSE;
        }
        m_ended = false;
        if (m_state->unplugged) {
            return failLogged(LogLevel::Error, hresultFromErrno(ENODEV), "run(): device unplugged",
                              disconnectedText());
        }
        if (m_state->setup.busy) {
            return failLogged(LogLevel::Error, hresultFromErrno(EBUSY),
                              "run(): device busy, in use by another program",
                              "The camera " + label() +
                                  " is in use by another program. Close that program, then "
                                  "choose the camera again.");
        }
        if (m_state->setup.formats.empty()) {
            return failLogged(LogLevel::Error, kE_FAIL, "run(): the device offers no format");
        }
        m_stop = false;
        const CaptureCapability cap = current();
        m_rate = currentFrameInterval().framesPerSecond();
        m_thread = std::thread([this, cap, fps = m_rate, sink = std::move(sink)] {
            const std::string reason = streamLoop(cap, fps, sink);
            if (!reason.empty()) {
                // The stream ended by itself: said here, once; the frame source polls
                // streamEnded() (release/acquire) and tells the window.
                Log(LogLevel::Warning, LogArea::Capture,
                    "Camera " + label() + " stopped sending pictures: " + reason);
                m_ended.store(true, std::memory_order_release);
            }
        });
        return kS_OK;
    }

    void stop() override {
        if (!m_thread.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        m_ended = false;
    }

    HResult getAmp(AmpProperty prop, AmpRange& range, int32_t& value, int32_t& flags) override {
        if (m_state->setup.amps.empty()) {
            return kS_FALSE;
        }
        const SyntheticAmp* amp = findAmp(prop);
        const ControlInfo* c = findControl(kSyntheticAmpControlBase + static_cast<uint32_t>(prop));
        if (!amp || !c) {
            return fail(hresultFromErrno(EINVAL), "getAmp(): no such control");
        }
        range = AmpRange{static_cast<int32_t>(c->minimum), static_cast<int32_t>(c->maximum),
                         static_cast<int32_t>(c->step), static_cast<int32_t>(c->defaultValue),
                         amp->range.capsFlags};
        value = static_cast<int32_t>(c->value);
        flags = m_state->ampFlags[static_cast<int>(prop)];
        return kS_OK;
    }

    HResult setAmp(AmpProperty prop, int32_t value, int32_t flags) override {
        if (m_state->setup.amps.empty()) {
            return kS_FALSE;
        }
        ControlInfo* c = findControl(kSyntheticAmpControlBase + static_cast<uint32_t>(prop));
        if (!findAmp(prop) || !c) {
            return fail(hresultFromErrno(EINVAL), "setAmp(): no such control");
        }
        if (value < c->minimum || value > c->maximum) {
            return failLogged(LogLevel::Error, hresultFromErrno(ERANGE),
                              "setAmp(): " + std::to_string(value) + " is out of range");
        }
        store(*c, value);
        m_state->ampFlags[static_cast<int>(prop)] = flags;
        return kS_OK;
    }

    std::string identity() const override {
        return "synthetic:test-camera-" + std::to_string(m_state->position);
    }

    HResult frameIntervals(int index, std::vector<FrameInterval>& intervals) override {
        intervals.clear();
        if (index < 0 || index >= static_cast<int>(m_state->setup.formats.size())) {
            return fail(hresultFromErrno(EINVAL),
                        "frameIntervals(): no capability " + std::to_string(index));
        }
        intervals = m_state->setup.intervals;
        return kS_OK;
    }

    HResult setFrameInterval(const FrameInterval& interval) override {
        if (m_thread.joinable()) {
            return fail(hresultFromErrno(EBUSY), "setFrameInterval(): streaming");
        }
        m_state->wanted = interval;
        return kS_OK;
    }

    FrameInterval currentFrameInterval() override {
        const auto& listed = m_state->setup.intervals;
        if (m_state->wanted.valid() &&
            std::find(listed.begin(), listed.end(), m_state->wanted) != listed.end()) {
            return m_state->wanted;
        }
        return intervalOf(m_state->setup.framesPerSecond > 0 ? m_state->setup.framesPerSecond
                                                             : 30.0);
    }

    HResult controls(std::vector<ControlInfo>& list) override {
        list = m_state->controls;
        return kS_OK;
    }

    HResult setControl(uint32_t id, int64_t value, std::string& refusal) override {
        refusal.clear();
        ControlInfo* c = findControl(id);
        if (!c) {
            refusal = controlRefusalText(ControlRefusal::NoSuchControl);
            return hresultFromErrno(EINVAL);
        }
        const auto refuse = [&](int err, ControlRefusal why, const std::string& governor = {}) {
            refusal = controlRefusalText(why, governor);
            // Said here once; the failure record stays the stream's.
            Log(LogLevel::Warning, LogArea::Capture,
                "Camera " + label() + ": " + c->name + " = " + std::to_string(value) +
                    " refused: " + refusal);
            return hresultFromErrno(err);
        };
        if (c->readOnly) {
            return refuse(EACCES, ControlRefusal::ReadOnly);
        }
        if (c->type == ControlType::Button) {
            return kS_OK; // pressed: the test camera has nothing to do
        }
        if (c->inactive) {
            return refuse(EACCES, ControlRefusal::Governed, governorName(id));
        }
        if (value < c->minimum || value > c->maximum) {
            return refuse(ERANGE, ControlRefusal::OutOfRange);
        }
        if (c->type == ControlType::Menu || c->type == ControlType::IntegerMenu) {
            const bool listed =
                std::any_of(c->items.begin(), c->items.end(),
                            [&](const ControlMenuItem& i) { return i.index == value; });
            if (!listed) {
                return refuse(EINVAL, ControlRefusal::NotAccepted);
            }
        }
        if (c->type == ControlType::Integer && c->step > 1) {
            value = c->minimum + (value - c->minimum + c->step / 2) / c->step * c->step;
            value = std::min(value, c->maximum);
        }
        store(*c, value);
        return kS_OK;
    }

    HResult resetControls() override {
        if (m_state->controls.empty()) {
            return kS_FALSE;
        }
        HResult result = kS_OK;
        for (const uint32_t id : controlWriteOrder(m_state->controls)) {
            const ControlInfo* c = findControl(id);
            // Read afresh: an automatic mode just reset may have made this one inactive.
            if (!c || c->readOnly || c->writeOnly || c->type == ControlType::Button ||
                c->inactive || c->value == c->defaultValue) {
                continue;
            }
            std::string refusal;
            if (failed(setControl(id, c->defaultValue, refusal))) {
                result = kE_FAIL;
            }
        }
        return result;
    }

    HResult readControlEvents(std::vector<uint32_t>& changedIds) override {
        changedIds.clear();
        for (const uint32_t id : m_state->pendingEvents) {
            if (std::find(changedIds.begin(), changedIds.end(), id) == changedIds.end()) {
                changedIds.push_back(id);
            }
        }
        m_state->pendingEvents.clear();
        return kS_OK;
    }

    std::string lastError() const override { return m_lastError; }
    std::string failureText() const override {
        if (m_ended.load(std::memory_order_acquire)) {
            return m_state->unplugged ? disconnectedText()
                                      : "The camera " + label() + " stopped sending pictures.";
        }
        return m_failureText;
    }
    double frameRate() const override { return m_rate; }
    bool streamEnded() const override { return m_ended.load(std::memory_order_acquire); }

private:
    const CaptureCapability& current() const {
        const auto& formats = m_state->setup.formats;
        const int i = std::clamp(m_state->currentFormat, 0, static_cast<int>(formats.size()) - 1);
        return formats[static_cast<size_t>(i)];
    }

    ControlInfo* findControl(uint32_t id) {
        for (ControlInfo& c : m_state->controls) {
            if (c.id == id) {
                return &c;
            }
        }
        return nullptr;
    }

    std::string governorName(uint32_t governed) {
        for (const SyntheticGovernance& g : m_state->setup.governance) {
            if (g.governed == governed) {
                if (const ControlInfo* c = findControl(g.governor)) {
                    return c->name;
                }
            }
        }
        return {};
    }

    // Writes a value the checks let through, and what follows from it: the controls it governs
    // turn active or inactive (reported by readControlEvents), Brightness shifts the picture.
    void store(ControlInfo& c, int64_t value) {
        c.value = value;
        if (c.key == "brightness") {
            // Cross-thread handoff: the streaming thread reads it for the next picture.
            m_state->brightness.store(static_cast<int>(value), std::memory_order_relaxed);
        }
        for (const SyntheticGovernance& g : m_state->setup.governance) {
            ControlInfo* governed = g.governor == c.id ? findControl(g.governed) : nullptr;
            if (governed && governed->inactive != (value != g.manualValue)) {
                governed->inactive = value != g.manualValue;
                m_state->pendingEvents.push_back(governed->id);
            }
        }
    }

    const SyntheticAmp* findAmp(AmpProperty prop) const {
        for (const SyntheticAmp& amp : m_state->setup.amps) {
            if (amp.prop == prop) {
                return &amp;
            }
        }
        return nullptr;
    }

    // "\"Pixmora Test Camera\"": the device as log lines and messages name it.
    std::string label() const { return "\"" + m_state->setup.name + "\""; }
    std::string disconnectedText() const { return "The camera " + label() + " was disconnected."; }

    // Records a failure that the caller may take in its stride (a missing control).
    HResult fail(HResult hr, std::string text, std::string plain = {}) {
        m_lastError = std::move(text);
        m_failureText = std::move(plain);
        return hr;
    }
    // Records a failure and logs it once, here, as the device's own.
    HResult failLogged(LogLevel level, HResult hr, std::string text, std::string plain = {}) {
        Log(level, LogArea::Capture, "Camera " + label() + ": " + text);
        return fail(hr, std::move(text), std::move(plain));
    }

    // Streaming thread: paces frames on an absolute schedule so the rate does not drift. Returns
    // why the stream ended by itself, or nothing when stop() ended it.
    std::string streamLoop(CaptureCapability cap, double framesPerSecond, const SampleSink& sink) {
        pthread_setname_np(pthread_self(), "pixmora-synth");
        const SyntheticDeviceSetup& setup = m_state->setup;
        TestPattern pattern;
        std::vector<uint8_t> padded; // frames delivered at the capability's stated sample size
        std::string error;
        if (!setup.replay) {
            if (!pattern.setFormat(cap.fourCC, cap.width, cap.height, error)) {
                return "the test pattern cannot be drawn: " + error;
            }
            if (cap.fourCC != kFourCCMJPG && cap.sampleSize != 0) {
                padded.assign(cap.sampleSize, 0);
            }
        }
        const double fps = framesPerSecond > 0 ? framesPerSecond : 30.0;
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        auto next = Clock::now() + period;
        uint64_t frame = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_wake.wait_until(lock, next, [this] { return m_stop; })) {
                    return {};
                }
            }
            if (setup.scene == SyntheticScene::Unplug &&
                frame >= static_cast<uint64_t>(std::max(0, setup.unplugAfterFrames))) {
                m_state->unplugged = true; // the stream ends as a removed camera's does
                return "the camera was unplugged";
            }
            const uint8_t* data = nullptr;
            size_t size = 0;
            if (setup.replay) {
                const auto& [offset, length] =
                    setup.replay->frames[frame % setup.replay->frames.size()];
                data = setup.replay->bytes.data() + offset;
                size = length;
            } else {
                const uint64_t picture = setup.scene == SyntheticScene::Still ? 0 : frame;
                pattern.setBrightness(m_state->brightness.load(std::memory_order_relaxed));
                if (!pattern.render(picture, data, size, error)) {
                    return "the test pattern cannot be drawn: " + error;
                }
                if (!padded.empty() && padded.size() != size) {
                    const size_t n = std::min(size, padded.size());
                    std::memcpy(padded.data(), data, n);
                    std::fill(padded.begin() + static_cast<std::ptrdiff_t>(n), padded.end(), 0);
                    data = padded.data();
                    size = padded.size();
                }
            }
            sink(data, static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)));
            ++frame;
            next += period;
            const auto now = Clock::now();
            if (now - next > 2 * period) {
                next = now; // fell behind (a slow machine): do not burst to catch up
            }
        }
    }

    std::shared_ptr<DeviceState> m_state;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;              // guarded by m_mutex
    std::string m_lastError;          // owning thread
    std::string m_failureText;        // owning thread
    std::atomic<bool> m_ended{false}; // the stream ended by itself (see streamEnded())
    double m_rate = 0;                // frames a second of the last run; owning thread
};

class SyntheticBackend final : public CaptureBackend {
public:
    explicit SyntheticBackend(SyntheticConfig config) {
        for (SyntheticDeviceSetup& setup : config.devices) {
            auto state = std::make_shared<DeviceState>();
            state->currentFormat = setup.initialFormat;
            state->position = static_cast<int>(m_devices.size()) + 1;
            state->setup = std::move(setup);
            buildControls(*state);
            m_devices.push_back(std::move(state));
        }
    }

    HResult enumerateDevices(std::vector<std::string>& names) override {
        names.clear();
        m_listed.clear();
        for (const auto& device : m_devices) {
            if (!device->unplugged) {
                names.push_back(device->setup.name);
                m_listed.push_back(device);
            }
        }
        return kS_OK;
    }

    std::string deviceIdentity(int position) const override {
        if (position < 0 || position >= static_cast<int>(m_listed.size())) {
            return {};
        }
        return "synthetic:test-camera-" +
               std::to_string(m_listed[static_cast<size_t>(position)]->position);
    }

    HResult openDevice(int position, std::unique_ptr<CaptureDevice>& device) override {
        device.reset();
        if (position < 0 || position >= static_cast<int>(m_listed.size())) {
            Log(LogLevel::Error, LogArea::Capture,
                "synthetic camera " + std::to_string(position + 1) + " does not exist");
            return hresultFromErrno(ENOENT);
        }
        const auto& state = m_listed[static_cast<size_t>(position)];
        if (state->unplugged) {
            Log(LogLevel::Error, LogArea::Capture,
                "Camera \"" + state->setup.name + "\" was unplugged and cannot be opened");
            return hresultFromErrno(ENODEV);
        }
        device = std::make_unique<SyntheticDevice>(state);
        return kS_OK;
    }

private:
    std::vector<std::shared_ptr<DeviceState>> m_devices;
    std::vector<std::shared_ptr<DeviceState>> m_listed; // the last enumeration, by position
};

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

std::string envText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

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
    const auto amp = [](AmpProperty prop, int32_t min, int32_t max, int32_t def) {
        SyntheticAmp a;
        a.prop = prop;
        a.range = AmpRange{min, max, 1, def, kAmpFlagsManual};
        a.value = def;
        return a;
    };
    setup.amps = {amp(AmpProperty::Brightness, -64, 64, 0), amp(AmpProperty::Contrast, 0, 95, 32),
                  amp(AmpProperty::Saturation, 0, 100, 64), amp(AmpProperty::Gain, 0, 255, 32)};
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
    ControlInfo autoExposure =
        control(kSyntheticAutoExposure, ControlType::Menu, "Auto Exposure", true, 0, 1, 1, 0);
    autoExposure.items = items({"Auto Mode", "Manual Mode"});
    ControlInfo exposure = control(kSyntheticExposureTime, ControlType::Integer,
                                   "Exposure Time, Absolute", true, 1, 5000, 1, 156);
    ControlInfo speed =
        control(kSyntheticMotionSpeed, ControlType::IntegerMenu, "Motion Speed", true, 0, 2, 1, 0);
    speed.items = {{0, "1", 1}, {1, "2", 2}, {2, "4", 4}};
    ControlInfo refocus =
        control(kSyntheticRefocus, ControlType::Button, "Refocus", true, 0, 0, 0, 0);
    refocus.writeOnly = true;
    ControlInfo temperature = control(kSyntheticSensorTemperature, ControlType::Integer,
                                      "Sensor Temperature", true, -40, 125, 1, 41);
    temperature.readOnly = true;
    setup.controls = {whiteBalanceAuto, whiteBalance, powerLine, autoExposure,
                      exposure,         speed,        refocus,   temperature};
    setup.governance = {{kSyntheticWhiteBalanceTemperature, kSyntheticWhiteBalanceAutomatic, 0},
                        {kSyntheticExposureTime, kSyntheticAutoExposure, 1}};
    setup.intervals = {{1, 30}, {1, 15}, {1, 5}};
    return setup;
}

bool syntheticConfigFromEnvironment(SyntheticConfig& config, std::string& error) {
    config = SyntheticConfig{};
    SyntheticDeviceSetup base = defaultSyntheticDevice();

    const std::string fpsText = envText("PIXMORA_SYNTHETIC_FPS");
    if (!fpsText.empty()) {
        char* end = nullptr;
        const double fps = std::strtod(fpsText.c_str(), &end);
        if (*end != '\0' || !(fps > 0.0 && fps <= 1000.0)) {
            error = "PIXMORA_SYNTHETIC_FPS: \"" + fpsText + "\" is not a rate from 0 to 1000";
            return false;
        }
        base.framesPerSecond = fps;
        base.intervals = {intervalOf(fps)};
    }

    const std::string scene = envText("PIXMORA_SYNTHETIC_SCENE");
    if (scene.empty() || scene == "motion") {
        base.scene = SyntheticScene::Motion;
    } else if (scene == "still") {
        base.scene = SyntheticScene::Still;
    } else if (scene == "unplug" || scene.rfind("unplug:", 0) == 0) {
        base.scene = SyntheticScene::Unplug;
        const std::string count = scene == "unplug" ? std::string("90") : scene.substr(7);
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

    std::string names = envText("PIXMORA_SYNTHETIC_DEVICES");
    if (names.empty()) {
        names = base.name;
    }
    size_t start = 0;
    while (start <= names.size()) {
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
    for (SyntheticDeviceSetup& setup : config.devices) {
        setup.busy = busy.find(";" + setup.name + ";") != std::string::npos;
    }
    return true;
}

std::shared_ptr<CaptureBackend> createSyntheticBackend(SyntheticConfig config) {
    return std::make_shared<SyntheticBackend>(std::move(config));
}

std::shared_ptr<CaptureBackend> createSyntheticBackendFromEnvironment() {
    SyntheticConfig config;
    std::string error;
    if (!syntheticConfigFromEnvironment(config, error)) {
        Log(LogLevel::Error, LogArea::Capture, "The synthetic camera offers no device: " + error);
        config.devices.clear();
    }
    return createSyntheticBackend(std::move(config));
}

} // namespace pixmora
