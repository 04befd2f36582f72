#include "capture/device_monitor.h"
#include "mylib/log.h"

namespace pixmora {

// Platforms without a device monitor of their own run without device notifications.
std::unique_ptr<DeviceMonitor> OpenUdevMonitor() {
    Log(LogLevel::Warning, LogArea::Capture,
        "device notifications off: this platform has no device monitor");
    return nullptr;
}

} // namespace pixmora
