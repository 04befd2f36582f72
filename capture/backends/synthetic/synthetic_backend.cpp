#include "capture/backends/synthetic/synthetic_backend.h"

#include "capture/backends/synthetic/test_pattern.h"
#include "capture/convert/pixel_convert.h"
#include "mylib/log.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace pixmora {

namespace {

using Clock = std::chrono::steady_clock;

// A device as the backend keeps it between openings: a camera keeps its format and controls.
struct DeviceState {
    SyntheticDeviceSetup setup;
    int currentFormat = 0;
    std::atomic<bool> unplugged{false};
};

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
        m_thread = std::thread([this, cap, sink = std::move(sink)] {
            const std::string reason = streamLoop(cap, sink);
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
        if (!amp) {
            return fail(hresultFromErrno(EINVAL), "getAmp(): no such control");
        }
        range = amp->range;
        value = amp->value;
        flags = amp->flags;
        return kS_OK;
    }

    HResult setAmp(AmpProperty prop, int32_t value, int32_t flags) override {
        if (m_state->setup.amps.empty()) {
            return kS_FALSE;
        }
        auto* amp = const_cast<SyntheticAmp*>(findAmp(prop));
        if (!amp) {
            return fail(hresultFromErrno(EINVAL), "setAmp(): no such control");
        }
        if (value < amp->range.min || value > amp->range.max) {
            return failLogged(LogLevel::Error, hresultFromErrno(ERANGE),
                              "setAmp(): " + std::to_string(value) + " is out of range");
        }
        amp->value = value;
        amp->flags = flags;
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
    double frameRate() const override { return m_state->setup.framesPerSecond; }
    bool streamEnded() const override { return m_ended.load(std::memory_order_acquire); }

private:
    const CaptureCapability& current() const {
        const auto& formats = m_state->setup.formats;
        const int i = std::clamp(m_state->currentFormat, 0, static_cast<int>(formats.size()) - 1);
        return formats[static_cast<size_t>(i)];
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
    std::string streamLoop(CaptureCapability cap, const SampleSink& sink) {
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
        const double fps = setup.framesPerSecond > 0 ? setup.framesPerSecond : 30.0;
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
};

class SyntheticBackend final : public CaptureBackend {
public:
    explicit SyntheticBackend(SyntheticConfig config) {
        for (SyntheticDeviceSetup& setup : config.devices) {
            auto state = std::make_shared<DeviceState>();
            state->currentFormat = setup.initialFormat;
            state->setup = std::move(setup);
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
