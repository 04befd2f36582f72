/*
 * Builds the device's list of capture capabilities and handles the choice of format and frame
 * rate. The constructor walks every pixel format and size the driver lists, appending each to
 * m_caps while m_pixelFormats keeps the driver's own code at the same index. setFormat(index)
 * applies one entry, and apply() then sets a frame interval for the format now in use, preferring
 * m_wanted when the device lists it. Free functions derive the intervals offered by a stepwise
 * range and a device identity read from sysfs USB attributes.
 */
#include "capture/backends/v4l2/v4l2_formats.h"

#include "mylib/log.h"
#include "mylib/system_error.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace pixmora::v4l2 {

namespace {

// Sizes offered for a stepwise or continuous range: the common ones that fit, plus both ends.
std::vector<std::pair<int, int>> stepwiseSizes(const v4l2_frmsize_stepwise& s) {
    // For a range from 160x120 to 1280x720 in steps of 16x8 the result is 160x120, 320x240,
    // 640x360, 640x480, 800x600, 1024x768, 1280x720; 1280x960 is taller than the maximum, and the
    // maximum itself is already in the list.
    static constexpr int kCommon[][2] = {{320, 240},   {640, 360},  {640, 480},  {800, 600},
                                         {1024, 768},  {1280, 720}, {1280, 960}, {1920, 1080},
                                         {2560, 1440}, {3840, 2160}};
    std::vector<std::pair<int, int>> sizes;
    // A size fits when it lies in the range and on the step grid counted from the minimum; a step
    // of 0 is taken as 1.
    const auto fits = [&](uint32_t w, uint32_t h) {
        const uint32_t stepW = std::max<uint32_t>(1, s.step_width);
        const uint32_t stepH = std::max<uint32_t>(1, s.step_height);
        return w >= s.min_width && w <= s.max_width && h >= s.min_height && h <= s.max_height &&
               (w - s.min_width) % stepW == 0 && (h - s.min_height) % stepH == 0;
    };
    const auto add = [&](uint32_t w, uint32_t h) {
        // Zero sizes and sizes above 16384 are dropped, and so are duplicates, so a maximum equal
        // to a common size appears once.
        if (w == 0 || h == 0 || w > 16384 || h > 16384) {
            return;
        }
        const std::pair<int, int> size(static_cast<int>(w), static_cast<int>(h));
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
            sizes.push_back(size);
        }
    };
    add(s.min_width, s.min_height);
    for (const auto& c : kCommon) {
        if (fits(static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1]))) {
            add(static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1]));
        }
    }
    add(s.max_width, s.max_height);
    return sizes;
}

FrameInterval interval(const v4l2_fract& f) {
    return FrameInterval{f.numerator, f.denominator};
}

// a is shorter than b (a faster rate); 64-bit products cannot overflow.
bool faster(const FrameInterval& a, const FrameInterval& b) {
    // 1/30 against 1/25: 1*25 < 1*30, so 1/30 is faster.
    return static_cast<uint64_t>(a.numerator) * b.denominator <
           static_cast<uint64_t>(b.numerator) * a.denominator;
}

bool sameInterval(const FrameInterval& a, const FrameInterval& b) {
    return static_cast<uint64_t>(a.numerator) * b.denominator ==
           static_cast<uint64_t>(b.numerator) * a.denominator;
}

// Sorted fastest first; equal intervals (1/30 and 2/60) once.
void sortIntervals(std::vector<FrameInterval>& list) {
    // After the sort equal intervals sit next to each other, so unique() with sameInterval keeps
    // only the first of each run.
    std::stable_sort(list.begin(), list.end(), faster);
    list.erase(std::unique(list.begin(), list.end(), sameInterval), list.end());
}

std::string trimmed(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    // sysfs attribute text ends in a newline, which this strips together with spaces and tabs at
    // both ends.
    while (!text.empty() && blank(text.back())) {
        text.pop_back();
    }
    size_t begin = 0;
    while (begin < text.size() && blank(text[begin])) {
        ++begin;
    }
    return text.substr(begin);
}

