#include "capture/backends/v4l2/v4l2_backend.h"

#include "capture/convert/pixel_convert.h"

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
#include <mutex>
#include <thread>
#include <utility>

namespace pixmora {

namespace {

constexpr uint32_t kBufferCount = 4;

std::string errnoText(const char* call, int err) {
    return std::string(call) + ": " + std::strerror(err);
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

// A descriptor opened through the I/O interface, closed on destruction.
class DeviceFd {
public:
    DeviceFd() = default;
    DeviceFd(std::shared_ptr<V4l2Io> io, int fd)
        : m_io(std::move(io))
        , m_fd(fd) {}
    ~DeviceFd() { reset(); }
    DeviceFd(DeviceFd&& other) noexcept
        : m_io(std::move(other.m_io))
        , m_fd(std::exchange(other.m_fd, -1)) {}
    DeviceFd& operator=(DeviceFd&& other) noexcept {
        if (this != &other) {
            reset();
            m_io = std::move(other.m_io);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset() {
        if (m_fd >= 0) {
            m_io->close(m_fd); // close is not retried on EINTR: the descriptor is gone either way
            m_fd = -1;
        }
    }

private:
    std::shared_ptr<V4l2Io> m_io;
    int m_fd = -1;
};

// Our own eventfd that wakes the streaming thread to stop.
class EventFd {
public:
    EventFd() = default;
    ~EventFd() { reset(); }
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;
    bool open(std::string& error) {
        reset();
        m_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_fd < 0) {
            error = errnoText("eventfd", errno);
            return false;
        }
        return true;
    }
    void signal() const {
        const uint64_t one = 1;
        while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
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
    V4l2Device(std::shared_ptr<V4l2Io> io, DeviceFd fd)
        : m_io(std::move(io))
        , m_fd(std::move(fd)) {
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
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_S_FMT, &f)) {
            return failErrno("VIDIOC_S_FMT", err);
        }
        // Drivers adjust a format they cannot do instead of failing: that is a refusal too.
        if (f.fmt.pix.pixelformat != m_pixelFormats[static_cast<size_t>(index)] ||
            f.fmt.pix.width != static_cast<uint32_t>(cap.width) ||
            f.fmt.pix.height != static_cast<uint32_t>(cap.height)) {
            return fail(kE_FAIL, "VIDIOC_S_FMT: the device chose " +
                                     std::to_string(f.fmt.pix.width) + "x" +
                                     std::to_string(f.fmt.pix.height) + " " +
                                     fourCCText(f.fmt.pix.pixelformat) + " instead");
        }
        return kS_OK;
    }

    HResult run(SampleSink sink) override {
        if (m_thread.joinable()) {
            return kS_FALSE;
        }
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

private:
    HResult fail(HResult hr, std::string text) {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_lastError = std::move(text);
        return hr;
    }
    HResult failErrno(const char* call, int err) {
        return fail(hresultFromErrno(err), errnoText(call, err));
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
        m_flipRgb = f.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24;
        m_width = static_cast<int>(f.fmt.pix.width);
        m_height = static_cast<int>(f.fmt.pix.height);
        m_bytesPerLine = std::max<size_t>(f.fmt.pix.bytesperline, static_cast<size_t>(m_width) * 3);
        if (m_flipRgb) {
            m_flipped.assign(static_cast<size_t>(m_width) * 3 * static_cast<size_t>(m_height), 0);
        }

        m_pollTimeoutMs = 200;
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(*m_io, m_fd.get(), VIDIOC_G_PARM, &parm) == 0 &&
            parm.parm.capture.timeperframe.denominator > 0) {
            const auto& tpf = parm.parm.capture.timeperframe;
            const uint64_t periodMs = 1000ull * tpf.numerator / tpf.denominator;
            m_pollTimeoutMs = static_cast<int>(std::clamp<uint64_t>(4 * periodMs, 100, 2000));
        }

        v4l2_requestbuffers req{};
        req.count = kBufferCount;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_REQBUFS, &req)) {
            return failErrno("VIDIOC_REQBUFS", err);
        }
        m_buffersRequested = true;
        if (req.count < 2 || req.count > 32) {
            return fail(kE_FAIL, "VIDIOC_REQBUFS: the device granted " + std::to_string(req.count) +
                                     " buffers");
        }
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_QUERYBUF, &b)) {
                return failErrno("VIDIOC_QUERYBUF", err);
            }
            Mapping map;
            map.length = b.length;
            map.address = m_io->mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd.get(),
                                     static_cast<off_t>(b.m.offset));
            if (map.address == MAP_FAILED) {
                return failErrno("mmap", errno);
            }
            m_maps.push_back(map);
            if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_QBUF, &b)) {
                return failErrno("VIDIOC_QBUF", err);
            }
        }
        std::string error;
        if (!m_stopEvent.open(error)) {
            return fail(kE_FAIL, error);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (const int err = xioctl(*m_io, m_fd.get(), VIDIOC_STREAMON, &type)) {
            return failErrno("VIDIOC_STREAMON", err);
        }
        m_streaming = true;
        return kS_OK;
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
            failErrno("VIDIOC_QBUF", err);
            ended = err == ENODEV;
        }
    }

    // Streaming thread. Everything it touches besides the sink was set up by run() before the
    // thread started and is torn down by stop() after joining it.
    void streamLoop(const SampleSink& sink) {
        pthread_setname_np(pthread_self(), "pixmora-v4l2");
        bool ended = false;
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
                break; // stop() asked
            }
            if (ready == 0) {
                continue; // no frame within a few frame periods: keep waiting
            }
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
                (fds[0].revents & POLLIN) == 0) {
                fail(hresultFromErrno(ENODEV), "poll: the device has gone");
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
                fail(kE_FAIL,
                     "VIDIOC_DQBUF: buffer index " + std::to_string(b.index) + " out of range");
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
    }

    std::shared_ptr<V4l2Io> m_io;
    DeviceFd m_fd;
    std::vector<CaptureCapability> m_caps;
    std::vector<uint32_t> m_pixelFormats; // the V4L2 code of each capability

    std::vector<Mapping> m_maps;
    bool m_buffersRequested = false;
    bool m_streaming = false;
    bool m_flipRgb = false;
    int m_width = 0;
    int m_height = 0;
    size_t m_bytesPerLine = 0;
    std::vector<uint8_t> m_flipped;
    int m_pollTimeoutMs = 200;
    EventFd m_stopEvent;
    std::thread m_thread;

    mutable std::mutex m_errorMutex; // lastError is written by both threads
    std::string m_lastError;
};

