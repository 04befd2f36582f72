#include "capture/backends/v4l2/v4l2_backend.h"

#include "capture/convert/pixel_convert.h"
#include "mylib/log.h"
#include "mylib/system_error.h"
#include "mylib/unique_fd.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace pixmora {

namespace {

constexpr uint32_t kBufferCount = 4;

// The device as the camera list names it, and its node: "HD Webcam" (/dev/video0).
std::string deviceLabel(const std::string& name, const std::string& path) {
    return name.empty() ? path : "\"" + name + "\" (" + path + ")";
}

// The same at the start of a log line: Camera "HD Webcam" at /dev/video0.
std::string logLabel(const std::string& name, const std::string& path) {
    return name.empty() ? path : "Camera \"" + name + "\" at " + path;
}

// "1280*720 (YUY2)", as the resolution list shows a format.
std::string formatLabel(uint32_t fourCC, uint32_t width, uint32_t height) {
    return formatText(static_cast<int32_t>(width), static_cast<int32_t>(height), fourCC);
}

// A failed device call in plain words for the user: what happened and what to try.
std::string plainFailureText(const std::string& label, std::string_view call, int err,
                             const std::string& format) {
    switch (err) {
    case EBUSY:
        return "The camera " + label +
               " is in use by another program. Close that program, then choose the camera again.";
    case EACCES:
    case EPERM:
        return "You may not open the camera " + label +
               ": permission denied. Cameras usually belong to the group \"video\"; add your "
               "user to it (sudo usermod -aG video $USER) and log in again.";
    case ENODEV:
    case ENXIO:
        return "The camera " + label + " was disconnected.";
    case ENOSPC:
        if (call == "VIDIOC_STREAMON") {
            return "The USB port has too little bandwidth for the camera " + label + " at " +
                   format +
                   ". Choose an MJPG format or a smaller size, or plug the camera into another "
                   "USB port.";
        }
        break;
    default:
        break;
    }
    return "The camera " + label + " failed (" + SystemErrorText(call, err) + ").";
}

// ioctl retried on EINTR; 0 or the errno.
int xioctl(V4l2Io& io, int fd, unsigned long request, void* arg) {
    for (;;) {
        if (io.ioctl(fd, request, arg) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

// A descriptor opened through the I/O interface, closed through it too, so that a simulated
// device sees the close.
UniqueFd deviceFd(const std::shared_ptr<V4l2Io>& io, int fd) {
    return UniqueFd(fd, [io](int f) { return io->close(f); });
}

// Our own eventfd that wakes the streaming thread to stop.
class EventFd {
public:
    bool open(std::string& error) {
        m_fd.reset();
        m_fd = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!m_fd.valid()) {
            error = SystemErrorText("eventfd", errno);
            return false;
        }
        return true;
    }
    void signal() const {
        const uint64_t one = 1;
        while (::write(m_fd.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    int get() const { return m_fd.get(); }
    void reset() { m_fd.reset(); }

private:
    UniqueFd m_fd;
};

uint32_t toFourCC(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
        return kFourCCYUY2;
    case V4L2_PIX_FMT_YUV420:
        return kFourCCI420;
    case V4L2_PIX_FMT_YVU420:
        return kFourCCYV12;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return kFourCCMJPG;
    case V4L2_PIX_FMT_BGR24:
        return kFourCCRgb;
    default:
        return pixelFormat; // V4L2 codes use the same byte order as ours
    }
}

struct ControlIds {
    uint32_t value = 0;
    uint32_t automatic = 0; // 0: none
};

ControlIds controlFor(AmpProperty prop) {
    switch (prop) {
    case AmpProperty::Brightness:
        return {V4L2_CID_BRIGHTNESS, V4L2_CID_AUTOBRIGHTNESS};
    case AmpProperty::Contrast:
        return {V4L2_CID_CONTRAST, 0};
    case AmpProperty::Hue:
        return {V4L2_CID_HUE, V4L2_CID_HUE_AUTO};
    case AmpProperty::Saturation:
        return {V4L2_CID_SATURATION, 0};
    case AmpProperty::Sharpness:
        return {V4L2_CID_SHARPNESS, 0};
    case AmpProperty::Gamma:
        return {V4L2_CID_GAMMA, 0};
    case AmpProperty::ColorEnable:
        return {0, 0}; // V4L2 has no plain colour on/off control
    case AmpProperty::WhiteBalance:
        return {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE};
    case AmpProperty::BacklightCompensation:
        return {V4L2_CID_BACKLIGHT_COMPENSATION, 0};
    case AmpProperty::Gain:
        return {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN};
    }
    return {0, 0};
}

// Sizes offered for a stepwise or continuous range: the common ones that fit, plus both ends.
std::vector<std::pair<int, int>> stepwiseSizes(const v4l2_frmsize_stepwise& s) {
    static constexpr int kCommon[][2] = {{320, 240},   {640, 360},  {640, 480},  {800, 600},
                                         {1024, 768},  {1280, 720}, {1280, 960}, {1920, 1080},
                                         {2560, 1440}, {3840, 2160}};
    std::vector<std::pair<int, int>> sizes;
    const auto fits = [&](uint32_t w, uint32_t h) {
        const uint32_t stepW = std::max<uint32_t>(1, s.step_width);
        const uint32_t stepH = std::max<uint32_t>(1, s.step_height);
        return w >= s.min_width && w <= s.max_width && h >= s.min_height && h <= s.max_height &&
               (w - s.min_width) % stepW == 0 && (h - s.min_height) % stepH == 0;
    };
    const auto add = [&](uint32_t w, uint32_t h) {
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

struct Mapping {
    void* address = MAP_FAILED;
    size_t length = 0;
};

class V4l2Device final : public CaptureDevice {
public:
    // `name` is the device's name in the camera list.
    V4l2Device(std::shared_ptr<V4l2Io> io, UniqueFd fd, std::string path, const std::string& name)
        : m_io(std::move(io))
        , m_fd(std::move(fd))
        , m_path(std::move(path))
        , m_label(deviceLabel(name, m_path))
        , m_logLabel(logLabel(name, m_path)) {
        listCapabilities();
    }
    ~V4l2Device() override { stop(); }

    HResult capabilityCount(int& count) override {
        count = static_cast<int>(m_caps.size());
        return kS_OK;
    }

    HResult capability(int index, CaptureCapability& cap) override {
        if (index < 0 || index >= static_cast<int>(m_caps.size())) {
            return fail(kE_FAIL, "capability(): no capability " + std::to_string(index));
        }
        cap = m_caps[static_cast<size_t>(index)];
        return kS_OK;
    }

    HResult currentFormat(CaptureFormat& format) override {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_G_FMT, &f)) {
            return failErrno("VIDIOC_G_FMT", err);
        }
        format.fourCC = toFourCC(f.fmt.pix.pixelformat);
        format.width = static_cast<int32_t>(f.fmt.pix.width);
        format.height = static_cast<int32_t>(f.fmt.pix.height);
        return kS_OK;
    }

    HResult setFormat(int index) override {
        if (m_thread.joinable()) {
            return fail(hresultFromErrno(EBUSY), "setFormat(): streaming");
        }
        if (index < 0 || index >= static_cast<int>(m_caps.size())) {
            return fail(hresultFromErrno(EINVAL),
                        "setFormat(): no capability " + std::to_string(index));
        }
        const CaptureCapability& cap = m_caps[static_cast<size_t>(index)];
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.pixelformat = m_pixelFormats[static_cast<size_t>(index)];
        f.fmt.pix.width = static_cast<uint32_t>(cap.width);
        f.fmt.pix.height = static_cast<uint32_t>(cap.height);
        f.fmt.pix.field = V4L2_FIELD_ANY;
        const std::string wanted = formatLabel(cap.fourCC, f.fmt.pix.width, f.fmt.pix.height);
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_S_FMT, &f)) {
            return failErrno("VIDIOC_S_FMT", err, wanted);
        }
        // Drivers adjust a format they cannot do instead of failing: that is a refusal too.
        if (f.fmt.pix.pixelformat != m_pixelFormats[static_cast<size_t>(index)] ||
            f.fmt.pix.width != static_cast<uint32_t>(cap.width) ||
            f.fmt.pix.height != static_cast<uint32_t>(cap.height)) {
            const HResult hr =
                fail(kE_FAIL,
                     "VIDIOC_S_FMT: the device chose " + std::to_string(f.fmt.pix.width) + "x" +
                         std::to_string(f.fmt.pix.height) + " " +
                         fourCCText(f.fmt.pix.pixelformat) + " instead",
                     "The camera " + m_label + " cannot deliver " + wanted + ".");
            Log(LogLevel::Warning, LogArea::Capture,
                m_logLabel + ": " + wanted + " refused: " + lastError());
            return hr;
        }
        return kS_OK;
    }

    HResult run(SampleSink sink) override {
        if (m_thread.joinable()) {
            return kS_FALSE;
        }
        m_ended.store(false, std::memory_order_relaxed);
        const HResult hr = startStreaming();
        if (failed(hr)) {
            releaseBuffers();
            return hr;
        }
        m_thread = std::thread([this, sink = std::move(sink)] { streamLoop(sink); });
        return kS_OK;
    }

    void stop() override {
        if (m_thread.joinable()) {
            m_stopEvent.signal();
            m_thread.join();
        }
        releaseBuffers();
        m_ended.store(false, std::memory_order_relaxed);
    }

    HResult getAmp(AmpProperty prop, AmpRange& range, int32_t& value, int32_t& flags) override {
        if (!hasAnyAmp()) {
            return kS_FALSE;
        }
        const ControlIds ids = controlFor(prop);
        v4l2_queryctrl q{};
        if (!queryControl(ids.value, q)) {
            return fail(hresultFromErrno(EINVAL), "VIDIOC_QUERYCTRL: no such control");
        }
        v4l2_queryctrl qa{};
        const bool hasAuto = queryControl(ids.automatic, qa);
        range.min = q.minimum;
        range.max = q.maximum;
        range.step = q.step;
        range.defaultValue = q.default_value;
        range.capsFlags = kAmpFlagsManual | (hasAuto ? kAmpFlagsAuto : 0);
        v4l2_control c{};
        c.id = ids.value;
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_G_CTRL, &c)) {
            return failErrno("VIDIOC_G_CTRL", err);
        }
        value = c.value;
        flags = kAmpFlagsManual;
        if (hasAuto) {
            v4l2_control a{};
            a.id = ids.automatic;
            if (xioctl(*m_io, m_fd.get(), VIDIOC_G_CTRL, &a) == 0 && a.value != 0) {
                flags = kAmpFlagsAuto;
            }
        }
        return kS_OK;
    }

    HResult setAmp(AmpProperty prop, int32_t value, int32_t flags) override {
        if (!hasAnyAmp()) {
            return kS_FALSE;
        }
        const ControlIds ids = controlFor(prop);
        v4l2_queryctrl q{};
        if (!queryControl(ids.value, q)) {
            return fail(hresultFromErrno(EINVAL), "VIDIOC_QUERYCTRL: no such control");
        }
        v4l2_queryctrl qa{};
        const bool wantAuto = (flags & kAmpFlagsAuto) != 0;
        if (queryControl(ids.automatic, qa)) {
            v4l2_control a{};
            a.id = ids.automatic;
            a.value = wantAuto ? 1 : 0;
            if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_S_CTRL, &a)) {
                return failErrno("VIDIOC_S_CTRL", err);
            }
            if (wantAuto) {
                return kS_OK; // the device now chooses the value itself
            }
        }
        v4l2_control c{};
        c.id = ids.value;
        c.value = value;
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_S_CTRL, &c)) {
            return failErrno("VIDIOC_S_CTRL", err);
        }
        return kS_OK;
    }

    std::string lastError() const override {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        return m_lastError;
    }
    std::string failureText() const override {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        return m_failureText;
    }
    double frameRate() const override { return m_frameRate; }
    bool streamEnded() const override { return m_ended.load(std::memory_order_acquire); }

