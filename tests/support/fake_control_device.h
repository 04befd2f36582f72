#pragma once
// A camera with controls and nothing else, for tests of the camera settings dialog and of
// camera profiles: it keeps a list of ControlInfo, takes writes as a driver does (refuses values
// out of range, off the step, not in a menu, and writes to read-only controls, with a reason in
// plain words), greys a value while its automatic mode is on, records every write, and hands out
// control events the test queues.

#include "capture/capture_backend.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pixmora::test {

// The control ids of FakeControlDevice::Webcam().
enum FakeControlId : uint32_t {
    kFakeBrightness = 1,
    kFakeAutoExposure,
    kFakeExposureTime,
    kFakePowerLine,
    kFakeBacklight,
    kFakeZoomSteps,
    kFakeFocusAuto,
    kFakeFocus,
    kFakeRestart,
    kFakeGainNow,
};

class FakeControlDevice : public CaptureDevice {
public:
    // An automatic mode: while `autoId` does not hold `manualValue`, `governedId` is inactive.
    struct Governs {
        uint32_t autoId;
        int64_t manualValue;
        uint32_t governedId;
    };

    std::vector<ControlInfo> list;
    std::vector<Governs> governs;
    std::vector<std::pair<uint32_t, int64_t>> writes; // every write the device took, in order
    std::vector<uint32_t> pendingEvents;              // ids readControlEvents() reports
    std::map<uint32_t, std::string> refuse;           // writes refused with this reason
    int resets = 0;

    // A webcam's worth of controls of every type, in two classes.
    static FakeControlDevice Webcam() {
        FakeControlDevice d;
        const uint32_t user = 0x980000, camera = 0x9a0000;
        auto add = [&](uint32_t id, const char* key, const char* name, ControlType type,
                       uint32_t cls, int64_t min, int64_t max, int64_t step, int64_t def) {
            ControlInfo c;
            c.id = id;
            c.key = key;
            c.name = name;
            c.type = type;
            c.controlClass = cls;
            c.className = cls == user ? "User Controls" : "Camera Controls";
            c.minimum = min;
            c.maximum = max;
            c.step = step;
            c.defaultValue = def;
            c.value = def;
            d.list.push_back(c);
            return &d.list.back();
        };
        add(kFakeBrightness, "brightness", "Brightness", ControlType::Integer, user, -64, 64, 2, 0);
        {
            ControlInfo* c = add(kFakePowerLine, "power_line_frequency", "Power Line Frequency",
                                 ControlType::Menu, user, 0, 2, 1, 1);
            c->items = {{0, "Disabled", 0}, {1, "50 Hz", 0}, {2, "60 Hz", 0}};
        }
        add(kFakeBacklight, "backlight_compensation", "Backlight Compensation",
            ControlType::Boolean, user, 0, 1, 1, 0);
        add(kFakeGainNow, "gain", "Gain", ControlType::Integer, user, 0, 255, 1, 32)->readOnly =
            true;
        {
            ControlInfo* c = add(kFakeAutoExposure, "auto_exposure", "Auto Exposure",
                                 ControlType::Menu, camera, 1, 3, 1, 3);
            c->items = {{1, "Manual Mode", 0}, {3, "Aperture Priority Mode", 0}};
        }
        add(kFakeExposureTime, "exposure_time_absolute", "Exposure Time, Absolute",
            ControlType::Integer, camera, 3, 2047, 1, 250)
            ->inactive = true;
        {
            ControlInfo* c = add(kFakeZoomSteps, "zoom_steps", "Zoom Steps",
                                 ControlType::IntegerMenu, camera, 0, 2, 1, 0);
            c->items = {{0, "1", 1}, {1, "2", 2}, {2, "4", 4}};
        }
        add(kFakeFocusAuto, "focus_automatic_continuous", "Focus, Automatic Continuous",
            ControlType::Boolean, camera, 0, 1, 1, 1);
        add(kFakeFocus, "focus_absolute", "Focus (absolute)", ControlType::Integer, camera, 0, 250,
            5, 0)
            ->inactive = true;
        {
            ControlInfo* c = add(kFakeRestart, "pan_tilt_reset", "Pan/Tilt Reset",
                                 ControlType::Button, camera, 0, 0, 0, 0);
            c->writeOnly = true;
        }
        d.governs = {{kFakeAutoExposure, 1, kFakeExposureTime}, {kFakeFocusAuto, 0, kFakeFocus}};
        return d;
    }

    ControlInfo* find(uint32_t id) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const ControlInfo& c) { return c.id == id; });
        return it == list.end() ? nullptr : &*it;
    }
    // The camera changes a value by itself (an automatic mode at work) and says so.
    void changeByItself(uint32_t id, int64_t value) {
        find(id)->value = value;
        pendingEvents.push_back(id);
    }

    HResult controls(std::vector<ControlInfo>& out) override {
        out = list;
        return kS_OK;
    }
    HResult setControl(uint32_t id, int64_t value, std::string& refusal) override {
        ControlInfo* c = find(id);
        if (!c) {
            refusal = "The camera has no such setting.";
            return kE_FAIL;
        }
        if (const auto r = refuse.find(id); r != refuse.end()) {
            refusal = r->second;
            return hresultFromErrno(16);
        }
        if (c->readOnly) {
            refusal = "The camera refused the change: this setting can only be read.";
            return kE_FAIL;
        }
        if (c->type != ControlType::Button) {
            const bool inMenu =
                c->items.empty() || std::any_of(c->items.begin(), c->items.end(),
                                                [&](const auto& i) { return i.index == value; });
            const bool onStep = c->step <= 1 || (value - c->minimum) % c->step == 0;
            if (value < c->minimum || value > c->maximum || !inMenu || !onStep) {
                refusal = "The camera refused the value: it is out of range.";
                return kE_FAIL;
            }
            c->value = value;
        }
        writes.emplace_back(id, value);
        applyGoverns();
        return kS_OK;
    }
    HResult resetControls() override {
        ++resets;
        for (ControlInfo& c : list) {
            if (!c.readOnly && c.type != ControlType::Button) {
                c.value = c.defaultValue;
            }
        }
        applyGoverns();
        return kS_OK;
    }
    HResult readControlEvents(std::vector<uint32_t>& changed) override {
        changed = std::exchange(pendingEvents, {});
        return kS_OK;
    }

    // Nothing to stream.
    HResult capabilityCount(int& count) override {
        count = 0;
        return kS_OK;
    }
    HResult capability(int, CaptureCapability&) override { return kE_FAIL; }
    HResult currentFormat(CaptureFormat&) override { return kE_FAIL; }
    HResult setFormat(int) override { return kE_FAIL; }
    HResult run(SampleSink) override { return kE_FAIL; }
    void stop() override {}
    HResult getAmp(AmpProperty, AmpRange&, int32_t&, int32_t&) override { return kS_FALSE; }
    HResult setAmp(AmpProperty, int32_t, int32_t) override { return kS_FALSE; }
    std::string lastError() const override { return {}; }

private:
    void applyGoverns() {
        for (const Governs& g : governs) {
            ControlInfo* governed = find(g.governedId);
            const bool inactive = find(g.autoId)->value != g.manualValue;
            if (governed->inactive != inactive) {
                governed->inactive = inactive;
                pendingEvents.push_back(g.governedId);
            }
        }
    }
};

} // namespace pixmora::test