class V4l2Backend final : public CaptureBackend {
public:
    explicit V4l2Backend(std::shared_ptr<V4l2Io> io)
        : m_io(std::move(io)) {}

    HResult enumerateDevices(std::vector<std::string>& names) override {
        names.clear();
        m_paths.clear();
        for (const std::string& path : m_io->listNodes()) {
            DeviceFd fd;
            std::string card;
            if (openCaptureNode(path, fd, card)) {
                names.push_back(card);
                m_paths.push_back(path);
            }
        }
        return kS_OK;
    }

    HResult openDevice(int position, std::unique_ptr<CaptureDevice>& device) override {
        device.reset();
        if (position < 0 || position >= static_cast<int>(m_paths.size())) {
            return hresultFromErrno(ENOENT);
        }
        DeviceFd fd;
        std::string card;
        if (!openCaptureNode(m_paths[static_cast<size_t>(position)], fd, card)) {
            return hresultFromErrno(ENODEV);
        }
        device = std::make_unique<V4l2Device>(m_io, std::move(fd));
        return kS_OK;
    }

private:
    // Opens a node that can capture and stream video; false for any other node.
    bool openCaptureNode(const std::string& path, DeviceFd& fd, std::string& card) {
        int raw = -1;
        do {
            raw = m_io->open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        } while (raw < 0 && errno == EINTR);
        if (raw < 0) {
            return false;
        }
        fd = DeviceFd(m_io, raw);
        v4l2_capability cap{};
        if (xioctl(*m_io, fd.get(), VIDIOC_QUERYCAP, &cap) != 0) {
            return false;
        }
        const uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) {
            return false;
        }
        const auto* text = reinterpret_cast<const char*>(cap.card);
        card.assign(text, strnlen(text, sizeof cap.card));
        return true;
    }

    std::shared_ptr<V4l2Io> m_io;
    std::vector<std::string> m_paths; // the last enumeration, by position
};

} // namespace

std::shared_ptr<CaptureBackend> createV4l2Backend(std::shared_ptr<V4l2Io> io) {
    return std::make_shared<V4l2Backend>(std::move(io));
}

} // namespace pixmora