private:
    // Records a failure: the technical text for diagnostics, the plain words for the user.
    HResult fail(HResult hr, std::string text, std::string plain = {}) {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_lastError = std::move(text);
        m_failureText = std::move(plain);
        return hr;
    }
    // A failed system call: recorded, and logged once here as an error of this device.
    HResult failErrno(const char* call, int err, const std::string& format = {}) {
        const HResult hr = fail(hresultFromErrno(err), SystemErrorText(call, err),
                                plainFailureText(m_label, call, err, format));
        Log(LogLevel::Error, LogArea::Capture,
            m_logLabel + (format.empty() ? "" : ", " + format) + ": " + SystemErrorText(call, err));
        return hr;
    }
    // The current format as the resolution list shows it.
    std::string currentFormatLabel() const {
        return formatLabel(toFourCC(m_pixelFormat), static_cast<uint32_t>(m_width),
                           static_cast<uint32_t>(m_height));
    }

    bool queryControl(uint32_t id, v4l2_queryctrl& q) {
        if (id == 0) {
            return false;
        }
        q = v4l2_queryctrl{};
        q.id = id;
        return xioctl(*m_io, m_fd.get(), VIDIOC_QUERYCTRL, &q) == 0 &&
               (q.flags & V4L2_CTRL_FLAG_DISABLED) == 0;
    }

    bool hasAnyAmp() {
        for (int i = 0; i < kAmpPropertyCount; ++i) {
            v4l2_queryctrl q{};
            if (queryControl(controlFor(static_cast<AmpProperty>(i)).value, q)) {
                return true;
            }
        }
        return false;
    }

    void addCapability(uint32_t pixelFormat, int width, int height) {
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

    void listCapabilities() {
        for (uint32_t i = 0; i < 256; ++i) {
            v4l2_fmtdesc desc{};
            desc.index = i;
            desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (xioctl(*m_io, m_fd.get(), VIDIOC_ENUM_FMT, &desc) != 0) {
                break; // EINVAL ends the list
            }
            bool any = false;
            for (uint32_t k = 0; k < 1024; ++k) {
                v4l2_frmsizeenum size{};
                size.index = k;
                size.pixel_format = desc.pixelformat;
                if (xioctl(*m_io, m_fd.get(), VIDIOC_ENUM_FRAMESIZES, &size) != 0) {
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
                break; // a stepwise or continuous range is the only entry
            }
            if (!any) {
                // No size enumeration: offer the current size in this format.
                v4l2_format f{};
                f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                if (xioctl(*m_io, m_fd.get(), VIDIOC_G_FMT, &f) == 0 && f.fmt.pix.width > 0 &&
                    f.fmt.pix.height > 0) {
                    addCapability(desc.pixelformat, static_cast<int>(f.fmt.pix.width),
                                  static_cast<int>(f.fmt.pix.height));
                }
            }
        }
    }

    HResult startStreaming() {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_G_FMT, &f)) {
            return failErrno("VIDIOC_G_FMT", err);
        }
        m_pixelFormat = f.fmt.pix.pixelformat;
        m_flipRgb = f.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24;
        m_width = static_cast<int>(f.fmt.pix.width);
        m_height = static_cast<int>(f.fmt.pix.height);
        m_bytesPerLine = std::max<size_t>(f.fmt.pix.bytesperline, static_cast<size_t>(m_width) * 3);
        if (m_flipRgb) {
            m_flipped.assign(static_cast<size_t>(m_width) * 3 * static_cast<size_t>(m_height), 0);
        }

        applyFastestInterval(f.fmt.pix);
        m_pollTimeoutMs = 200;
        if (m_frameRate > 0) {
            const double periodMs = 1000.0 / m_frameRate;
            m_pollTimeoutMs = static_cast<int>(std::clamp(4 * periodMs, 100.0, 2000.0));
        }
        const std::string format = currentFormatLabel();

        v4l2_requestbuffers req{};
        req.count = kBufferCount;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_REQBUFS, &req)) {
            return failErrno("VIDIOC_REQBUFS", err, format);
        }
        m_buffersRequested = true;
        if (req.count < 2 || req.count > 32) {
            Log(LogLevel::Error, LogArea::Capture,
                m_logLabel + ": VIDIOC_REQBUFS granted " + std::to_string(req.count) + " buffers");
            return fail(kE_FAIL,
                        "VIDIOC_REQBUFS: the device granted " + std::to_string(req.count) +
                            " buffers",
                        "The camera " + m_label + " could not be started at " + format + ".");
        }
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_QUERYBUF, &b)) {
                return failErrno("VIDIOC_QUERYBUF", err, format);
            }
            Mapping map;
            map.length = b.length;
            map.address = m_io->mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd.get(),
                                     static_cast<off_t>(b.m.offset));
            if (map.address == MAP_FAILED) {
                return failErrno("mmap", errno, format);
            }
            m_maps.push_back(map);
            if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_QBUF, &b)) {
                return failErrno("VIDIOC_QBUF", err, format);
            }
        }
        std::string error;
        if (!m_stopEvent.open(error)) {
            Log(LogLevel::Error, LogArea::Capture, m_logLabel + ": " + error);
            return fail(kE_FAIL, error);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // ENOSPC here: the USB controller cannot reserve the bandwidth this format needs.
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_STREAMON, &type)) {
            return failErrno("VIDIOC_STREAMON", err, format);
        }
        m_streaming = true;
        m_loggedStreamWarning = false;
        return kS_OK;
    }

    // Asks for the fastest frame interval the device lists for this format and size (many
    // cameras otherwise stay at 5 or 15 frames a second) and keeps the rate the device reports
    // back. Never asks for an interval the device did not list; a refusal leaves the device's
    // own rate and does not stop the stream.
    void applyFastestInterval(const v4l2_pix_format& pix) {
        m_frameRate = 0;
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(*m_io, m_fd.get(), VIDIOC_G_PARM, &parm) != 0) {
            return; // the driver has no streaming parameters: nothing to set or read
        }
        v4l2_fract fastest{0, 0};
        const auto faster = [](const v4l2_fract& a, const v4l2_fract& b) {
            // a < b as fractions; 64-bit products cannot overflow.
            return static_cast<uint64_t>(a.numerator) * b.denominator <
                   static_cast<uint64_t>(b.numerator) * a.denominator;
        };
        for (uint32_t k = 0; k < 256; ++k) {
            v4l2_frmivalenum ival{};
            ival.index = k;
            ival.pixel_format = pix.pixelformat;
            ival.width = pix.width;
            ival.height = pix.height;
            if (xioctl(*m_io, m_fd.get(), VIDIOC_ENUM_FRAMEINTERVALS, &ival) != 0) {
                break; // EINVAL ends the list
            }
            if (ival.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                const v4l2_fract& d = ival.discrete;
                if (d.numerator > 0 && d.denominator > 0 &&
                    (fastest.denominator == 0 || faster(d, fastest))) {
                    fastest = d;
                }
                continue;
            }
            // A continuous or stepwise range: its shortest end is a listed interval.
            if (ival.stepwise.min.numerator > 0 && ival.stepwise.min.denominator > 0) {
                fastest = ival.stepwise.min;
            }
            break;
        }
        v4l2_fract& tpf = parm.parm.capture.timeperframe;
        const bool canSet = (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) != 0;
        if (canSet && fastest.denominator != 0 &&
            (tpf.numerator == 0 || tpf.denominator == 0 || faster(fastest, tpf))) {
            v4l2_streamparm wanted{};
            wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            wanted.parm.capture.timeperframe = fastest;
            if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_S_PARM, &wanted)) {
                if (!m_loggedRateRefusal) {
                    m_loggedRateRefusal = true;
                    Log(LogLevel::Warning, LogArea::Capture,
                        m_logLabel + ": " + SystemErrorText("VIDIOC_S_PARM", err) + " (asked for " +
                            std::to_string(fastest.denominator) + "/" +
                            std::to_string(fastest.numerator) +
                            " frames a second); the camera keeps its own rate");
                }
            } else {
                tpf = wanted.parm.capture.timeperframe; // what the device chose
            }
        }
        if (tpf.numerator > 0 && tpf.denominator > 0) {
            m_frameRate = static_cast<double>(tpf.denominator) / tpf.numerator;
        }
        char rate[40] = "an unknown rate";
        if (m_frameRate > 0) {
            std::snprintf(rate, sizeof rate, "%.4g frames a second", m_frameRate);
        }
        Log(LogLevel::Debug, LogArea::Capture,
            m_logLabel + ": streaming " + currentFormatLabel() + " at " + rate);
    }

    void releaseBuffers() {
        if (m_streaming) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(*m_io, m_fd.get(), VIDIOC_STREAMOFF, &type); // fails harmlessly when unplugged
            m_streaming = false;
        }
        for (const Mapping& map : m_maps) {
            m_io->munmap(map.address, map.length);
        }
        m_maps.clear();
        if (m_buffersRequested) {
            v4l2_requestbuffers req{};
            req.count = 0;
            req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            req.memory = V4L2_MEMORY_MMAP;
            xioctl(*m_io, m_fd.get(), VIDIOC_REQBUFS, &req);
            m_buffersRequested = false;
        }
        m_stopEvent.reset();
    }

    void requeue(v4l2_buffer& b, bool& ended) {
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_QBUF, &b)) {
            ended = err == ENODEV;
            if (ended) {
                failErrno("VIDIOC_QBUF", err);
            } else {
                streamWarning(SystemErrorText("VIDIOC_QBUF", err));
            }
        }
    }

    // Streaming thread: a problem that may repeat with every frame, logged once per run.
    void streamWarning(const std::string& text) {
        fail(kE_FAIL, text);
        if (!m_loggedStreamWarning) {
            m_loggedStreamWarning = true;
            Log(LogLevel::Warning, LogArea::Capture, m_logLabel + ": " + text);
        }
    }

    // Streaming thread. Everything it touches besides the sink was set up by run() before the
    // thread started and is torn down by stop() after joining it.
    void streamLoop(const SampleSink& sink) {
        pthread_setname_np(pthread_self(), "pixmora-v4l2");
        bool ended = false;
        bool stopped = false;
        while (!ended) {
            pollfd fds[2] = {{m_fd.get(), POLLIN, 0}, {m_stopEvent.get(), POLLIN, 0}};
            const int ready = m_io->poll(fds, 2, m_pollTimeoutMs);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                failErrno("poll", errno);
                break;
            }
            if (fds[1].revents != 0) {
                stopped = true; // stop() asked
                break;
            }
            if (ready == 0) {
                continue; // no frame within a few frame periods: keep waiting
            }
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
                (fds[0].revents & POLLIN) == 0) {
                failErrno("poll", ENODEV); // the driver hung up: unplugged
                break;
            }
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_DQBUF, &b)) {
                if (err == EAGAIN) {
                    continue;
                }
                failErrno("VIDIOC_DQBUF", err); // ENODEV: unplugged; the stream ends cleanly
                break;
            }
            if (b.index >= m_maps.size()) {
                streamWarning("VIDIOC_DQBUF: buffer index " + std::to_string(b.index) +
                              " out of range");
                continue;
            }
            const Mapping& map = m_maps[b.index];
            // Never trust bytesused beyond the mapping: an oversized count is cut to it.
            const size_t used = std::min<size_t>(b.bytesused, map.length);
            const bool corrupt = (b.flags & V4L2_BUF_FLAG_ERROR) != 0;
            if (used == 0 || corrupt) {
                requeue(b, ended);
                continue;
            }
            if (m_flipRgb) {
                const size_t row = static_cast<size_t>(m_width) * 3;
                const bool complete =
                    m_height > 0 &&
                    used >= m_bytesPerLine * static_cast<size_t>(m_height - 1) + row;
                if (complete) {
                    const auto* src = static_cast<const uint8_t*>(map.address);
                    for (int y = 0; y < m_height; ++y) {
                        std::memcpy(m_flipped.data() + static_cast<size_t>(m_height - 1 - y) * row,
                                    src + static_cast<size_t>(y) * m_bytesPerLine, row);
                    }
                }
                requeue(b, ended);
                if (complete) {
                    sink(m_flipped.data(), static_cast<int32_t>(m_flipped.size()));
                }
                continue;
            }
            // The sink copies the sample; the buffer goes back to the driver right after.
            sink(static_cast<const uint8_t*>(map.address),
                 static_cast<int32_t>(std::min<size_t>(used, INT32_MAX)));
            requeue(b, ended);
        }
        if (!stopped) {
            // Cross-thread handoff (streaming -> owner): published with release after the
            // failure text was recorded (under its mutex), read by streamEnded() with acquire.
            m_ended.store(true, std::memory_order_release);
        }
    }

    std::shared_ptr<V4l2Io> m_io;
    UniqueFd m_fd;
    std::string m_path;     // "/dev/video0"
    std::string m_label;    // "HD Webcam" (/dev/video0), for messages
    std::string m_logLabel; // Camera "HD Webcam" at /dev/video0, for log lines
    std::vector<CaptureCapability> m_caps;
    std::vector<uint32_t> m_pixelFormats; // the V4L2 code of each capability

    std::vector<Mapping> m_maps;
    bool m_buffersRequested = false;
    bool m_streaming = false;
    bool m_flipRgb = false;
    uint32_t m_pixelFormat = 0; // V4L2 code of the stream
    double m_frameRate = 0;     // frames a second the device reported; 0 unknown
    bool m_loggedRateRefusal = false;
    bool m_loggedStreamWarning = false; // streaming thread, reset by run() before it starts
    std::atomic<bool> m_ended{false};
    int m_width = 0;
    int m_height = 0;
    size_t m_bytesPerLine = 0;
    std::vector<uint8_t> m_flipped;
    int m_pollTimeoutMs = 200;
    EventFd m_stopEvent;
    std::thread m_thread;

    mutable std::mutex m_errorMutex; // the failure texts are written by both threads
    std::string m_lastError;
    std::string m_failureText;
};

