// A camera's profile in the settings file: keys, parsing, and the order of applying it.
#include "capture/camera_profile.h"

#include "capture/capture_backend.h"
#include "mylib/ini_file.h"
#include "mylib/ini_settings.h"
#include "mylib/log.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace pixmora {

namespace {

// Removes spaces and tabs from the front, and spaces, tabs and carriage returns from the back, so
// a value read from a file with CRLF line endings still parses; a string of blanks alone becomes
// empty.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Parses all of `text` as one integer of type T. Surrounding blanks and one leading '+' are
// accepted because from_chars does not take '+'. Any character left over fails, so " +250 " gives
// 250 but "30x" and "1 2" give false. A number too big for T also gives false, since from_chars
// then reports an error.
template<typename T>
bool parseWhole(std::string_view text, T& value) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Compares after tolower on each byte cast to unsigned char, so "control.gain" matches the prefix
// "Control.".
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

// stable_partition keeps the order inside each group: [exposure_time_absolute, auto_exposure,
// gain] becomes [auto_exposure, exposure_time_absolute, gain].
void OrderForApplying(std::vector<ControlWrite>& writes) {
    std::stable_partition(writes.begin(), writes.end(),
                          [](const ControlWrite& w) { return isAutomaticMode(w.key, w.type); });
}

// An interval of 1 and 30 gives "1/30". The empty string for an invalid interval makes setFormat
// remove the key instead of writing it.
std::string IntervalText(const FrameInterval& interval) {
    if (!interval.valid()) {
        return {};
    }
    return std::to_string(interval.numerator) + "/" + std::to_string(interval.denominator);
}

// Parses into a local, so `interval` is left untouched on any failure. "1/30" splits at the first
// '/', and "30/2" after it fails the whole-number parse, so "1/30/2" is rejected.
bool ParseInterval(const std::string& text, FrameInterval& interval) {
    const std::string_view t = trimmed(text);
    const size_t slash = t.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    FrameInterval parsed;
    if (!parseWhole(t.substr(0, slash), parsed.numerator) ||
        !parseWhole(t.substr(slash + 1), parsed.denominator) || !parsed.valid()) {
        return false;
    }
    interval = parsed;
    return true;
}

// An identity of "usb[1]" gives the section "Camera usb_1_".
std::string CameraProfiles::SectionName(const std::string& identity) {
    std::string name = "Camera " + identity;
    for (char& c : name) {
        if (c == '[' || c == ']' || c == '\n' || c == '\r' || c == '\0') {
            c = '_';
        }
    }
    return name;
}

std::string CameraProfiles::lastCamera() {
    return m_ini.readstring(kLastKey, std::string(), kCamerasSection);
}

void CameraProfiles::setLastCamera(const std::string& identity) {
    // An empty identity is never stored.
    if (identity.empty() || lastCamera() == identity) {
        return; // no write: a file the user never changed stays as it is
    }
    try {
        m_ini.writestring(kLastKey, identity, kCamerasSection);
    } catch (const IniWriteError& e) {
        writeRefused(e);
    }
}

// A missing interval key, or one that does not parse, leaves the interval invalid, which means the
// fastest. If the code is not four characters or either size is not positive, an empty
// StoredFormat is returned even when other keys were read. The warning goes through Log, not
// warnOnce, so it is repeated on every call.
StoredFormat CameraProfiles::format(const std::string& identity) {
    const std::string section = SectionName(identity);
    StoredFormat stored;
    stored.fourCC = m_ini.readstring(kFormatKey, std::string(), section);
    stored.width = m_ini.readinteger(kWidthKey, 0, section);
    stored.height = m_ini.readinteger(kHeightKey, 0, section);
    const std::string interval = m_ini.readstring(kIntervalKey, std::string(), section);
    if (!interval.empty() && !ParseInterval(interval, stored.interval)) {
        Log(LogLevel::Warning, LogArea::Settings,
            "camera profile [" + section + "]: the frame interval \"" + interval +
                "\" is not a fraction like 1/30; the fastest is taken");
    }
    if (!stored.valid()) {
        return {};
    }
    return stored;
}

// An invalid format writes nothing. An invalid interval removes the key, so an interval kept for
// an earlier format does not outlive it.
void CameraProfiles::setFormat(const std::string& identity, const StoredFormat& format) {
    if (!format.valid()) {
        return;
    }
    writeKey(identity, kFormatKey, format.fourCC);
    writeKey(identity, kWidthKey, std::to_string(format.width));
    writeKey(identity, kHeightKey, std::to_string(format.height));
    if (format.interval.valid()) {
        writeKey(identity, kIntervalKey, IntervalText(format.interval));
    } else {
        deleteKey(identity, kIntervalKey);
    }
}

void CameraProfiles::controlChanged(const std::string& identity, const ControlInfo& control,
                                    int64_t value) {
    // Only writable values are kept; the key is "Control." followed by the control's own key.
    if (control.key.empty() || control.type == ControlType::Button || control.readOnly) {
        return;
    }
    const std::string key = kControlPrefix + control.key;
    // Setting a control back to its default removes the key, so the section holds only what
    // differs from the camera.
    if (value == control.defaultValue) {
        deleteKey(identity, key);
    } else {
        writeKey(identity, key, std::to_string(value));
    }
}

// Every key of the section is listed first and then filtered. The prefix test ignores case, and
// keys without the prefix stay.
void CameraProfiles::forgetControls(const std::string& identity) {
    std::vector<std::string> keys;
    m_ini.ReadSection(SectionName(identity), keys);
    for (const std::string& key : keys) {
        if (startsWithNoCase(key, kControlPrefix)) {
            deleteKey(identity, key);
        }
    }
}

// The returned names have the prefix removed: "Control.gain=12" gives {"gain", 12}. If two keys
// differ only in the case of the prefix, emplace keeps the first one read.
std::map<std::string, int64_t> CameraProfiles::storedControls(const std::string& identity) {
    std::map<std::string, int64_t> stored;
    const std::string section = SectionName(identity);
    std::vector<std::string> keys;
    m_ini.ReadSection(section, keys);
    const std::string_view prefix(kControlPrefix);
    for (const std::string& key : keys) {
        if (!startsWithNoCase(key, prefix)) {
            continue;
        }
        int64_t value = 0;
        if (parseWhole(m_ini.readstring(key, std::string(), section), value)) {
            stored.emplace(key.substr(prefix.size()), value);
        }
    }
    return stored;
}

// Each prefixed key is matched by its exact, case-sensitive name against the camera's controls.
// The reasons to skip are tested in order: not offered, then not settable, then not a number, and
// each skip is logged through warnOnce. A write takes its id and type from the camera's
// description, not from the file.
std::vector<ControlWrite> CameraProfiles::plan(const std::string& identity,
                                               const std::vector<ControlInfo>& controls) {
    std::vector<ControlWrite> writes;
    const std::string section = SectionName(identity);
    std::vector<std::string> keys;
    m_ini.ReadSection(section, keys);
    const std::string_view prefix(kControlPrefix);
    for (const std::string& key : keys) {
        if (!startsWithNoCase(key, prefix)) {
            continue;
        }
        const std::string name = key.substr(prefix.size());
        const std::string text = m_ini.readstring(key, std::string(), section);
        const auto found = std::find_if(controls.begin(), controls.end(),
                                        [&](const ControlInfo& c) { return c.key == name; });
        int64_t value = 0;
        std::string why;
        if (found == controls.end()) {
            why = "the camera does not offer it";
        } else if (found->readOnly || found->type == ControlType::Button) {
            why = "the camera does not let it be set";
        } else if (!parseWhole(text, value)) {
            why = "\"" + text + "\" is not a whole number";
        }
        if (!why.empty()) {
            warnOnce(LogArea::Settings, "camera profile [" + section + "]: the stored setting " +
                                            key + " is skipped: " + why);
            continue;
        }
        writes.push_back({found->id, found->key, found->type, value});
    }
    OrderForApplying(writes);
    return writes;
}

int CameraProfiles::apply(const std::string& identity, CaptureDevice& device) {
    std::vector<ControlInfo> controls;
    // If the controls cannot be listed, nothing is written and 0 is returned.
    if (failed(device.controls(controls))) {
        return 0;
    }
    // Looks up a description by id in the list read before any write; the ranges used below come
    // from that snapshot.
    const auto described = [&](uint32_t id) -> const ControlInfo* {
        const auto it = std::find_if(controls.begin(), controls.end(),
                                     [id](const ControlInfo& c) { return c.id == id; });
        return it == controls.end() ? nullptr : &*it;
    };
    const std::string section = SectionName(identity);
    int taken = 0;
    std::string applied;
    for (const ControlWrite& write : plan(identity, controls)) {
        const std::string setting = kControlPrefix + write.key + "=" + std::to_string(write.value);
        // A number outside the range (a hand-edited file, another camera of the same name) is
        // brought into it here, as a V4L2 driver would, so every camera takes the same; the file
        // keeps what the user wrote.
        int64_t value = write.value;
        // The range is checked only for integer controls with a description; booleans and menus
        // are written as stored. A stored 999 with a range of 0..255 writes 255.
        const ControlInfo* info = described(write.id);
        const bool outside = info && write.type == ControlType::Integer &&
                             (value < info->minimum || value > info->maximum);
        std::string range;
        if (outside) {
            range = std::to_string(info->minimum) + ".." + std::to_string(info->maximum);
            value = std::clamp(value, info->minimum, info->maximum);
        }
        std::string refusal;
        // A refused write is not counted and gets no entry in the applied line.
        if (failed(device.setControl(write.id, value, refusal))) {
            warnOnce(LogArea::Capture, "camera profile [" + section + "]: the stored setting " +
                                           setting + " is skipped: " + refusal);
            continue;
        }
        // After a clamped write the controls are read again to report what the camera really
        // holds, which may differ after its own rounding to a step. If that read fails, the
        // clamped value is reported.
        if (outside) {
            std::vector<ControlInfo> now;
            if (!failed(device.controls(now))) {
                for (const ControlInfo& c : now) {
                    if (c.id == write.id) {
                        value = c.value; // what the camera took, after its own rounding
                    }
                }
            }
            warnOnce(LogArea::Capture, "camera profile [" + section + "]: the stored setting " +
                                           kControlPrefix + write.key + ": " +
                                           std::to_string(write.value) + " is outside " + range +
                                           "; the camera took " + std::to_string(value));
        }
        applied += " " + std::string(kControlPrefix) + write.key + "=" + std::to_string(value);
        ++taken;
    }
    // No info line is logged when the camera took nothing.
    if (taken > 0) {
        Log(LogLevel::Info, LogArea::Capture,
            "camera profile [" + section + "] applied:" + applied);
    }
    return taken;
}

void CameraProfiles::beginOpening() {
    // apply never clears this set, so applying the profile again before the next opening logs none
    // of the same warnings.
    m_said.clear();
}

void CameraProfiles::warnOnce(LogArea area, const std::string& text) {
    // The whole text is the key. A warning is therefore said again when any part of its text
    // differs, such as another refusal or value.
    if (m_said.insert(text).second) {
        Log(LogLevel::Warning, area, text);
    }
}

void CameraProfiles::writeKey(const std::string& identity, const std::string& key,
                              const std::string& value) {
    const std::string section = SectionName(identity);
    try {
        // The default is a one-character NUL string rather than empty, so a missing key differs
        // even from an empty value and is written. An equal stored value skips the write and
        // leaves the file untouched.
        if (m_ini.readstring(key, std::string(1, '\0'), section) != value) {
            m_ini.writestring(key, value, section);
        }
    } catch (const IniWriteError& e) {
        writeRefused(e);
    }
}

void CameraProfiles::deleteKey(const std::string& identity, const std::string& key) {
    try {
        m_ini.DeleteKey(key, SectionName(identity));
    } catch (const IniWriteError& e) {
        writeRefused(e);
    }
}

void CameraProfiles::writeRefused(const IniWriteError&) {
    // The settings store has logged the refusal, once per cause; the window tells the user when
    // it closes. The camera keeps what it has.
}

} // namespace pixmora
