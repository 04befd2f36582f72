#pragma once
// Device arrivals and removals, free of Qt: a DeviceMonitor is a pollable source of DeviceEvents.
// On Linux it is a libudev monitor (OpenUdevMonitor); tests use
// tests/support/fake_device_monitor.h. TUsbClass (capture/qt/usb_class.h) turns its events into
// OnUsbChange / OnDevVolume on the user-interface thread.
//
// Also here: the small pure helpers that turn a platform's raw device description into the
// event's strings (unit masks, Windows device-interface paths, udev's encoded strings).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pixmora {

struct DeviceEvent {
    bool inserted = false;    // arrival (true) or removal (false)
    std::string subsystem;    // "usb", "video4linux", "block"
    std::string devType;      // becomes ADevType
    std::string driverName;   // becomes ADriverName
    std::string friendlyName; // becomes AFriendlyName
    std::string drive;        // volume events: the partition's mount point; else empty
};

class DeviceMonitor {
public:
    virtual ~DeviceMonitor() = default;
    // A file descriptor that polls readable while events wait. Owned by the monitor.
    virtual int fd() const = 0;
    // The next pending event, or nullopt when none waits. Never blocks. Any one thread.
    virtual std::optional<DeviceEvent> receive() = 0;
};

// The udev monitor of the subsystems "usb" (whole USB devices) and "video4linux" (capture nodes).
// nullptr where udev cannot be opened (containers without udev), after logging that once.
std::unique_ptr<DeviceMonitor> OpenUdevMonitor();

// The drive of a volume unit mask: exactly one of the bits 0..25 set gives "A:".."Z:"; any other
// mask (none, several, or a bit above 25) gives "".
std::string DriveOfUnitMask(uint32_t unitMask);

// The parts of a Windows device-interface path such as
// "\\?\USB#VID_046D&PID_0825#5&1a2b3c4d&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}":
// `device` is the second "#"-separated part ("VID_046D&PID_0825"), `instance` the third. Each
// step takes the text after the first "#" (the whole text where there is none, cut at 1026
// characters), then the text up to the next "#"; so a path without "#" gives the whole path
// twice, which names no device.
struct DevicePathParts {
    std::string device;
    std::string instance;
};
DevicePathParts SplitDevicePath(std::string_view path);

// Decodes udev's "\xNN" escapes (ID_MODEL_ENC, ID_VENDOR_ENC: "USB\x20Camera" -> "USB Camera").
// Malformed escapes are kept as they stand; a decoded NUL is dropped. Trailing blanks are removed.
std::string DecodeUdevString(std::string_view encoded);

// Maps one udev event to a DeviceEvent, or nullopt for events that do not count as an arrival
// or removal of a USB device or camera. `property` returns a udev property's value ("" when
// absent). Pure, so the rules are tested without udev:
//  - only the actions "add" and "remove" count ("bind", "change", ... do not);
//  - "usb": whole devices only (DEVTYPE "usb_device", not their interfaces);
//  - "video4linux": capture nodes only (ID_V4L_CAPABILITIES lists ":capture:"), so a camera's
//    metadata node does not announce the camera a second time;
//  - devType := DEVTYPE, else the subsystem; driverName := DRIVER, else `parentDriver`;
//    friendlyName := ID_V4L_PRODUCT, else ID_MODEL_FROM_DATABASE, else ID_MODEL_ENC decoded,
//    else ID_MODEL, each with the vendor (ID_VENDOR_FROM_DATABASE, else ID_VENDOR_ENC decoded)
//    in front for USB devices when known.
using UdevPropertyLookup = std::function<std::string(std::string_view name)>;
std::optional<DeviceEvent> DeviceEventFromUdev(std::string_view action, std::string_view subsystem,
                                               const UdevPropertyLookup& property,
                                               std::string_view parentDriver);

} // namespace pixmora