// Characters kept in an identity: letters, digits and . _ : - (others become '_'), so that it
// reads well as a key of the settings file.
std::string keyText(const std::string& text) {
    // "Serial #1" becomes "Serial__1".
    std::string out = text;
    for (char& c : out) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == ':' || c == '-';
        if (!keep) {
            c = '_';
        }
    }
    return out;
}

bool isHexId(const std::string& text) {
    // Exactly four hexadecimal digits, in either case.
    return text.size() == 4 &&
           text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

} // namespace

// Offers the range's shortest interval, the common rates strictly inside the range, and the
// longest. From 1/60 to 1/5 this gives 1/60, 1/50, 1/30, 1/25, 1/24, 1/20, 1/15, 1/10 and 1/5.
std::vector<FrameInterval> stepwiseIntervals(const v4l2_frmival_stepwise& range) {
    const FrameInterval shortest = interval(range.min);
    const FrameInterval longest = interval(range.max);
    std::vector<FrameInterval> list;
    // An invalid shortest interval gives an empty list.
    if (!shortest.valid()) {
        return list;
    }
    list.push_back(shortest);
    // When the longest is not strictly longer than the shortest, only the shortest is offered.
    if (longest.valid() && faster(shortest, longest)) {
        static constexpr uint32_t kCommonRates[] = {120, 60, 50, 30, 25, 24, 20, 15, 10, 5, 2, 1};
        for (const uint32_t fps : kCommonRates) {
            const FrameInterval common{1, fps};
            if (faster(shortest, common) && faster(common, longest)) {
                list.push_back(common);
            }
        }
        list.push_back(longest);
    }
    sortIntervals(list);
    return list;
}

// Prefers "usb-vvvv:pppp-" with the serial, then "usb-vvvv:pppp-port-" with bus and device path,
// then "usb-vvvv:pppp-" with the bus info. When the USB ids cannot be read, the cleaned bus info
// alone is returned.
std::string deviceIdentity(V4l2Io& io, const std::string& path, const std::string& busInfo) {
    const std::string fallback = keyText(busInfo);
    const size_t slash = path.rfind('/');
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only nodes named "video" followed by digits pass: "video0" and "video12" do, "video" and
    // "video0a" fall back to the bus info.
    if (node.rfind("video", 0) != 0 || node.size() == 5 ||
        node.find_first_not_of("0123456789", 5) != std::string::npos) {
        return fallback;
    }
    // The node's device is a USB interface; its parent is the USB device. The kernel resolves
    // the "device" link before "..", so this reaches the USB device's own attributes.
    const std::string usb = "/sys/class/video4linux/" + node + "/device/../";
    std::string vendor;
    std::string product;
    if (!io.readTextFile(usb + "idVendor", vendor) ||
        !io.readTextFile(usb + "idProduct", product)) {
        return fallback;
    }
    vendor = trimmed(vendor);
    product = trimmed(product);
    if (!isHexId(vendor) || !isHexId(product)) {
        return fallback;
    }
    const std::string ids = "usb-" + vendor + ":" + product;
    std::string serial;
    // An empty or blank serial counts as none, so the port-based form is tried next.
    if (io.readTextFile(usb + "serial", serial) && !trimmed(serial).empty()) {
        return ids + "-" + keyText(trimmed(serial));
    }
    std::string bus;
    std::string port;
    if (io.readTextFile(usb + "busnum", bus) && io.readTextFile(usb + "devpath", port) &&
        !trimmed(bus).empty() && !trimmed(port).empty()) {
        return ids + "-port-" + keyText(trimmed(bus)) + "-" + keyText(trimmed(port));
    }
    return fallback.empty() ? ids : ids + "-" + fallback;
}

Formats::Formats(DeviceContext& device)
    : m_device(device) {
    listCapabilities();
}

// When naturalFrameSize gives 0 the size assumes 2 bytes per pixel: 640x480 gives 614400.
void Formats::addCapability(uint32_t pixelFormat, int width, int height) {
    CaptureCapability cap;
    cap.fourCC = toFourCC(pixelFormat);
    cap.width = width;
    cap.height = height;
    const size_t natural = naturalFrameSize(cap.fourCC, width, height);
    cap.sampleSize =
        static_cast<uint32_t>(natural ? natural : static_cast<size_t>(width) * height * 2);
    m_caps.push_back(cap);
    m_pixelFormats.push_back(pixelFormat);
}

