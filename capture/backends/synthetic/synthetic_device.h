#pragma once
// What the parts of the synthetic camera share: a device's state between openings and the open
// device itself. synthetic_device.cpp holds the formats, frame intervals and failure record,
// synthetic_stream.cpp the streaming thread (pattern, scenes, replayed footage),
// synthetic_controls.cpp the controls, and synthetic_backend.cpp lists the devices and opens them.
//
// Threads: everything here belongs to the owning thread, except what the streaming thread reads
// (the `unplugged` and `brightness` atomics, m_stop under m_mutex, m_ended).

#include "capture/backends/synthetic/synthetic_backend.h"
#include "mylib/log.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pixmora::synthetic {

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

// "White Balance Temperature" -> "white_balance_temperature".
std::string keyOf(const std::string& name);
// The one control list: the amplifier controls, then the setup's own, governed ones marked.
void buildControls(DeviceState& state);
// A rate as an interval: 30 -> 1/30, 12.5 -> 2/25.
FrameInterval intervalOf(double fps);

class SyntheticDevice final : public CaptureDevice {
public:
    explicit SyntheticDevice(std::shared_ptr<DeviceState> state)
        : m_state(std::move(state)) {}
    ~SyntheticDevice() override { stop(); }

    HResult capabilityCount(int& count) override;
    HResult capability(int index, CaptureCapability& cap) override;
    HResult currentFormat(CaptureFormat& format) override;
    HResult setFormat(int index) override;
    HResult run(SampleSink sink) override;
    void stop() override;
    HResult getAmp(AmpProperty prop, AmpRange& range, int32_t& value, int32_t& flags) override;
    HResult setAmp(AmpProperty prop, int32_t value, int32_t flags) override;
    std::string identity() const override;
    HResult frameIntervals(int index, std::vector<FrameInterval>& intervals) override;
    HResult setFrameInterval(const FrameInterval& interval) override;
    FrameInterval currentFrameInterval() override;
    HResult controls(std::vector<ControlInfo>& list) override;
    HResult setControl(uint32_t id, int64_t value, std::string& refusal) override;
    HResult resetControls() override;
    HResult readControlEvents(std::vector<uint32_t>& changedIds) override;
    std::string lastError() const override { return m_lastError; }
    std::string failureText() const override;
    double frameRate() const override { return m_rate; }
    bool streamEnded() const override { return m_ended.load(std::memory_order_acquire); }

private:
    const CaptureCapability& current() const;

    ControlInfo* findControl(uint32_t id);
    std::string governorName(uint32_t governed);
    // Writes a value the checks let through, and what follows from it: the controls it governs
    // turn active or inactive (reported by readControlEvents), Brightness shifts the picture.
    void store(ControlInfo& c, int64_t value);
    const SyntheticAmp* findAmp(AmpProperty prop) const;

    // "\"Pixmora Test Camera\"": the device as log lines and messages name it.
    std::string label() const { return "\"" + m_state->setup.name + "\""; }
    std::string disconnectedText() const { return "The camera " + label() + " was disconnected."; }

    // Records a failure that the caller may take in its stride (a missing control).
    HResult fail(HResult hr, std::string text, std::string plain = {});
    // Records a failure and logs it once, here, as the device's own.
    HResult failLogged(LogLevel level, HResult hr, std::string text, std::string plain = {});

    // Streaming thread: paces frames on an absolute schedule so the rate does not drift. Returns
    // why the stream ended by itself, or nothing when stop() ended it.
    std::string streamLoop(CaptureCapability cap, double framesPerSecond, const SampleSink& sink);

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

} // namespace pixmora::synthetic
