// Fuzz target of the device-event helpers: the input is a udev event as udev sends it, properties
// "KEY=VALUE" separated by NUL bytes (ACTION, SUBSYSTEM, DEVTYPE, ID_MODEL_ENC, ...), plus
// PARENT_DRIVER for the driver of the parent. The same bytes also go through the device-path
// splitter and the unit-mask helper. Checks the limits the helpers promise.
#include "capture/device_monitor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

using namespace pixmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string, std::less<>> properties;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const std::string_view item = input.substr(start, end - start);
        const size_t eq = item.find('=');
        if (eq != std::string_view::npos) {
            properties[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
        }
        start = end + 1;
    }
    auto value = [&](std::string_view name) {
        const auto it = properties.find(name);
        return it == properties.end() ? std::string() : it->second;
    };
    for (const auto& [key, text] : properties) {
        if (DecodeUdevString(text).size() > text.size()) {
            std::abort(); // decoding only ever shortens
        }
    }
    const auto event =
        DeviceEventFromUdev(value("ACTION"), value("SUBSYSTEM"), value, value("PARENT_DRIVER"));
    if (event && (!event->drive.empty() || event->devType.empty())) {
        std::abort(); // udev events carry no drive; the type falls back to the subsystem
    }

    const DevicePathParts parts = SplitDevicePath(input);
    if (parts.device.size() > 1026 || parts.instance.size() > 1026 ||
        parts.device.find('#') != std::string::npos ||
        parts.instance.find('#') != std::string::npos) {
        std::abort();
    }
    uint32_t mask = 0;
    std::memcpy(&mask, data, std::min<size_t>(size, sizeof mask));
    const std::string drive = DriveOfUnitMask(mask);
    if (!drive.empty() && (drive.size() != 2 || drive[0] < 'A' || drive[0] > 'Z')) {
        std::abort();
    }
    return 0;
}