void Formats::listCapabilities() {
    // At most 256 formats; the first refused index ends the walk.
    for (uint32_t i = 0; i < 256; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (m_device.call(VIDIOC_ENUM_FMT, &desc) != 0) {
            break; // EINVAL ends the list
        }
        bool any = false;
        for (uint32_t k = 0; k < 1024; ++k) {
            v4l2_frmsizeenum size{};
            size.index = k;
            size.pixel_format = desc.pixelformat;
            if (m_device.call(VIDIOC_ENUM_FRAMESIZES, &size) != 0) {
                break;
            }
            any = true;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                addCapability(desc.pixelformat, static_cast<int>(size.discrete.width),
                              static_cast<int>(size.discrete.height));
                continue;
            }
            for (const auto& [w, h] : stepwiseSizes(size.stepwise)) {
                addCapability(desc.pixelformat, w, h);
            }
            // Only the sizes derived from the range are offered for this format.
            break; // a stepwise or continuous range is the only entry
        }
        if (!any) {
            // No size enumeration: offer the current size in this format.
            v4l2_format f{};
            f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (m_device.call(VIDIOC_G_FMT, &f) == 0 && f.fmt.pix.width > 0 &&
                f.fmt.pix.height > 0) {
                addCapability(desc.pixelformat, static_cast<int>(f.fmt.pix.width),
                              static_cast<int>(f.fmt.pix.height));
            }
        }
    }
}

HResult Formats::currentFormat(CaptureFormat& format) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A failed read is recorded in the device's failure record and logged.
    if (const int err = m_device.call(VIDIOC_G_FMT, &f)) {
        return m_device.failErrno("VIDIOC_G_FMT", err);
    }
    format.fourCC = toFourCC(f.fmt.pix.pixelformat);
    format.width = static_cast<int32_t>(f.fmt.pix.width);
    format.height = static_cast<int32_t>(f.fmt.pix.height);
    return kS_OK;
}

HResult Formats::setFormat(int index) {
    // The index is a position in m_caps and in m_pixelFormats alike.
    if (index < 0 || index >= static_cast<int>(m_caps.size())) {
        return m_device.fail(hresultFromErrno(EINVAL),
                             "setFormat(): no capability " + std::to_string(index));
    }
    const CaptureCapability& cap = m_caps[static_cast<size_t>(index)];
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = pixelFormat(index);
    f.fmt.pix.width = static_cast<uint32_t>(cap.width);
    f.fmt.pix.height = static_cast<uint32_t>(cap.height);
    f.fmt.pix.field = V4L2_FIELD_ANY;
    // The label in the form the resolution list shows, used in the log line and in the user's
    // message.
    const std::string wanted = formatLabel(cap.fourCC, f.fmt.pix.width, f.fmt.pix.height);
    if (const int err = m_device.call(VIDIOC_S_FMT, &f)) {
        return m_device.failErrno("VIDIOC_S_FMT", err, wanted);
    }
    // Drivers adjust a format they cannot do instead of failing: that is a refusal too.
    if (f.fmt.pix.pixelformat != pixelFormat(index) ||
        f.fmt.pix.width != static_cast<uint32_t>(cap.width) ||
        f.fmt.pix.height != static_cast<uint32_t>(cap.height)) {
        const HResult hr =
            m_device.fail(kE_FAIL,
                          "VIDIOC_S_FMT: the device chose " + std::to_string(f.fmt.pix.width) +
                              "x" + std::to_string(f.fmt.pix.height) + " " +
                              fourCCText(f.fmt.pix.pixelformat) + " instead",
                          "The camera " + m_device.label + " cannot deliver " + wanted + ".");
        Log(LogLevel::Warning, LogArea::Capture,
            m_device.logLabel + ": " + wanted + " refused: " + m_device.lastError());
        return hr;
    }
    return kS_OK;
}

