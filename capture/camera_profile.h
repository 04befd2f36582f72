#pragma once
// A camera's profile in the settings file: what the user chose for one camera, kept in a section
// of its own named "Camera " + the camera's stable identity, readable by a person:
//
//   [Cameras]
//   Last=platform:vivid-000            the camera chosen last
//
//   [Camera platform:vivid-000]
//   Format=YUY2                        the capture format chosen last, with its size
//   Width=1280
//   Height=720
//   Interval=1/30                      the frame interval in seconds (30 frames a second)
//   Control.exposure_time_absolute=250 a control the user changed, by its stable key
//
// Only controls the user changed are kept: a control set back to the camera's default loses its
// key, and "Reset to defaults" removes them all, so a camera's own defaults stay the camera's.
// Keys this class does not know (other parts of the program keep their own keys in the same
// section) are left alone. A section appears only once the user changed something.
//
// Plain C++; used on the user-interface thread. A write the settings file refuses is logged by
// the settings store (once per cause) and otherwise ignored: the camera keeps what it has.

#include "capture/camera_controls.h"
#include "mylib/log.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pixmora {

class CaptureDevice;
class IniWriteError;
class TIniSettings;

// A capture format as the profile keeps it.
struct StoredFormat {
    std::string fourCC; // "YUY2", "MJPG"
    int32_t width = 0;
    int32_t height = 0;
    FrameInterval interval; // invalid: the fastest the format lists
    bool valid() const { return fourCC.size() == 4 && width > 0 && height > 0; }
};

// One control write of a profile being applied.
struct ControlWrite {
    uint32_t id = 0;
    std::string key;
    ControlType type = ControlType::Integer;
    int64_t value = 0;
};

// Puts automatic modes (isAutomaticMode()) before the values they govern (auto exposure before
// the exposure time, autofocus before the focus, automatic white balance before the
// temperature, auto gain before the gain); otherwise the order stays as given. A camera refuses
// or ignores a value while its automatic mode still governs it.
void OrderForApplying(std::vector<ControlWrite>& writes);

// "1/30" for an interval, "" for an invalid one; and back: false for anything but two whole
// positive numbers around one '/'.
std::string IntervalText(const FrameInterval& interval);
bool ParseInterval(const std::string& text, FrameInterval& interval);

class CameraProfiles {
public:
    explicit CameraProfiles(TIniSettings& ini)
        : m_ini(ini) {}

    static constexpr const char* kCamerasSection = "Cameras";
    static constexpr const char* kLastKey = "Last";
    static constexpr const char* kFormatKey = "Format";
    static constexpr const char* kWidthKey = "Width";
    static constexpr const char* kHeightKey = "Height";
    static constexpr const char* kIntervalKey = "Interval";
    static constexpr const char* kControlPrefix = "Control.";

    // "Camera " + identity; brackets and line breaks (which would end the section's name or
    // its line) become '_'.
    static std::string SectionName(const std::string& identity);

    // The identity of the camera chosen last; empty when none was kept.
    std::string lastCamera();
    void setLastCamera(const std::string& identity);

    // The stored format; invalid (empty code) when none or when it cannot be read.
    StoredFormat format(const std::string& identity);
    void setFormat(const std::string& identity, const StoredFormat& format);

    // The user set `control` to `value`: kept, or its key removed when the value is the
    // camera's default. Buttons and read-only controls are never kept.
    void controlChanged(const std::string& identity, const ControlInfo& control, int64_t value);
    // "Reset to defaults": removes every kept control; other keys of the section stay.
    void forgetControls(const std::string& identity);
    // The kept controls by key; a value that is not a whole number is left out.
    std::map<std::string, int64_t> storedControls(const std::string& identity);

    // The kept controls as writes onto a camera offering `controls`, automatic modes first. A
    // kept control the camera does not offer (any more), that is read-only, or whose value is
    // not a whole number is left out with one log line (a warning said once per opening).
    std::vector<ControlWrite> plan(const std::string& identity,
                                   const std::vector<ControlInfo>& controls);
    // Writes plan(identity, device's controls) to the device; a write the camera refuses is
    // skipped with one log line, what it took is said in one line (info). A kept number outside
    // an integer control's range is written as the nearest end of the range, as a V4L2 driver
    // does, and said in one line ("999 is outside 0..255; the camera took 255"); the file keeps
    // the number. Each warning is said once per opening (beginOpening), however often the
    // profile is applied meanwhile (a format change, a restart, a resume). Returns how many
    // writes the camera took.
    int apply(const std::string& identity, CaptureDevice& device);
    // A camera is being opened: the warnings about its kept controls may be said again.
    void beginOpening();

private:
    void writeKey(const std::string& identity, const std::string& key, const std::string& value);
    void deleteKey(const std::string& identity, const std::string& key);
    void writeRefused(const IniWriteError& e);
    void warnOnce(LogArea area, const std::string& text);

    TIniSettings& m_ini;
    std::set<std::string> m_said; // the warnings said since the opening began
};

} // namespace pixmora
