/*
 * Watches udev over netlink for USB device and video4linux events and turns them into
 * DeviceEvents. OpenUdevMonitor() checks that the udev daemon is running, creates a context and a
 * monitor, adds subsystem filters and enables receiving. On any failure it logs a warning and
 * returns null. UdevMonitor owns both handles and releases them when it is destroyed. Callers wait
 * on fd() and then call receive(), which reads until an event translates or the queue is empty.
 */
#include "capture/device_monitor.h"
#include "mylib/log.h"
#include "mylib/system_error.h"

#include <libudev.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace pixmora {

namespace {

class UdevMonitor final : public DeviceMonitor {
public:
    UdevMonitor(udev* context, udev_monitor* monitor)
        : m_udev(context)
        , m_monitor(monitor) {}
    // The monitor was made from the context, so it is released first.
    ~UdevMonitor() override {
        udev_monitor_unref(m_monitor);
        udev_unref(m_udev);
    }
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    // The descriptor to poll for readiness before calling receive().
    int fd() const override { return udev_monitor_get_fd(m_monitor); }

    std::optional<DeviceEvent> receive() override {
        // The socket is non-blocking: receive_device returns null once nothing waits. Events
        // that do not count (interfaces, "bind", metadata nodes) are read and passed over.
        while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
            // The device reference is dropped right after translation, so translate() must copy
            // any text it keeps, as its property lambda does.
            std::optional<DeviceEvent> event = translate(device);
            udev_device_unref(device);
            if (event) {
                return event;
            }
        }
        return std::nullopt;
    }

private:
    static std::optional<DeviceEvent> translate(udev_device* device) {
        // libudev returns null for absent strings; these become empty views so the comparisons
        // below need no null checks.
        auto text = [](const char* s) { return std::string_view(s ? s : ""); };
        const std::string_view action = text(udev_device_get_action(device));
        const std::string_view subsystem = text(udev_device_get_subsystem(device));
        std::string parentDriver;
        // A capture node's driver sits on its USB interface (uvcvideo); on removal the parent
        // may already be gone from sysfs, and then the name stays empty.
        if (udev_device* parent =
                udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface")) {
            parentDriver = text(udev_device_get_driver(parent));
        }
        // The property lambda returns an empty string for a missing property. It holds the raw
        // device pointer, which is valid only during this call.
        std::optional<DeviceEvent> event = DeviceEventFromUdev(
            action, subsystem,
            [device](std::string_view name) {
                const char* value =
                    udev_device_get_property_value(device, std::string(name).c_str());
                return std::string(value ? value : "");
            },
            parentDriver);
        if (event) {
            const char* node = udev_device_get_devnode(device);
            // Events without a /dev node are logged by their sysfs path instead.
            Log(LogLevel::Info, LogArea::Capture,
                std::string("udev: ") + std::string(action) + " " + std::string(subsystem) + " " +
                    (node ? node : udev_device_get_syspath(device)) + " \"" + event->friendlyName +
                    "\"");
        }
        return event;
    }

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

} // namespace

std::unique_ptr<DeviceMonitor> OpenUdevMonitor() {
    auto off = [](const std::string& why) {
        Log(LogLevel::Warning, LogArea::Capture,
            "device notifications off, cameras plugged in or removed are not noticed: " + why);
        return std::unique_ptr<DeviceMonitor>();
    };
    // Without a running udev daemon (containers) libudev's monitor opens but never delivers.
    if (access("/run/udev/control", F_OK) != 0) {
        return off("udev is not running (/run/udev/control: " + ErrnoText(errno) + ")");
    }
    udev* context = udev_new();
    if (!context) {
        return off("udev_new(): " + ErrnoText(errno));
    }
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor) {
        // errno is saved before udev_unref(), which may change it.
        const int error = errno;
        udev_unref(context);
        return off("udev_monitor_new_from_netlink(): " + ErrnoText(error));
    }
    // Each step runs only if the one before succeeded, so rc carries the first failure.
    int rc = udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
    if (rc >= 0) {
        rc = udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr);
    }
    if (rc >= 0) {
        rc = udev_monitor_enable_receiving(monitor);
    }
    if (rc < 0) {
        // libudev returns -errno (and sets errno); older versions returned -1.
        const int error = rc == -1 ? errno : -rc;
        udev_monitor_unref(monitor);
        udev_unref(context);
        return off("udev_monitor_enable_receiving(): " + ErrnoText(error));
    }
    // Ownership of both handles passes to UdevMonitor.
    return std::make_unique<UdevMonitor>(context, monitor);
}

} // namespace pixmora
