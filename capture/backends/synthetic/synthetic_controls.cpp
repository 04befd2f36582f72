// The synthetic device's controls: one list of every type (the amplifier controls are views of
// it), governed controls that turn inactive with their automatic mode, and the events that
// report it.

#include "capture/backends/synthetic/synthetic_device.h"

#include <algorithm>
#include <cerrno>

namespace pixmora::synthetic {

namespace {

// The fallback is reached only for a value outside the listed enumerators.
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

} // namespace

// "White Balance Temperature" -> "white_balance_temperature".
std::string keyOf(const std::string& name) {
    // Letters are lowered and digits kept; any run of other characters becomes one '_', which is
    // not written at the start and is trimmed at the end; bytes outside ASCII also count as
    // separators.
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
    // Every property starts as manual, and each configured amplifier then puts in its own flags.
    for (int i = 0; i < kAmpPropertyCount; ++i) {
        state.ampFlags[i] = kAmpFlagsManual;
    }
    for (const SyntheticAmp& amp : state.setup.amps) {
        ControlInfo c;
        // The id is the base plus the enum's value, which is also how getAmp() and setAmp() find
        // it.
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
            // Seeding the atomic here makes the first picture match the starting Brightness.
            state.brightness = amp.value;
        }
    }
    for (const ControlInfo& c : state.setup.controls) {
        state.controls.push_back(c);
    }
    // A governed control is inactive while its governor's value differs from manualValue; with the
    // default Auto Exposure at 0 and manual at 1, Exposure Time starts inactive; a pair whose ids
    // are not both present is skipped.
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

// S_FALSE means the device has no amplifier controls at all, and EINVAL means this one property is
// missing; the range and value are read from the control list, so writes made through setControl()
// show here, while the caps flags stay the setup's.
HResult SyntheticDevice::getAmp(AmpProperty prop, AmpRange& range, int32_t& value, int32_t& flags) {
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

// Only the range is checked: unlike setControl(), no step rounding and no inactive check; the
// flags are kept as given and the failure is logged.
HResult SyntheticDevice::setAmp(AmpProperty prop, int32_t value, int32_t flags) {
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

// The caller gets a copy of the list as it stands, values and inactive marks included.
HResult SyntheticDevice::controls(std::vector<ControlInfo>& list) {
    list = m_state->controls;
    return kS_OK;
}

// The checks run in order: existence, read-only, button, inactive, range, menu membership, then
// rounding to the step.
HResult SyntheticDevice::setControl(uint32_t id, int64_t value, std::string& refusal) {
    refusal.clear();
    ControlInfo* c = findControl(id);
    if (!c) {
        refusal = controlRefusalText(ControlRefusal::NoSuchControl);
        return hresultFromErrno(EINVAL);
    }
    // A refusal is logged and handed back as text but does not go through fail(), so lastError()
    // and failureText() keep what they held.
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
    // The refusal names the governor, for example Auto Exposure for Exposure Time while Auto Mode
    // is on.
    if (c->inactive) {
        return refuse(EACCES, ControlRefusal::Governed, governorName(id));
    }
    if (value < c->minimum || value > c->maximum) {
        return refuse(ERANGE, ControlRefusal::OutOfRange);
    }
    // A menu value must be the index of a listed item, not just a number inside the range.
    if (c->type == ControlType::Menu || c->type == ControlType::IntegerMenu) {
        const bool listed = std::any_of(c->items.begin(), c->items.end(),
                                        [&](const ControlMenuItem& i) { return i.index == value; });
        if (!listed) {
            return refuse(EINVAL, ControlRefusal::NotAccepted);
        }
    }
    if (c->type == ControlType::Integer && c->step > 1) {
        // Rounds to the nearest step from the minimum: for White Balance Temperature (2800, step
        // 10), 4604 gives 4600 and 4605 gives 4610; the min() then keeps a value rounded up from
        // inside the range from passing the maximum.
        value = c->minimum + (value - c->minimum + c->step / 2) / c->step * c->step;
        value = std::min(value, c->maximum);
    }
    store(*c, value);
    return kS_OK;
}

// S_FALSE when there are no controls; any one refusal makes the result E_FAIL, but the remaining
// controls are still reset.
HResult SyntheticDevice::resetControls() {
    if (m_state->controls.empty()) {
        return kS_FALSE;
    }
    HResult result = kS_OK;
    for (const uint32_t id : controlWriteOrder(m_state->controls)) {
        const ControlInfo* c = findControl(id);
        // Read afresh: an automatic mode just reset may have made this one inactive.
        if (!c || c->readOnly || c->writeOnly || c->type == ControlType::Button || c->inactive ||
            c->value == c->defaultValue) {
            continue;
        }
        std::string refusal;
        if (failed(setControl(id, c->defaultValue, refusal))) {
            result = kE_FAIL;
        }
    }
    return result;
}

// Ids are reported once each, in the order they first changed, and the queue is emptied, so each
// change is reported only once.
HResult SyntheticDevice::readControlEvents(std::vector<uint32_t>& changedIds) {
    changedIds.clear();
    for (const uint32_t id : m_state->pendingEvents) {
        if (std::find(changedIds.begin(), changedIds.end(), id) == changedIds.end()) {
            changedIds.push_back(id);
        }
    }
    m_state->pendingEvents.clear();
    return kS_OK;
}

ControlInfo* SyntheticDevice::findControl(uint32_t id) {
    for (ControlInfo& c : m_state->controls) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

// Empty when the control has no governor or the governor is not in the list.
std::string SyntheticDevice::governorName(uint32_t governed) {
    for (const SyntheticGovernance& g : m_state->setup.governance) {
        if (g.governed == governed) {
            if (const ControlInfo* c = findControl(g.governor)) {
                return c->name;
            }
        }
    }
    return {};
}

// Brightness is recognised by its key, so any control with the key "brightness" moves the picture;
// an event is queued only when a governed control's inactive state actually flips, and the control
// just written is never queued.
void SyntheticDevice::store(ControlInfo& c, int64_t value) {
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

const SyntheticAmp* SyntheticDevice::findAmp(AmpProperty prop) const {
    for (const SyntheticAmp& amp : m_state->setup.amps) {
        if (amp.prop == prop) {
            return &amp;
        }
    }
    return nullptr;
}
} // namespace pixmora::synthetic
