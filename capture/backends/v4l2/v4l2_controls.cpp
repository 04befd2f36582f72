/*
 * Keeps a cache of the camera's controls and is the only path for reading and writing them. The
 * constructor enumerates every control once, filling m_list, with m_int64 holding at the same
 * index whether the control takes 64-bit values, then reads menus and values and subscribes to
 * events. set() writes one control and then re-reads the whole cache, reset() walks the writable
 * controls back to their defaults through set(), and readEvents() applies queued control events to
 * the cache. getAmp and setAmp map each AmpProperty onto a value control and an optional automatic
 * control in the same cache.
 */
#include "capture/backends/v4l2/v4l2_controls.h"

#include "mylib/log.h"
#include "mylib/system_error.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <map>

namespace pixmora::v4l2 {

namespace {

// The control that holds a property's value and the control that switches its automatic mode, each
// 0 where the camera standard has none.
struct AmpIds {
    uint32_t value = 0;
    uint32_t automatic = 0; // 0: none
};

// A zero value id (ColorEnable, or any value outside the switch) makes getAmp and setAmp fail with
// EINVAL and makes hasAnyAmp skip that property.
AmpIds ampIds(AmpProperty prop) {
    switch (prop) {
    case AmpProperty::Brightness:
        return {V4L2_CID_BRIGHTNESS, V4L2_CID_AUTOBRIGHTNESS};
    case AmpProperty::Contrast:
        return {V4L2_CID_CONTRAST, 0};
    case AmpProperty::Hue:
        return {V4L2_CID_HUE, V4L2_CID_HUE_AUTO};
    case AmpProperty::Saturation:
        return {V4L2_CID_SATURATION, 0};
    case AmpProperty::Sharpness:
        return {V4L2_CID_SHARPNESS, 0};
    case AmpProperty::Gamma:
        return {V4L2_CID_GAMMA, 0};
    case AmpProperty::ColorEnable:
        return {0, 0}; // V4L2 has no plain colour on/off control
    case AmpProperty::WhiteBalance:
        return {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE};
    case AmpProperty::BacklightCompensation:
        return {V4L2_CID_BACKLIGHT_COMPENSATION, 0};
    case AmpProperty::Gain:
        return {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN};
    }
    return {0, 0};
}

// Returns false and leaves type untouched for any other type, so describe() drops such controls.
bool controlType(uint32_t v4l2Type, ControlType& type) {
    switch (v4l2Type) {
    case V4L2_CTRL_TYPE_INTEGER:
    case V4L2_CTRL_TYPE_INTEGER64:
        type = ControlType::Integer;
        return true;
    case V4L2_CTRL_TYPE_BOOLEAN:
        type = ControlType::Boolean;
        return true;
    case V4L2_CTRL_TYPE_MENU:
        type = ControlType::Menu;
        return true;
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        type = ControlType::IntegerMenu;
        return true;
    case V4L2_CTRL_TYPE_BUTTON:
        type = ControlType::Button;
        return true;
    default:
        return false; // strings, bitmasks and compound controls are not offered
    }
}

// "User Controls" for the user class, as drivers name their class controls.
std::string defaultClassName(uint32_t controlClass) {
    switch (controlClass) {
    case V4L2_CTRL_CLASS_USER:
        return "User Controls";
    case V4L2_CTRL_CLASS_CAMERA:
        return "Camera Controls";
    default:
        return "Controls";
    }
}

} // namespace

// Each run of characters other than ASCII letters and digits becomes one underscore, and only
// between words: "  White Balance, Auto " gives "white_balance_auto". Bytes of 128 and above count
// as separators.
std::string controlKey(const std::string& name) {
    std::string key;
    bool pendingUnderscore = false;
    for (const char ch : name) {
        const auto u = static_cast<unsigned char>(ch);
        const bool alnum =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!alnum) {
            // Separators before the first kept character leave pendingUnderscore false, so the key
            // never starts with '_'; a pending one at the end is never written.
            pendingUnderscore = !key.empty();
            continue;
        }
        if (pendingUnderscore) {
            key += '_';
            pendingUnderscore = false;
        }
        key += static_cast<char>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
    }
    return key;
}

