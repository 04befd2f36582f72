/*
 * Table-driven tests for the device-notification helpers: reading a drive letter from a volume
 * unit mask, splitting a device path at its "#" separators, decoding udev's \xHH-escaped strings,
 * and building DeviceEvent values from udev actions and properties. The udev cases go through
 * FromUdev, which hands a plain map to DeviceEventFromUdev as its property lookup. The last test
 * opens a real udev monitor, so its outcome depends on the machine it runs on.
 */
#include "capture/device_monitor.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <map>

namespace pixmora {
namespace {

// Only a mask with exactly one bit set among bits 0 to 25 names a drive: bit n gives the letter n
// places after A, so 0x10 (bit 4) gives "E:". No bit, two bits (0x18 is bits 3 and 4), or any bit
// from 26 up gives an empty string.
TEST(DriveOfUnitMask, OneBitGivesItsLetterAnythingElseNothing) {
    const struct {
        uint32_t mask;
        const char* drive;
    } cases[] = {
        {0x1, "A:"},      {0x2, "B:"},    {0x10, "E:"},
        {1u << 25, "Z:"}, {0x0, ""},      {0x18, ""}, // two volumes at once
        {1u << 26, ""},   {1u << 31, ""}, {0xFFFFFFFF, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DriveOfUnitMask(c.mask), c.drive) << "mask 0x" << std::hex << c.mask;
    }
}

// The expected values fit a split in two steps. First take the text after the first "#", cut to
// 1026 characters. The device is that text up to its next "#", and the instance is what follows,
// up to a further "#". So "a#b#c#d" gives "b#c#d", device "b" and instance "c".
TEST(SplitDevicePath, SecondPartIsTheDeviceThirdTheInstance) {
    const std::string longPart(1100, 'x');
    const struct {
        std::string path;
        std::string device;
        std::string instance;
    } cases[] = {
        {R"(\\?\USB#VID_046D&PID_0825#5&1a2b3c4d&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed})",
         "VID_046D&PID_0825", "5&1a2b3c4d&0&2"},
        {"", "", ""},
        // Without "#" each step takes the whole text: parts that name no device, so the
        // lookup finds nothing.
        {"no-hash-here", "no-hash-here", "no-hash-here"},
        {"a#b", "b", "b"},
        {"a#b#", "b", ""},
        {"a##c", "", "c"},
        {"#", "", ""},
        {"a#b#c", "b", "c"},
        {"a#b#c#d", "b", "c"},
        // Each step keeps at most 1026 characters.
        {"a#" + longPart + "#c", std::string(1026, 'x'), std::string(1026, 'x')},
        {longPart, std::string(1026, 'x'), std::string(1026, 'x')},
        {"a#b#" + longPart, "b", std::string(1024, 'x')}, // cut in the first step already
    };
    for (const auto& c : cases) {
        // In the last case the first step keeps "b#" and 1024 of the 1100 'x'. The instance
        // therefore holds 1024 characters rather than 1026.
        const DevicePathParts parts = SplitDevicePath(c.path);
        EXPECT_EQ(parts.device, c.device) << c.path.substr(0, 60);
        EXPECT_EQ(parts.instance, c.instance) << c.path.substr(0, 60);
    }
}

// A well-formed \xHH becomes one byte, and an escape without two hex digits stays as written. A
// decoded zero byte is dropped ("a\x00b" gives "ab") and trailing spaces are removed. "\\" is not
// an escape. Bytes above 0x7F pass through, so an escaped UTF-8 sequence comes out as that
// sequence.
TEST(DecodeUdevString, DecodesHexEscapesAndKeepsMalformedOnes) {
    const struct {
        const char* encoded;
        const char* decoded;
    } cases[] = {
        {R"(HD\x20Pro\x20Webcam\x20C920)", "HD Pro Webcam C920"},
        {R"(Camera\x20\x20\x20)", "Camera"}, // padded fixed-width USB strings
        {R"(a\x2)", R"(a\x2)"},
        {R"(a\xZZb)", R"(a\xZZb)"},
        {R"(\x)", R"(\x)"},
        {R"(a\x00b)", "ab"},
        {R"(back\\slash)", R"(back\\slash)"},
        {R"(\xc3\xa9)", "\xc3\xa9"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeUdevString(c.encoded), c.decoded) << c.encoded;
    }
}

using Properties = std::map<std::string, std::string, std::less<>>;

// Adapts a map to the property callback: a name missing from the map reads as an empty string, so
// cases list only the properties that matter. The std::less<> comparator lets find take the
// string_view without building a std::string.
std::optional<DeviceEvent> FromUdev(std::string_view action, std::string_view subsystem,
                                    const Properties& properties,
                                    std::string_view parentDriver = {}) {
    return DeviceEventFromUdev(
        action, subsystem,
        [&](std::string_view name) {
            auto it = properties.find(name);
            return it == properties.end() ? std::string() : it->second;
        },
        parentDriver);
}

// Only "add" and "remove" give an event, and only for a whole USB device (DEVTYPE usb_device) or a
// video4linux node. A node counts when ID_V4L_CAPABILITIES contains ":capture:" or is absent. It
// does not count when that property lists no capture.
TEST(DeviceEventFromUdev, CountsWholeUsbDevicesAndCaptureNodesOnly) {
    const Properties usbDevice{{"DEVTYPE", "usb_device"}, {"DRIVER", "usb"}};
    const Properties usbInterface{{"DEVTYPE", "usb_interface"}, {"DRIVER", "uvcvideo"}};
    const Properties captureNode{{"ID_V4L_CAPABILITIES", ":capture:"}};
    const Properties metadataNode{{"ID_V4L_CAPABILITIES", ":"}};
    const Properties unknownNode{};
    const struct {
        const char* action;
        const char* subsystem;
        const Properties* properties;
        bool counts;
        bool inserted;
    } cases[] = {
        {"add", "usb", &usbDevice, true, true},
        {"remove", "usb", &usbDevice, true, false},
        {"bind", "usb", &usbDevice, false, false},
        {"unbind", "usb", &usbDevice, false, false},
        {"change", "usb", &usbDevice, false, false},
        {"add", "usb", &usbInterface, false, false},
        {"add", "video4linux", &captureNode, true, true},
        {"remove", "video4linux", &captureNode, true, false},
        {"add", "video4linux", &metadataNode, false, false},
        {"add", "video4linux", &unknownNode, true, true},
        {"add", "block", &usbDevice, false, false},
        {"", "", &unknownNode, false, false},
    };
    for (const auto& c : cases) {
        const auto event = FromUdev(c.action, c.subsystem, *c.properties);
        ASSERT_EQ(event.has_value(), c.counts) << c.action << " " << c.subsystem;
        if (event) {
            EXPECT_EQ(event->inserted, c.inserted) << c.action << " " << c.subsystem;
            EXPECT_EQ(event->subsystem, c.subsystem);
            EXPECT_TRUE(event->drive.empty());
        }
    }
}

// friendlyName prefers the node's product name over the database model. For a USB device, the
// database vendor and model are joined with a space. Without the database, the decoded
// ID_MODEL_ENC is used, then ID_MODEL. driverName is the parent driver for a node, DRIVER for a
// USB device, and empty when neither is given.
TEST(DeviceEventFromUdev, FillsTheStringsFromTheProperties) {
    // A camera node: the card name, the driver of its USB interface.
    auto camera = FromUdev("add", "video4linux",
                           {{"ID_V4L_CAPABILITIES", ":capture:"},
                            {"ID_V4L_PRODUCT", "HD Pro Webcam C920"},
                            {"ID_MODEL_FROM_DATABASE", "OrbiCam"}},
                           "uvcvideo");
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->devType, "video4linux");
    EXPECT_EQ(camera->driverName, "uvcvideo");
    EXPECT_EQ(camera->friendlyName, "HD Pro Webcam C920");

