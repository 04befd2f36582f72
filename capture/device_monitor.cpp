/*
 * Turns a platform's raw device descriptions into a DeviceEvent's strings. A volume unit mask
 * becomes a drive letter, a device-interface path is split into its parts, and udev's escaped
 * strings become text. One udev event's properties become an event or nothing. Each function is
 * pure and uses only its arguments and the property lookup.
 */
#include "capture/device_monitor.h"

namespace pixmora {

std::string DriveOfUnitMask(uint32_t unitMask) {
    // Exactly one bit set, and it is one of the 26 drive letters.
    if (unitMask == 0 || (unitMask & (unitMask - 1)) != 0 || unitMask >= (1u << 26)) {
        return {};
    }
    int bit = 0;
    // The loop stops at the index of the single set bit; e.g. mask 0x4 gives bit 2 and "C:".
    while ((unitMask >> bit) != 1u) {
        ++bit;
    }
    return std::string{static_cast<char>('A' + bit), ':'};
}

DevicePathParts SplitDevicePath(std::string_view path) {
    // Each step keeps at most this many characters, as the fixed buffers of the notification
    // records do.
    constexpr size_t kMaxPart = 1026;
    DevicePathParts parts;
    if (path.empty()) {
        return parts;
    }
    // Both steps take the whole text where it has no "#".
    auto afterHash = [](std::string_view s) {
        const size_t hash = s.find('#');
        // The cut to kMaxPart comes before upToHash searches for the next "#", so any part longer
        // than 1026 characters is shortened.
        return (hash == std::string_view::npos ? s : s.substr(hash + 1)).substr(0, kMaxPart);
    };
    auto upToHash = [](std::string_view s) { return std::string(s.substr(0, s.find('#'))); };

    std::string_view s = afterHash(path);
    parts.device = upToHash(s);
    // The second step runs on the already shortened remainder; e.g. "A#B#C#D" gives device "B",
    // then "C#D" gives instance "C".
    s = afterHash(s);
    parts.instance = upToHash(s);
    return parts;
}

std::string DecodeUdevString(std::string_view encoded) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        // An escape needs four characters, "\x" and two hex digits, and i + 3 < size keeps the
        // last digit inside the text; a valid escape then skips its three following characters
        // through i += 3 plus the loop's own step.
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x') {
            const int hi = hexValue(encoded[i + 2]);
            const int lo = hexValue(encoded[i + 3]);
            if (hi >= 0 && lo >= 0) {
                const char c = static_cast<char>(hi * 16 + lo);
                if (c != '\0') {
                    out.push_back(c);
                }
                i += 3;
                continue;
            }
        }
        out.push_back(encoded[i]);
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
        out.pop_back();
    }
    return out;
}

std::optional<DeviceEvent> DeviceEventFromUdev(std::string_view action, std::string_view subsystem,
                                               const UdevPropertyLookup& property,
                                               std::string_view parentDriver) {
    if (action != "add" && action != "remove") {
        return std::nullopt;
    }
    const std::string devType = property("DEVTYPE");
    if (subsystem == "usb") {
        if (devType != "usb_device") {
            return std::nullopt;
        }
    } else if (subsystem == "video4linux") {
        // Metadata and output nodes of a camera say so through v4l_id; a node without the
        // property (no udev rules for it) still counts.
        const std::string caps = property("ID_V4L_CAPABILITIES");
        if (!caps.empty() && caps.find(":capture:") == std::string::npos) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }

    DeviceEvent event;
    event.inserted = action == "add";
    event.subsystem = std::string(subsystem);
    event.devType = devType.empty() ? std::string(subsystem) : devType;
    event.driverName = property("DRIVER");
    if (event.driverName.empty()) {
        event.driverName = std::string(parentDriver);
    }

    auto firstOf = [&](std::string_view fromDatabase, std::string_view encoded,
                       std::string_view plain) {
        std::string value = property(fromDatabase);
        if (value.empty())
            value = DecodeUdevString(property(encoded));
        if (value.empty() && !plain.empty())
            value = property(plain);
        return value;
    };
    std::string name = property("ID_V4L_PRODUCT");
    if (name.empty()) {
        name = firstOf("ID_MODEL_FROM_DATABASE", "ID_MODEL_ENC", "ID_MODEL");
        const std::string vendor = firstOf("ID_VENDOR_FROM_DATABASE", "ID_VENDOR_ENC", {});
        // rfind(vendor, 0) tests whether the name already starts with the vendor, so it is not put
        // in front twice; e.g. vendor "Cam" and name "Cam Pro" stay "Cam Pro".
        if (!vendor.empty() && name.rfind(vendor, 0) != 0) {
            name = name.empty() ? vendor : vendor + " " + name;
        }
    }
    event.friendlyName = std::move(name);
    return event;
}

} // namespace pixmora