class V4l2Backend final : public CaptureBackend {
public:
    explicit V4l2Backend(std::shared_ptr<V4l2Io> io)
        : m_io(std::move(io)) {}

    HResult enumerateDevices(std::vector<std::string>& names) override {
        names.clear();
        m_nodes.clear();
        m_failureText.clear();
        for (const std::string& path : m_io->listNodes()) {
            UniqueFd fd;
            Node node;
            node.path = path;
            const int err = openCaptureNode(node, fd);
            if (err == 0) {
                m_nodes.push_back(std::move(node));
            } else if (err > 0 && err != ENOENT && err != ENODEV && err != ENXIO) {
                // A node that exists but cannot be opened may be a camera: say why it is
                // missing. Nodes that vanished meanwhile are not worth a word.
                Log(LogLevel::Warning, LogArea::Capture,
                    path + " left out of the camera list: " + SystemErrorText("open", err));
                if (m_failureText.empty()) {
                    m_failureText = plainFailureText(path, "open", err, {});
                }
            }
        }
        // Cameras of the same model share a card name; the USB port (bus_info) tells them
        // apart, and the node path where even that is shared. A single camera keeps its name.
        const auto count = [&](auto key) {
            std::map<std::string, int> n;
            for (const Node& node : m_nodes) {
                ++n[key(node)];
            }
            return n;
        };
        const auto byCard = count([](const Node& n) { return n.card; });
        for (Node& node : m_nodes) {
            node.name = node.card;
            if (byCard.at(node.card) > 1 && !node.busInfo.empty()) {
                node.name = node.card + " (" + node.busInfo + ")";
            }
        }
        const auto byName = count([](const Node& n) { return n.name; });
        for (Node& node : m_nodes) {
            if (byName.at(node.name) > 1) {
                node.name = node.card + " (" + (node.busInfo.empty() ? "" : node.busInfo + ", ") +
                            node.path + ")";
            }
            names.push_back(node.name);
        }
        return kS_OK;
    }