    // A USB device: vendor and model from the hardware database first.
    auto stick = FromUdev("remove", "usb",
                          {{"DEVTYPE", "usb_device"},
                           {"DRIVER", "usb"},
                           {"ID_VENDOR_FROM_DATABASE", "SanDisk Corp."},
                           {"ID_MODEL_FROM_DATABASE", "Cruzer Blade"},
                           {"ID_MODEL_ENC", R"(Cruzer\x20Blade\x20\x20)"}});
    ASSERT_TRUE(stick);
    EXPECT_FALSE(stick->inserted);
    EXPECT_EQ(stick->devType, "usb_device");
    EXPECT_EQ(stick->driverName, "usb");
    EXPECT_EQ(stick->friendlyName, "SanDisk Corp. Cruzer Blade");

    // Without the database: the device's own (encoded) strings, then the plain model.
    auto own = FromUdev("add", "usb",
                        {{"DEVTYPE", "usb_device"},
                         {"ID_VENDOR_ENC", R"(Acme\x20Inc)"},
                         {"ID_MODEL_ENC", R"(Acme\x20Inc\x20Cam)"}});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->friendlyName, "Acme Inc Cam"); // the vendor is not repeated
    auto plain = FromUdev("add", "usb", {{"DEVTYPE", "usb_device"}, {"ID_MODEL", "Cam_1"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->friendlyName, "Cam_1");
    EXPECT_EQ(plain->driverName, "");

    // Nothing known: empty strings, still an event.
    auto bare = FromUdev("add", "usb", {{"DEVTYPE", "usb_device"}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->friendlyName, "");
}

// Both outcomes are accepted because udev may be absent. A monitor must come with a descriptor and
// no Capture warning, and no monitor with exactly one warning saying notifications are off.
TEST(OpenUdevMonitor, GivesAPollableMonitorOrSaysOnceWhyNot) {
    test::LogCapture log;
    std::unique_ptr<DeviceMonitor> monitor = OpenUdevMonitor();
    if (monitor) {
        EXPECT_GE(monitor->fd(), 0);
        EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), 0);
    } else {
        // Containers and build machines without udev.
        EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "device notifications off"));
    }
}

} // namespace
} // namespace pixmora