Controls::Controls(DeviceContext& device)
    : m_device(device) {
    enumerate();
}

// Returns false, with c left unchanged, for disabled controls and for types controlType() rejects.
bool Controls::describe(ControlInfo& c, const v4l2_query_ext_ctrl& q) {
    ControlType type{};
    if (!controlType(q.type, type) || (q.flags & V4L2_CTRL_FLAG_DISABLED) != 0) {
        return false;
    }
    c.id = q.id;
    c.name = fieldText(reinterpret_cast<const uint8_t*>(q.name), sizeof q.name);
    c.key = controlKey(c.name);
    c.type = type;
    c.controlClass = V4L2_CTRL_ID2CLASS(q.id);
    c.minimum = q.minimum;
    c.maximum = q.maximum;
    // A zero step would give the user no way to move the value, so it is taken as 1.
    c.step = q.step > 0 ? static_cast<int64_t>(q.step) : 1;
    c.defaultValue = q.default_value;
    c.inactive = (q.flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
    c.readOnly = (q.flags & V4L2_CTRL_FLAG_READ_ONLY) != 0;
    // Buttons hold no value to read, so they count as write-only and readValue() gives them their
    // default.
    c.writeOnly = (q.flags & V4L2_CTRL_FLAG_WRITE_ONLY) != 0 || type == ControlType::Button;
    c.isVolatile = (q.flags & V4L2_CTRL_FLAG_VOLATILE) != 0;
    return true;
}

void Controls::readMenu(ControlInfo& c) {
    c.items.clear();
    if (c.type != ControlType::Menu && c.type != ControlType::IntegerMenu) {
        return;
    }
    // A menu may skip indices (QUERYMENU fails for them); at most 256 items are asked for.
    for (int64_t i = std::max<int64_t>(c.minimum, 0); i <= c.maximum && i < 256; ++i) {
        v4l2_querymenu m{};
        m.id = c.id;
        m.index = static_cast<uint32_t>(i);
        if (m_device.call(VIDIOC_QUERYMENU, &m) != 0) {
            continue;
        }
        ControlMenuItem item;
        item.index = i;
        if (c.type == ControlType::IntegerMenu) {
            item.number = m.value;
            // For integer menus the shown name is the number itself, e.g. "24".
            item.name = std::to_string(m.value);
        } else {
            item.name = fieldText(m.name, sizeof m.name);
        }
        c.items.push_back(std::move(item));
    }
}

// Returns false and leaves c.value as it was when the read fails; write-only controls get their
// default and no device call.
bool Controls::readValue(ControlInfo& c) {
    if (c.writeOnly) {
        c.value = c.defaultValue;
        return true;
    }
    // The 64-bit flag is found by c's position in m_list, so c must be an element of m_list.
    const auto index = static_cast<size_t>(&c - m_list.data());
    v4l2_ext_control ctrl{};
    ctrl.id = c.id;
    v4l2_ext_controls ctrls{};
    ctrls.which = V4L2_CTRL_WHICH_CUR_VAL;
    ctrls.count = 1;
    ctrls.controls = &ctrl;
    if (m_device.call(VIDIOC_G_EXT_CTRLS, &ctrls) != 0) {
        return false;
    }
    c.value = index < m_int64.size() && m_int64[index] ? ctrl.value64 : ctrl.value;
    return true;
}

// Walks the driver's controls with the NEXT_CTRL flag: each call fills q with the control after
// q.id, up to 1024 entries. Class entries only supply class names. Names, menus, values and
// subscriptions are handled in a second pass, because a control's class name is only known once
// the whole walk is done. A single successful subscription is enough to set m_subscribed.
void Controls::enumerate() {
    m_list.clear();
    m_int64.clear();
    std::map<uint32_t, std::string> classNames;
    v4l2_query_ext_ctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    for (int guard = 0; guard < 1024 && m_device.call(VIDIOC_QUERY_EXT_CTRL, &q) == 0; ++guard) {
        if (q.type == V4L2_CTRL_TYPE_CTRL_CLASS) {
            classNames[V4L2_CTRL_ID2CLASS(q.id)] =
                fieldText(reinterpret_cast<const uint8_t*>(q.name), sizeof q.name);
        } else {
            ControlInfo c;
            if (describe(c, q)) {
                m_list.push_back(std::move(c));
                m_int64.push_back(q.type == V4L2_CTRL_TYPE_INTEGER64);
            }
        }
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    for (ControlInfo& c : m_list) {
        const auto name = classNames.find(c.controlClass);
        // A class the driver did not name, or named with an empty string, gets the fallback name,
        // e.g. "Camera Controls".
        c.className = name != classNames.end() && !name->second.empty()
                          ? name->second
                          : defaultClassName(c.controlClass);
        readMenu(c);
        if (!readValue(c)) {
            c.value = c.defaultValue;
        }
        v4l2_event_subscription sub{};
        sub.type = V4L2_EVENT_CTRL;
        sub.id = c.id;
        if (m_device.call(VIDIOC_SUBSCRIBE_EVENT, &sub) == 0) {
            m_subscribed = true;
        }
    }
    if (!m_list.empty()) {
        Log(LogLevel::Debug, LogArea::Capture,
            m_device.logLabel + ": " + std::to_string(m_list.size()) + " controls" +
                (m_subscribed ? ", with events" : ", without events"));
    }
}

// Re-queries each control in place without resizing m_list, so pointers into it stay valid. Class
// name and menu items are carried over; the menu is read again only when minimum or maximum moved.
// The value is re-read even when the query fails.
void Controls::refreshAll() {
    for (ControlInfo& c : m_list) {
        v4l2_query_ext_ctrl q{};
        q.id = c.id;
        if (m_device.call(VIDIOC_QUERY_EXT_CTRL, &q) == 0) {
            const int64_t min = c.minimum;
            const int64_t max = c.maximum;
            // describe() works on a copy, so a control that turns unsupported or disabled keeps
            // its previous description.
            ControlInfo fresh = c;
            if (describe(fresh, q)) {
                fresh.className = c.className;
                fresh.items = c.items;
                c = std::move(fresh);
                if (c.minimum != min || c.maximum != max) {
                    readMenu(c);
                }
            }
        }
        readValue(c);
    }
}

const ControlInfo* Controls::find(uint32_t id) const {
    for (const ControlInfo& c : m_list) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

ControlInfo* Controls::findMutable(uint32_t id) {
    return const_cast<ControlInfo*>(find(id));
}

// Picks the control whose automatic mode may be holding c: the first word of c's key is searched
// for in the keys of other controls for which isAutomaticMode holds. With
// "white_balance_temperature" the word is "white", so "white_balance_automatic" matches. A key
// without '_' uses the whole key; an empty key gives nullptr; the first match in driver order
// wins.
const ControlInfo* Controls::governor(const ControlInfo& c) const {
    const std::string word = c.key.substr(0, c.key.find('_'));
    if (word.empty()) {
        return nullptr;
    }
    for (const ControlInfo& other : m_list) {
        if (&other != &c && isAutomaticMode(other) && other.key.find(word) != std::string::npos) {
            return &other;
        }
    }
    return nullptr;
}

// Checked in this order: read-only, then inactive or EACCES with a governor (naming that governor,
// or no name when there is none), then by errno.
std::string Controls::refusalText(const ControlInfo& c, int err) const {
    if (c.readOnly) {
        return controlRefusalText(ControlRefusal::ReadOnly);
    }
    const ControlInfo* g = governor(c);
    if (c.inactive || (err == EACCES && g)) {
        return controlRefusalText(ControlRefusal::Governed, g ? g->name : std::string());
    }
    switch (err) {
    case ERANGE:
        return controlRefusalText(ControlRefusal::OutOfRange);
    case EINVAL:
    case EILSEQ:
        return controlRefusalText(ControlRefusal::NotAccepted);
    case EACCES:
    case EPERM:
        return controlRefusalText(ControlRefusal::NotNow);
    case EBUSY:
        return controlRefusalText(ControlRefusal::Busy);
    case ENODEV:
    case ENXIO:
        return controlRefusalText(ControlRefusal::Disconnected);
    case EIO:
    case EPROTO:
    case ETIMEDOUT:
        return controlRefusalText(ControlRefusal::NoAnswer);
    default:
        return "The camera refused this value (" + SystemErrorText("VIDIOC_S_EXT_CTRLS", err) +
               ").";
    }
}

// An unknown id makes no device call. Other controls are narrowed to 32 bits, so 5000000000 is
// sent as INT32_MAX. The cache is refreshed after every write, whether it succeeded or failed.
HResult Controls::set(uint32_t id, int64_t value, std::string& refusal) {
    refusal.clear();
    ControlInfo* c = findMutable(id);
    if (!c) {
        refusal = controlRefusalText(ControlRefusal::NoSuchControl);
        return hresultFromErrno(EINVAL); // the caller's slip, not the camera's: no log line
    }
    const auto index = static_cast<size_t>(c - m_list.data());
    v4l2_ext_control ctrl{};
    ctrl.id = id;
    if (m_int64[index]) {
        ctrl.value64 = value;
    } else {
        ctrl.value = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }
    v4l2_ext_controls ctrls{};
    ctrls.which = V4L2_CTRL_WHICH_CUR_VAL;
    ctrls.count = 1;
    ctrls.controls = &ctrl;
    const int err = m_device.call(VIDIOC_S_EXT_CTRLS, &ctrls);
    // Governed controls, ranges and values may all have moved: the cache follows the camera.
    refreshAll();
    // Looked up again after the refresh, so the checks below see the values the camera reports
    // now.
    c = findMutable(id);
    if (err != 0) {
        refusal = refusalText(*c, err);
        const std::string technical = SystemErrorText("VIDIOC_S_EXT_CTRLS", err);
        Log(LogLevel::Warning, LogArea::Capture,
            m_device.logLabel + ": " + c->name + " = " + std::to_string(value) +
                " refused: " + technical);
        return hresultFromErrno(err); // the device's failure record is for its stream
    }
    // Compares with the value read back after the write. Volatile controls change by themselves
    // and write-only ones have no value to read, so neither can show a mismatch.
    if (c->inactive && !c->writeOnly && !c->isVolatile && c->value != value) {
        // Taken without complaint but not applied: the governing automatic mode rules.
        refusal = refusalText(*c, EACCES);
        Log(LogLevel::Warning, LogArea::Capture,
            m_device.logLabel + ": " + c->name + " = " + std::to_string(value) +
                " not applied: the control is inactive");
        return kE_FAIL;
    }
    return kS_OK;
}

// Returns kS_FALSE when the camera has no controls. A failed write does not stop the rest; any
// failure makes the result kE_FAIL.
HResult Controls::reset() {
    if (m_list.empty()) {
        return kS_FALSE;
    }
    const std::vector<uint32_t> order = controlWriteOrder(m_list);
    HResult result = kS_OK;
    for (const uint32_t id : order) {
        const ControlInfo* c = find(id);
        // Read afresh each time: an automatic mode just set may have made this one inactive.
        if (!c || c->readOnly || c->writeOnly || c->inactive || c->value == c->defaultValue) {
            continue;
        }
        std::string refusal;
        if (failed(set(id, c->defaultValue, refusal))) {
            result = kE_FAIL; // logged by set(); the others are still reset
        }
    }
    return result;
}

// Drains the queued events, at most 4096 per call, without blocking. Events for controls not in
// the cache are skipped, each changed id is listed once, and with no subscription the list stays
// empty. On a device error the ids gathered so far stay in changedIds.
HResult Controls::readEvents(std::vector<uint32_t>& changedIds) {
    changedIds.clear();
    if (!m_subscribed) {
        return kS_OK;
    }
    for (int guard = 0; guard < 4096; ++guard) {
        v4l2_event ev{};
        const int err = m_device.call(VIDIOC_DQEVENT, &ev);
        if (err == ENOENT || err == EAGAIN) {
            break; // none waiting
        }
        if (err != 0) {
            return hresultFromErrno(err); // unplugged: the stream reports it
        }
        if (ev.type != V4L2_EVENT_CTRL) {
            continue;
        }
        ControlInfo* c = findMutable(ev.id);
        if (!c) {
            continue;
        }
        const auto& e = ev.u.ctrl;
        const auto index = static_cast<size_t>(c - m_list.data());
        if (e.changes & V4L2_EVENT_CTRL_CH_VALUE) {
            // As in readValue(), the 64-bit flag decides which member of the event carries the
            // value.
            c->value = m_int64[index] ? e.value64 : e.value;
        }
        if (e.changes & V4L2_EVENT_CTRL_CH_FLAGS) {
            c->inactive = (e.flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
            c->readOnly = (e.flags & V4L2_CTRL_FLAG_READ_ONLY) != 0;
            c->isVolatile = (e.flags & V4L2_CTRL_FLAG_VOLATILE) != 0;
        }
        if (e.changes & V4L2_EVENT_CTRL_CH_RANGE) {
            c->minimum = e.minimum;
            c->maximum = e.maximum;
            c->step = e.step > 0 ? e.step : 1;
            c->defaultValue = e.default_value;
            // A changed range may add or remove menu entries, so the items are read again.
            readMenu(*c);
        }
        if (std::find(changedIds.begin(), changedIds.end(), c->id) == changedIds.end()) {
            changedIds.push_back(c->id);
        }
    }
    return kS_OK;
}

// True as soon as any property's value control exists; each index from 0 to kAmpPropertyCount - 1
// is cast to an AmpProperty.
bool Controls::hasAnyAmp() const {
    for (int i = 0; i < kAmpPropertyCount; ++i) {
        const uint32_t id = ampIds(static_cast<AmpProperty>(i)).value;
        if (id != 0 && find(id)) {
            return true;
        }
    }
    return false;
}

// kS_FALSE when the camera has none of the amplifier controls, EINVAL through the device's failure
// record when it lacks only this one. Every number is clamped into the int32 range. Auto is
// offered when an automatic control exists and is reported as in use when that control's value is
// non-zero.
HResult Controls::getAmp(AmpProperty prop, AmpRange& range, int32_t& value, int32_t& flags) {
    if (!hasAnyAmp()) {
        return kS_FALSE;
    }
    const AmpIds ids = ampIds(prop);
    ControlInfo* c = ids.value ? findMutable(ids.value) : nullptr;
    if (!c) {
        return m_device.fail(hresultFromErrno(EINVAL), "getAmp(): no such control");
    }
    if (c->isVolatile) {
        readValue(*c); // the camera changes it by itself
    }
    const ControlInfo* a = ids.automatic ? find(ids.automatic) : nullptr;
    const auto narrow = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    range.min = narrow(c->minimum);
    range.max = narrow(c->maximum);
    range.step = narrow(c->step);
    range.defaultValue = narrow(c->defaultValue);
    range.capsFlags = kAmpFlagsManual | (a ? kAmpFlagsAuto : 0);
    value = narrow(c->value);
    flags = a && a->value != 0 ? kAmpFlagsAuto : kAmpFlagsManual;
    return kS_OK;
}

// The automatic control is written first. Asking for auto stops there; asking for manual then
// writes the value. With no automatic control the auto flag is ignored and the value is written.
// The refusal text is not passed on.
HResult Controls::setAmp(AmpProperty prop, int32_t value, int32_t flags) {
    if (!hasAnyAmp()) {
        return kS_FALSE;
    }
    const AmpIds ids = ampIds(prop);
    if (!ids.value || !find(ids.value)) {
        return m_device.fail(hresultFromErrno(EINVAL), "setAmp(): no such control");
    }
    std::string refusal;
    const bool wantAuto = (flags & kAmpFlagsAuto) != 0;
    if (ids.automatic && find(ids.automatic)) {
        if (const HResult hr = set(ids.automatic, wantAuto ? 1 : 0, refusal); failed(hr)) {
            return hr;
        }
        if (wantAuto) {
            return kS_OK; // the device now chooses the value itself
        }
    }
    return set(ids.value, value, refusal);
}

} // namespace pixmora::v4l2