    HResult openDevice(int position, std::unique_ptr<CaptureDevice>& device) override {
        device.reset();
        m_failureText.clear();
        if (position < 0 || position >= static_cast<int>(m_nodes.size())) {
            return hresultFromErrno(ENOENT);
        }
        Node node;
        node.path = m_nodes[static_cast<size_t>(position)].path;
        UniqueFd fd;
        if (const int err = openCaptureNode(node, fd)) {
            const int code = err > 0 ? err : ENODEV; // no longer a capture node: as if unplugged
            const std::string label =
                deviceLabel(m_nodes[static_cast<size_t>(position)].name, node.path);
            m_failureText = plainFailureText(label, "open", code, {});
            Log(LogLevel::Error, LogArea::Capture,
                logLabel(m_nodes[static_cast<size_t>(position)].name, node.path) + ": " +
                    (err > 0 ? SystemErrorText("open", err)
                             : std::string("no longer a video capture node")));
            return hresultFromErrno(code);
        }
        device = std::make_unique<V4l2Device>(m_io, std::move(fd), node.path,
                                              m_nodes[static_cast<size_t>(position)].name);
        return kS_OK;
    }

    std::string failureText() const override { return m_failureText; }

    std::string deviceNode(int position) const override {
        return position >= 0 && static_cast<size_t>(position) < m_nodes.size()
                   ? m_nodes[static_cast<size_t>(position)].path
                   : std::string();
    }

private:
    struct Node {
        std::string path;    // "/dev/video0"
        std::string card;    // the driver's card name
        std::string busInfo; // "usb-0000:00:14.0-2"
        std::string name;    // the name listed: the card name, made unique where needed
    };