// Lists the frame intervals the driver offers for one format and size, fastest first, with equal
// ones removed; the list is empty when the driver lists none.
std::vector<FrameInterval> Formats::intervals(uint32_t pixelFormat, uint32_t width,
                                              uint32_t height) {
    std::vector<FrameInterval> list;
    for (uint32_t k = 0; k < 256; ++k) {
        v4l2_frmivalenum ival{};
        ival.index = k;
        ival.pixel_format = pixelFormat;
        ival.width = width;
        ival.height = height;
        if (m_device.call(VIDIOC_ENUM_FRAMEINTERVALS, &ival) != 0) {
            break; // EINVAL ends the list
        }
        if (ival.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            // Discrete entries whose interval is not valid are left out.
            if (interval(ival.discrete).valid()) {
                list.push_back(interval(ival.discrete));
            }
            continue;
        }
        // A continuous or stepwise range is the only entry.
        const std::vector<FrameInterval> range = stepwiseIntervals(ival.stepwise);
        list.insert(list.end(), range.begin(), range.end());
        break;
    }
    sortIntervals(list);
    return list;
}

// Returns an empty FrameInterval when the driver gives no streaming parameters.
FrameInterval Formats::readCurrent() {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_device.call(VIDIOC_G_PARM, &parm) != 0) {
        return {};
    }
    return interval(parm.parm.capture.timeperframe);
}

// pix must describe the format now set on the device. m_current is cleared first, so an early
// return leaves no known rate.
void Formats::apply(const v4l2_pix_format& pix) {
    m_current = {};
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_device.call(VIDIOC_G_PARM, &parm) != 0) {
        return; // the driver has no streaming parameters: nothing to set or read
    }
    const std::vector<FrameInterval> listed = intervals(pix.pixelformat, pix.width, pix.height);
    // Never an interval the device did not list for this format and size: a rate kept from
    // another format falls back to the fastest of this one.
    FrameInterval chosen = listed.empty() ? FrameInterval{} : listed.front();
    // With 1/60, 1/30 and 1/15 listed, an m_wanted of 2/60 picks 1/30 (the same ratio), while an
    // m_wanted of 1/25 keeps 1/60.
    for (const FrameInterval& i : listed) {
        if (m_wanted.valid() && sameInterval(i, m_wanted)) {
            chosen = i;
        }
    }
    FrameInterval now = interval(parm.parm.capture.timeperframe);
    const bool canSet = (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) != 0;
    // A write happens only when the driver reports V4L2_CAP_TIMEPERFRAME, there is a listed
    // interval to choose, and it differs from the current one or the current one is unknown.
    if (canSet && chosen.valid() && (!now.valid() || !sameInterval(chosen, now))) {
        v4l2_streamparm wanted{};
        wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        wanted.parm.capture.timeperframe.numerator = chosen.numerator;
        wanted.parm.capture.timeperframe.denominator = chosen.denominator;
        if (const int err = m_device.call(VIDIOC_S_PARM, &wanted)) {
            // The refusal is logged once for each Formats object, so changing format again does
            // not repeat the warning.
            if (!m_loggedRateRefusal) {
                m_loggedRateRefusal = true;
                Log(LogLevel::Warning, LogArea::Capture,
                    m_device.logLabel + ": " + SystemErrorText("VIDIOC_S_PARM", err) +
                        " (asked for " + std::to_string(chosen.denominator) + "/" +
                        std::to_string(chosen.numerator) +
                        " frames a second); the camera keeps its own rate");
            }
        } else {
            // What the device chose, as it reports it now.
            const FrameInterval readBack = readCurrent();
            // When the read-back fails, the interval S_PARM left in the request structure is used.
            now = readBack.valid() ? readBack : interval(wanted.parm.capture.timeperframe);
        }
    }
    m_current = now.valid() ? now : FrameInterval{};
    char rate[40] = "an unknown rate";
    if (m_current.valid()) {
        // %.4g keeps the text short, e.g. 30 or 29.97.
        std::snprintf(rate, sizeof rate, "%.4g frames a second", m_current.framesPerSecond());
    }
    Log(LogLevel::Debug, LogArea::Capture,
        m_device.logLabel + ": streaming " +
            formatLabel(toFourCC(pix.pixelformat), pix.width, pix.height) + " at " + rate);
}

} // namespace pixmora::v4l2
