#pragma once
// The camera's own controls (exposure, focus, white balance, gain, power-line frequency, ...) and
// the frame intervals of its formats, as every backend describes them. The program draws its
// camera-settings and capture-format dialogs from these descriptions and keeps a camera's
// profile (the controls the user changed, its format, size and rate) by their stable keys.
//
// Threads: as capture_backend.h: everything on the owning (user-interface) thread.

#include <cstdint>
#include <string>
#include <vector>

namespace pixmora {

enum class ControlType {
    Integer,     // a range with a step: slider and spin box
    Boolean,     // a check box
    Menu,        // named items (the item's index is the value)
    IntegerMenu, // items that are numbers (the item's index is the value, `items[i].number` shows)
    Button,      // an action without a value (writing any value presses it)
};

struct ControlMenuItem {
    int64_t index = 0;  // the value that selects it
    std::string name;   // the driver's name, or the number as text for an integer menu
    int64_t number = 0; // an integer menu's number
};

// One control as the driver describes it, with its current value. Menus list only the items the
// driver names (a menu may skip indices).
struct ControlInfo {
    uint32_t id = 0;  // the backend's id (the V4L2 control id on Linux)
    std::string key;  // stable and readable: "exposure_time_absolute", "focus_automatic_continuous"
    std::string name; // the driver's name: "Exposure Time, Absolute"
    ControlType type = ControlType::Integer;
    uint32_t controlClass = 0; // the class id (V4L2_CTRL_CLASS_USER, V4L2_CTRL_CLASS_CAMERA, ...)
    std::string className;     // "User Controls", "Camera Controls"
    int64_t minimum = 0;
    int64_t maximum = 0;
    int64_t step = 1;
    int64_t defaultValue = 0;
    int64_t value = 0; // current; the default for a write-only control or a button
    std::vector<ControlMenuItem> items;
    bool inactive = false; // governed by another control (exposure time while auto exposure is on)
    bool readOnly = false;
    bool writeOnly = false;  // no value can be read (buttons and some actions)
    bool isVolatile = false; // the camera changes the value by itself (auto gain's current gain)
};

// One frame interval a format offers, in seconds as a fraction: 1/30 is 30 frames a second.
struct FrameInterval {
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    bool valid() const { return numerator > 0 && denominator > 0; }
    double framesPerSecond() const {
        return valid() ? static_cast<double>(denominator) / numerator : 0.0;
    }
    friend bool operator==(const FrameInterval&, const FrameInterval&) = default;
};

} // namespace pixmora