    // Opens a node that can capture and stream video and reads its names: 0; an errno when it
    // cannot be opened or queried; -1 for a node that is not a video capture node.
    int openCaptureNode(Node& node, UniqueFd& fd) {
        int raw = -1;
        do {
            raw = m_io->open(node.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        } while (raw < 0 && errno == EINTR);
        if (raw < 0) {
            return errno;
        }
        fd = deviceFd(m_io, raw);
        v4l2_capability cap{};
        if (xioctl(*m_io, fd.get(), VIDIOC_QUERYCAP, &cap) != 0) {
            return -1; // not a V4L2 device
        }
        const uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) {
            return -1;
        }
        const auto text = [](const uint8_t* field, size_t size) {
            const auto* chars = reinterpret_cast<const char*>(field);
            return std::string(chars, strnlen(chars, size));
        };
        node.card = text(cap.card, sizeof cap.card);
        node.busInfo = text(cap.bus_info, sizeof cap.bus_info);
        return 0;
    }

    std::shared_ptr<V4l2Io> m_io;
    std::vector<Node> m_nodes; // the last enumeration, by position
    std::string m_failureText;
};

} // namespace

std::shared_ptr<CaptureBackend> createV4l2Backend(std::shared_ptr<V4l2Io> io) {
    return std::make_shared<V4l2Backend>(std::move(io));
}

} // namespace pixmora
