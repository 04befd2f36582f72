// The V4L2 backend against a simulated V4L2 device: node listing, formats, streaming, a busy
// device, refused formats, short and oversized buffers, RGB row order, controls and unplugging;
// frame intervals, failures in plain words, undoing a size that cannot stream, cameras of one
// model, start formats that cannot be shown, and the frame source's watch for a stalled stream.
#include "capture/backends/v4l2/v4l2_backend.h"
#include "capture/convert/pixel_convert.h"
#include "capture/video_image.h"
#include "support/log_capture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace pixmora {
namespace {

struct SimFormat {
    uint32_t pixelFormat = 0;
    std::vector<std::pair<uint32_t, uint32_t>> sizes; // discrete sizes
    bool stepwise = false;
    v4l2_frmsize_stepwise range{};
};

struct SimControl {
    v4l2_queryctrl query{};
    int32_t value = 0;
};

using SizeKey = std::tuple<uint32_t, uint32_t, uint32_t>; // pixel format, width, height

struct SimNode {
    std::string path;
    std::string card;
    std::string busInfo;
    uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    bool openFails = false;
    int openErrno = EACCES;
    bool busy = false; // REQBUFS: EBUSY
    int refuse = 0;    // S_FMT: 0 accepts, an errno fails, -1 adjusts sizes but 640x480 to 320x240
    uint32_t bufferLength = 0; // 0: the format's image size
    std::vector<SimFormat> formats;
    std::map<uint32_t, SimControl> controls;
    uint32_t pixelFormat = V4L2_PIX_FMT_YUYV;
    uint32_t width = 640;
    uint32_t height = 480;

    // Frame intervals: discrete ones per format and size, or one stepwise range for all.
    std::map<SizeKey, std::vector<v4l2_fract>> intervals;
    std::optional<v4l2_frmival_stepwise> intervalRange;
    bool timePerFrameCap = true;           // G_PARM reports V4L2_CAP_TIMEPERFRAME
    int refuseParm = 0;                    // S_PARM: an errno fails
    std::optional<v4l2_fract> parmChooses; // S_PARM: the driver picks this instead
    v4l2_fract timePerFrame{1, 15};        // the current interval
    std::vector<v4l2_fract> parmRequests;  // what S_PARM was asked for
    // STREAMON: an errno for the current format (ENOSPC: too little USB bandwidth), or 0.
    std::function<int(const SimNode&)> streamonError;
};

enum class UnplugStyle { DqbufFails, PollHangsUp };

// A simulated V4L2 driver. Descriptors are real eventfds, so the backend's poll() is the real one:
// a filled buffer makes its device's eventfd readable.
class SimV4l2 final : public V4l2Io {
public:
    std::vector<SimNode> nodes;
    std::vector<unsigned long> calls; // ioctl requests, in order
    std::vector<std::string> opened;  // paths opened, in order

    size_t callCount(unsigned long request) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), request));
    }

    std::vector<std::string> listNodes() override {
        std::vector<std::string> paths;
        for (const SimNode& n : nodes) {
            paths.push_back(n.path);
        }
        return paths;
    }

    int open(const char* path, int) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].path == path) {
                if (nodes[i].openFails) {
                    errno = nodes[i].openErrno;
                    return -1;
                }
                opened.push_back(path);
                const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
                m_open[fd].node = i;
                return fd;
            }
        }
        errno = ENOENT;
        return -1;
    }

    int close(int fd) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open.erase(fd);
        return ::close(fd);
    }

    int ioctl(int fd, unsigned long request, void* arg) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back(request);
        auto it = m_open.find(fd);
        if (it == m_open.end()) {
            return fail(EBADF);
        }
        Open& o = it->second;
        SimNode& node = nodes[o.node];
        if (m_unplugged && request != VIDIOC_STREAMOFF && request != VIDIOC_REQBUFS) {
            return fail(ENODEV);
        }
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* cap = static_cast<v4l2_capability*>(arg);
            std::memset(cap, 0, sizeof *cap);
            std::memcpy(cap->card, node.card.data(),
                        std::min(node.card.size(), sizeof cap->card - 1));
            std::memcpy(cap->bus_info, node.busInfo.data(),
                        std::min(node.busInfo.size(), sizeof cap->bus_info - 1));
            cap->capabilities = node.caps | V4L2_CAP_DEVICE_CAPS;
            cap->device_caps = node.caps;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* d = static_cast<v4l2_fmtdesc*>(arg);
            if (d->index >= node.formats.size()) {
                return fail(EINVAL);
            }
            d->pixelformat = node.formats[d->index].pixelFormat;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* s = static_cast<v4l2_frmsizeenum*>(arg);
            for (const SimFormat& f : node.formats) {
                if (f.pixelFormat != s->pixel_format) {
                    continue;
                }
                if (f.stepwise) {
                    if (s->index != 0) {
                        return fail(EINVAL);
                    }
                    s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                    s->stepwise = f.range;
                    return 0;
                }
                if (s->index >= f.sizes.size()) {
                    return fail(EINVAL);
                }
                s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                s->discrete.width = f.sizes[s->index].first;
                s->discrete.height = f.sizes[s->index].second;
                return 0;
            }
            return fail(EINVAL);
        }
        case VIDIOC_G_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            f->fmt.pix.pixelformat = node.pixelFormat;
            f->fmt.pix.width = node.width;
            f->fmt.pix.height = node.height;
            f->fmt.pix.bytesperline =
                node.pixelFormat == V4L2_PIX_FMT_BGR24 ? node.width * 3 + 4 : node.width * 2;
            f->fmt.pix.sizeimage = imageSize(node);
            return 0;
        }
        case VIDIOC_S_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (node.refuse > 0) {
                return fail(node.refuse);
            }
            if (node.refuse < 0 && (f->fmt.pix.width != 640 || f->fmt.pix.height != 480)) {
                f->fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
                f->fmt.pix.width = 320;
                f->fmt.pix.height = 240;
            }
            node.pixelFormat = f->fmt.pix.pixelformat;
            node.width = f->fmt.pix.width;
            node.height = f->fmt.pix.height;
            return 0;
        }
        case VIDIOC_G_PARM: {
            auto* p = static_cast<v4l2_streamparm*>(arg);
            p->parm.capture.capability = node.timePerFrameCap ? V4L2_CAP_TIMEPERFRAME : 0;
            p->parm.capture.timeperframe = node.timePerFrame;
            return 0;
        }
        case VIDIOC_S_PARM: {
            auto* p = static_cast<v4l2_streamparm*>(arg);
            node.parmRequests.push_back(p->parm.capture.timeperframe);
            if (node.refuseParm) {
                return fail(node.refuseParm);
            }
            node.timePerFrame = node.parmChooses.value_or(p->parm.capture.timeperframe);
            p->parm.capture.timeperframe = node.timePerFrame;
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* e = static_cast<v4l2_frmivalenum*>(arg);
            if (node.intervalRange) {
                if (e->index != 0) {
                    return fail(EINVAL);
                }
                e->type = V4L2_FRMIVAL_TYPE_STEPWISE;
                e->stepwise = *node.intervalRange;
                return 0;
            }
            auto list = node.intervals.find({e->pixel_format, e->width, e->height});
            if (list == node.intervals.end() || e->index >= list->second.size()) {
                return fail(EINVAL);
            }
            e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            e->discrete = list->second[e->index];
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            if (node.busy && r->count > 0) {
                return fail(EBUSY);
            }
            o.buffers.clear();
            o.queued.clear();
            o.filled.clear();
            r->count = std::min<uint32_t>(r->count, 3);
            const uint32_t length = node.bufferLength ? node.bufferLength : imageSize(node);
            for (uint32_t i = 0; i < r->count; ++i) {
                o.buffers.emplace_back(length, 0);
            }
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->index >= o.buffers.size()) {
                return fail(EINVAL);
            }
            b->length = static_cast<uint32_t>(o.buffers[b->index].size());
            b->m.offset = b->index * 4096;
            return 0;
        }
        case VIDIOC_QBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->index >= o.buffers.size()) {
                return fail(EINVAL);
            }
            o.queued.push_back(b->index);
            m_changed.notify_all();
            return 0;
        }
        case VIDIOC_DQBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (o.filled.empty()) {
                return fail(EAGAIN);
            }
            *b = o.filled.front();
            o.filled.pop_front();
            uint64_t count = 0;
            (void)::read(fd, &count, sizeof count);
            return 0;
        }
        case VIDIOC_STREAMON:
            if (node.streamonError) {
                if (const int err = node.streamonError(node)) {
                    return fail(err);
                }
            }
            o.streaming = true;
            m_changed.notify_all();
            return 0;
        case VIDIOC_STREAMOFF:
            o.streaming = false;
            return 0;
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            auto c = node.controls.find(q->id);
            if (c == node.controls.end()) {
                return fail(EINVAL);
            }
            *q = c->second.query;
            return 0;
        }
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL: {
            auto* v = static_cast<v4l2_control*>(arg);
            auto c = node.controls.find(v->id);
            if (c == node.controls.end()) {
                return fail(EINVAL);
            }
            if (request == VIDIOC_G_CTRL) {
                v->value = c->second.value;
            } else if (v->value < c->second.query.minimum || v->value > c->second.query.maximum) {
                return fail(ERANGE);
            } else {
                c->second.value = v->value;
            }
            return 0;
        }
        default:
            return fail(ENOTTY);
        }
    }

    void* mmap(size_t length, int, int, int fd, off_t offset) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_open.find(fd);
        const auto index = static_cast<size_t>(offset / 4096);
        if (it == m_open.end() || index >= it->second.buffers.size() ||
            length != it->second.buffers[index].size()) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        ++mapped;
        return it->second.buffers[index].data();
    }

    int munmap(void*, size_t) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        --mapped;
        return 0;
    }

    int poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        const int ready = ::poll(fds, count, timeoutMs);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_unplugged && m_unplugStyle == UnplugStyle::PollHangsUp) {
            for (nfds_t i = 0; i < count; ++i) {
                if (m_open.count(fds[i].fd)) {
                    fds[i].revents = POLLERR | POLLHUP;
                    return ready > 0 ? ready : 1;
                }
            }
        }
        return ready;
    }

    // The driver fills the next queued buffer of the streaming descriptor: `bytes` copied (cut to
    // the buffer), `bytesused` reported as given. Waits for a queued buffer (false after a
    // generous timeout).
    bool fill(const std::vector<uint8_t>& bytes, uint32_t bytesused, uint32_t flags = 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        Open* o = nullptr;
        const bool ok = m_changed.wait_for(lock, test::kGenerousTimeout, [&] {
            o = streamingOpen();
            return o && !o->queued.empty();
        });
        if (!ok) {
            return false;
        }
        const uint32_t index = o->queued.front();
        o->queued.pop_front();
        std::vector<uint8_t>& buffer = o->buffers[index];
        std::memcpy(buffer.data(), bytes.data(), std::min(bytes.size(), buffer.size()));
        v4l2_buffer b{};
        b.index = index;
        b.bytesused = bytesused;
        b.flags = flags;
        o->filled.push_back(b);
        signal(*o);
        return true;
    }

    void unplug(UnplugStyle style) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unplugged = true;
        m_unplugStyle = style;
        if (Open* o = streamingOpen()) {
            signal(*o);
        }
    }

    size_t openCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open.size();
    }

    int mapped = 0;

private:
    struct Open {
        size_t node = 0;
        std::vector<std::vector<uint8_t>> buffers;
        std::deque<uint32_t> queued;
        std::deque<v4l2_buffer> filled;
        bool streaming = false;
    };

    static uint32_t imageSize(const SimNode& n) {
        return n.pixelFormat == V4L2_PIX_FMT_BGR24 ? (n.width * 3 + 4) * n.height
                                                   : n.width * n.height * 2;
    }
    static int fail(int err) {
        errno = err;
        return -1;
    }
    Open* streamingOpen() {
        for (auto& [fd, o] : m_open) {
            if (o.streaming) {
                return &o;
            }
        }
        return nullptr;
    }
    void signal(Open& o) {
        for (auto& [fd, other] : m_open) {
            if (&other == &o) {
                const uint64_t one = 1;
                (void)::write(fd, &one, sizeof one);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Open> m_open;
    bool m_unplugged = false;
    UnplugStyle m_unplugStyle = UnplugStyle::DqbufFails;
};

SimControl control(uint32_t id, int32_t min, int32_t max, int32_t step, int32_t def,
                   int32_t value) {
    SimControl c;
    c.query.id = id;
    c.query.minimum = min;
    c.query.maximum = max;
    c.query.step = step;
    c.query.default_value = def;
    c.value = value;
    return c;
}

SimNode webcam(const std::string& path, const std::string& card) {
    SimNode n;
    n.path = path;
    n.card = card;
    n.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 720}}, false, {}},
                 {V4L2_PIX_FMT_MJPEG, {{1920, 1080}}, false, {}}};
    return n;
}

// Collects samples delivered on the streaming thread.
struct Collector {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<uint8_t>> samples;
    std::string threadName;

    SampleSink sink() {
        return [this](const uint8_t* data, int32_t size) {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard<std::mutex> lock(mutex);
            threadName = name;
            samples.emplace_back(data, data + size);
            arrived.notify_all();
        };
    }
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, test::kGenerousTimeout,
                                [&] { return samples.size() >= count; });
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return samples.size();
    }
};

class V4l2BackendTest : public ::testing::Test {
protected:
    std::unique_ptr<CaptureDevice> openFirst() {
        std::vector<std::string> names;
        EXPECT_EQ(backend->enumerateDevices(names), kS_OK);
        std::unique_ptr<CaptureDevice> device;
        EXPECT_EQ(backend->openDevice(0, device), kS_OK);
        return device;
    }

    std::shared_ptr<SimV4l2> sim = std::make_shared<SimV4l2>();
    std::shared_ptr<CaptureBackend> backend = createV4l2Backend(sim);
};

TEST_F(V4l2BackendTest, ListsCaptureNodesInNodeOrderByCardName) {
    SimNode metadata = webcam("/dev/video1", "HD Webcam metadata");
    metadata.caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    SimNode locked = webcam("/dev/video3", "Locked");
    locked.openFails = true;
    SimNode second = webcam("/dev/video2", "USB Cam");
    second.formats = {{V4L2_PIX_FMT_YUYV, {{320, 240}}, false, {}}};
    sim->nodes = {webcam("/dev/video0", "HD Webcam"), metadata, second, locked};

    std::vector<std::string> names;
    EXPECT_EQ(backend->enumerateDevices(names), kS_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"HD Webcam", "USB Cam"}));
    std::unique_ptr<CaptureDevice> device;
    ASSERT_EQ(backend->openDevice(1, device), kS_OK);
    int count = 0;
    device->capabilityCount(count);
    EXPECT_EQ(count, 1);
    EXPECT_LT(backend->openDevice(2, device), 0);
    EXPECT_EQ(sim->openCount(), 0u) << "enumeration closes every node";
}

TEST_F(V4l2BackendTest, FormatsComeFromFormatsTimesSizes) {
    SimNode node = webcam("/dev/video0", "Cam");
    SimFormat yu12;
    yu12.pixelFormat = V4L2_PIX_FMT_YUV420;
    yu12.stepwise = true;
    yu12.range = {160, 1280, 16, 120, 720, 8};
    node.formats.push_back(yu12);
    node.formats.push_back({V4L2_PIX_FMT_BGR24, {{320, 240}}, false, {}});
    node.formats.push_back({V4L2_PIX_FMT_NV12, {{640, 480}}, false, {}});
    sim->nodes = {node};
    auto device = openFirst();
    std::vector<std::string> listed;
    int count = 0;
    device->capabilityCount(count);
    for (int i = 0; i < count; ++i) {
        CaptureCapability cap;
        ASSERT_EQ(device->capability(i, cap), kS_OK);
        listed.push_back(fourCCText(cap.fourCC) + " " + std::to_string(cap.width) + "x" +
                         std::to_string(cap.height) + " " + std::to_string(cap.sampleSize));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "YUY2 640x480 614400", "YUY2 1280x720 1843200", "MJPG 1920x1080 4147200",
                          "I420 160x120 28800", "I420 320x240 115200", "I420 640x360 345600",
                          "I420 640x480 460800", "I420 800x600 720000", "I420 1280x720 1382400",
                          "RGB  320x240 230400", "NV12 640x480 460800"}));
}

TEST_F(V4l2BackendTest, StreamsSamplesOnANamedThreadAndRequeuesBuffers) {
    sim->nodes = {webcam("/dev/video0", "Cam")};
    auto device = openFirst();
    CaptureFormat format;
    ASSERT_EQ(device->currentFormat(format), kS_OK);
    EXPECT_EQ(format.fourCC, kFourCCYUY2);
    Collector collector;
    ASSERT_EQ(device->run(collector.sink()), kS_OK) << device->lastError();
    const uint32_t size = 640 * 480 * 2;
    for (int i = 0; i < 10; ++i) { // more frames than buffers: each must come back
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, static_cast<uint8_t>(i)), size)) << i;
        ASSERT_TRUE(collector.waitFor(static_cast<size_t>(i) + 1));
    }
    device->stop();
    EXPECT_EQ(collector.threadName, "pixmora-v4l2");
    ASSERT_EQ(collector.samples.size(), 10u);
    EXPECT_EQ(collector.samples[9].size(), size);
    EXPECT_EQ(collector.samples[9][size - 1], 9);
    EXPECT_EQ(sim->mapped, 0);
    device.reset();
    EXPECT_EQ(sim->openCount(), 0u);
}

TEST_F(V4l2BackendTest, ShortOversizedEmptyAndErrorBuffers) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.bufferLength = 1000;
    sim->nodes = {node};
    auto device = openFirst();
    Collector collector;
    ASSERT_EQ(device->run(collector.sink()), kS_OK);
    struct Case {
        const char* what;
        uint32_t bytesused;
        uint32_t flags;
        size_t delivered; // 0: dropped
    } cases[] = {
        {"short", 10, 0, 10},
        {"empty", 0, 0, 0},
        {"oversized count is cut to the buffer", 5000, 0, 1000},
        {"flagged as corrupt", 1000, V4L2_BUF_FLAG_ERROR, 0},
        {"exact", 1000, 0, 1000},
    };
    std::vector<size_t> expected;
    for (const Case& c : cases) {
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(1000, 7), c.bytesused, c.flags)) << c.what;
        if (c.delivered) {
            expected.push_back(c.delivered);
            ASSERT_TRUE(collector.waitFor(expected.size())) << c.what;
        }
    }
    device->stop();
    std::vector<size_t> sizes;
    for (const auto& s : collector.samples) {
        sizes.push_back(s.size());
    }
    EXPECT_EQ(sizes, expected);
}

TEST_F(V4l2BackendTest, RgbRowsArriveBottomUpWithoutPadding) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.pixelFormat = V4L2_PIX_FMT_BGR24;
    node.width = 2;
    node.height = 2;
    sim->nodes = {node};
    auto device = openFirst();
    Collector collector;
    ASSERT_EQ(device->run(collector.sink()), kS_OK);
    // Rows of 6 bytes padded to 10, top row first.
    const std::vector<uint8_t> top = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0};
    const std::vector<uint8_t> bottom = {7, 8, 9, 10, 11, 12, 0, 0, 0, 0};
    std::vector<uint8_t> frame = top;
    frame.insert(frame.end(), bottom.begin(), bottom.end());
    ASSERT_TRUE(sim->fill(frame, 20));
    ASSERT_TRUE(sim->fill(frame, 12)); // too short for two rows: dropped
    ASSERT_TRUE(sim->fill(frame, 20));
    ASSERT_TRUE(collector.waitFor(2));
    device->stop();
    EXPECT_EQ(collector.samples[0], (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

TEST_F(V4l2BackendTest, BusyDeviceFailsToStart) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.busy = true;
    sim->nodes = {node};
    auto device = openFirst();
    EXPECT_EQ(device->run([](const uint8_t*, int32_t) {}), hresultFromErrno(EBUSY));
    EXPECT_EQ(device->lastError(), "VIDIOC_REQBUFS: Device or resource busy");
    device.reset();

    FrameSourceHooks hooks;
    TVideoImage image(backend, hooks);
    EXPECT_EQ(image.VideoStart("Cam"), 1);
    EXPECT_FALSE(image.VideoRunning());
    EXPECT_EQ(sim->openCount(), 0u);
}

TEST_F(V4l2BackendTest, RefusedFormatsFail) {
    struct Case {
        const char* what;
        int refuse;
        const char* error;
    } cases[] = {
        {"driver picks another format", -1, "VIDIOC_S_FMT: the device chose 320x240 YUYV instead"},
        {"driver rejects", EINVAL, "VIDIOC_S_FMT: Invalid argument"},
        {"in use", EBUSY, "VIDIOC_S_FMT: Device or resource busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNode node = webcam("/dev/video0", "Cam");
        node.refuse = c.refuse;
        sim->nodes = {node};
        auto device = openFirst();
        EXPECT_LT(device->setFormat(1), 0);
        EXPECT_EQ(device->lastError(), c.error);
    }
    SimNode node = webcam("/dev/video0", "Cam");
    sim->nodes = {node};
    auto device = openFirst();
    EXPECT_EQ(device->setFormat(2), kS_OK);
    CaptureFormat format;
    device->currentFormat(format);
    EXPECT_EQ(format.fourCC, kFourCCMJPG);
    EXPECT_EQ(format.width, 1920);
}

TEST_F(V4l2BackendTest, UnpluggingWhileStreamingEndsTheStreamCleanly) {
    for (UnplugStyle style : {UnplugStyle::DqbufFails, UnplugStyle::PollHangsUp}) {
        SCOPED_TRACE(static_cast<int>(style));
        sim = std::make_shared<SimV4l2>();
        backend = createV4l2Backend(sim);
        sim->nodes = {webcam("/dev/video0", "Cam")};
        FrameSourceHooks hooks;
        hooks.tickMs = [] { return 5000u; };
        std::atomic<int> posted{0};
        hooks.postNewFrame = [&] { ++posted; };
        TVideoImage image(backend, hooks);
        image.AppIdle();
        ASSERT_EQ(image.VideoStart("cam"), 0);
        const uint32_t size = 640 * 480 * 2;
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, 1), size));
        EXPECT_TRUE(test::PollUntil([&] { return posted > 0; }));
        EXPECT_EQ(posted, 1);
        sim->unplug(style);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        image.VideoStop(); // joins a thread that has already ended
        EXPECT_FALSE(image.VideoRunning());
        EXPECT_EQ(sim->mapped, 0);
        EXPECT_EQ(sim->openCount(), 0u);
    }
}

TEST_F(V4l2BackendTest, AmplifierControlsMapOntoV4l2Controls) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.controls[V4L2_CID_BRIGHTNESS] = control(V4L2_CID_BRIGHTNESS, 0, 255, 1, 128, 100);
    node.controls[V4L2_CID_WHITE_BALANCE_TEMPERATURE] =
        control(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 10, 4600, 4000);
    node.controls[V4L2_CID_AUTO_WHITE_BALANCE] =
        control(V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, 1, 1);
    sim->nodes = {node};
    auto device = openFirst();

    AmpRange range;
    int32_t value = 0, flags = 0;
    ASSERT_EQ(device->getAmp(AmpProperty::Brightness, range, value, flags), kS_OK);
    EXPECT_EQ(range.max, 255);
    EXPECT_EQ(range.defaultValue, 128);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(flags, kAmpFlagsManual);
    EXPECT_EQ(range.capsFlags, kAmpFlagsManual);

    ASSERT_EQ(device->getAmp(AmpProperty::WhiteBalance, range, value, flags), kS_OK);
    EXPECT_EQ(flags, kAmpFlagsAuto);
    EXPECT_EQ(range.capsFlags, kAmpFlagsAuto | kAmpFlagsManual);
    ASSERT_EQ(device->setAmp(AmpProperty::WhiteBalance, 5000, kAmpFlagsManual), kS_OK);
    ASSERT_EQ(device->getAmp(AmpProperty::WhiteBalance, range, value, flags), kS_OK);
    EXPECT_EQ(value, 5000);
    EXPECT_EQ(flags, kAmpFlagsManual);

    EXPECT_EQ(device->setAmp(AmpProperty::Brightness, 999, kAmpFlagsManual),
              hresultFromErrno(ERANGE));
    EXPECT_LT(device->getAmp(AmpProperty::Gain, range, value, flags), 0);
    EXPECT_LT(device->getAmp(AmpProperty::ColorEnable, range, value, flags), 0);

    sim->nodes[0].controls.clear();
    auto bare = openFirst();
    EXPECT_EQ(bare->getAmp(AmpProperty::Brightness, range, value, flags), kS_FALSE);
}

// The frame source on the simulated device with a clock the test moves.
struct WatchedSource {
    explicit WatchedSource(std::shared_ptr<CaptureBackend> backend) {
        FrameSourceHooks hooks;
        hooks.tickMs = [this] { return tick.load(); };
        hooks.postNewFrame = [this] { ++posted; };
        image = std::make_unique<TVideoImage>(std::move(backend), hooks);
        image->OnStreamStatus = [this](TVideoImage*, const std::string& text) {
            reports.push_back(text);
        };
        image->AppIdle();
    }
    // Time passes with the UI thread idle, then the watch looks.
    void advance(uint32_t ms) {
        tick += ms;
        image->AppIdle();
        image->WatchStream();
    }
    bool waitPosted(int count) {
        return test::PollUntil([&] { return posted >= count; });
    }

    std::atomic<uint32_t> tick{100000};
    std::atomic<int> posted{0};
    std::vector<std::string> reports;
    std::unique_ptr<TVideoImage> image;
};

// ---- frame rate ----------------------------------------------------------------------------

std::string rateText(const v4l2_fract& f) {
    return std::to_string(f.numerator) + "/" + std::to_string(f.denominator);
}

TEST_F(V4l2BackendTest, AsksForTheFastestListedIntervalAndKeepsWhatTheDeviceReports) {
    const SizeKey vga{V4L2_PIX_FMT_YUYV, 640, 480};
    struct Case {
        const char* what;
        std::function<void(SimNode&)> setup;
        const char* requested; // "" when S_PARM must not be called
        double rate;
        bool warned;
    } cases[] = {
        {"fastest of a discrete list",
         [&](SimNode& n) {
             n.intervals[vga] = {{1, 15}, {1, 30}, {1, 5}};
         },
         "1/30", 30, false},
        {"the device reports another rate back",
         [&](SimNode& n) {
             n.intervals[vga] = {{1, 60}, {1, 30}};
             n.parmChooses = v4l2_fract{1, 50};
         },
         "1/60", 50, false},
        {"a stepwise range: its shortest end",
         [&](SimNode& n) {
             n.intervalRange = v4l2_frmival_stepwise{{1, 60}, {1, 1}, {1, 60}};
         },
         "1/60", 60, false},
        {"nothing listed: nothing asked", [&](SimNode&) {}, "", 15, false},
        {"no interval control",
         [&](SimNode& n) {
             n.intervals[vga] = {{1, 30}};
             n.timePerFrameCap = false;
         },
         "", 15, false},
        {"already the fastest",
         [&](SimNode& n) {
             n.intervals[vga] = {{1, 15}, {1, 10}};
         },
         "", 15, false},
        {"refused: the stream runs at the device's rate",
         [&](SimNode& n) {
             n.intervals[vga] = {{1, 30}};
             n.refuseParm = EINVAL;
         },
         "1/30", 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        SimNode node = webcam("/dev/video0", "Cam");
        c.setup(node);
        sim->nodes = {node};
        auto device = openFirst();
        ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK) << device->lastError();
        device->stop();
        const auto& requests = sim->nodes[0].parmRequests;
        if (*c.requested) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(rateText(requests[0]), c.requested);
        } else {
            EXPECT_TRUE(requests.empty());
        }
        EXPECT_DOUBLE_EQ(device->frameRate(), c.rate);
        EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning,
                                     "Camera \"Cam\" at /dev/video0: VIDIOC_S_PARM: Invalid"));
        }
    }
}

TEST_F(V4l2BackendTest, TheIntervalFollowsTheFormatAndIsAskedAgainAfterAChange) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.intervals[{V4L2_PIX_FMT_YUYV, 640, 480}] = {{1, 30}};
    node.intervals[{V4L2_PIX_FMT_MJPEG, 1920, 1080}] = {{1, 25}, {1, 60}};
    sim->nodes = {node};
    auto device = openFirst();
    ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK);
    device->stop();
    ASSERT_EQ(device->setFormat(2), kS_OK); // MJPG 1920x1080
    sim->nodes[0].timePerFrame = {1, 5};    // drivers fall back to a slow default on a change
    ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK);
    device->stop();
    const auto& requests = sim->nodes[0].parmRequests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(rateText(requests[0]), "1/30");
    EXPECT_EQ(rateText(requests[1]), "1/60");
    EXPECT_DOUBLE_EQ(device->frameRate(), 60);
}

// ---- failures in plain words ----------------------------------------------------------------

TEST_F(V4l2BackendTest, FailuresReachTheWindowInPlainWordsAndAreLoggedOnce) {
    struct Case {
        const char* what;
        std::function<void(SimNode&)> setup;
        std::vector<const char*> says; // parts of LastFailureText
        LogLevel level;
        const char* logged; // part of the one line logged
    } cases[] = {
        {"busy",
         [](SimNode& n) { n.busy = true; },
         {"\"Cam\" (/dev/video0)", "in use by another program"},
         LogLevel::Error,
         "Camera \"Cam\" at /dev/video0, 640*480 (YUY2): VIDIOC_REQBUFS: Device or resource busy"},
        {"too little USB bandwidth",
         [](SimNode& n) { n.streamonError = [](const SimNode&) { return ENOSPC; }; },
         {"too little bandwidth", "\"Cam\" (/dev/video0) at 640*480 (YUY2)", "MJPG", "smaller size",
          "another USB port"},
         LogLevel::Error,
         "Camera \"Cam\" at /dev/video0, 640*480 (YUY2): VIDIOC_STREAMON: No space left on device"},
        // The start searches the devices again: a node the user may no longer open is left
        // out of that search, which says why.
        {"permission lost after the search",
         [](SimNode& n) { n.openFails = true; },
         {"may not open the camera /dev/video0", "permission denied", "\"video\""},
         LogLevel::Warning,
         "/dev/video0 left out of the camera list: open: Permission denied"},
        {"gone after the search",
         [](SimNode& n) {
             n.openFails = true;
             n.openErrno = ENODEV;
         },
         {"The camera \"Cam\" was not found."},
         LogLevel::Warning,
         "no camera named \"Cam\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->nodes = {webcam("/dev/video0", "Cam")};
        FrameSourceHooks hooks;
        TVideoImage image(backend, hooks);
        std::vector<std::string> names;
        image.GetListOfDevices(names);
        ASSERT_EQ(names.size(), 1u);
        c.setup(sim->nodes[0]);
        test::LogCapture log;
        EXPECT_EQ(image.VideoStart("Cam"), 1);
        EXPECT_FALSE(image.VideoRunning());
        for (const char* part : c.says) {
            EXPECT_NE(image.LastFailureText().find(part), std::string::npos)
                << part << " in: " << image.LastFailureText();
        }
        EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Capture) +
                      log.Count(LogLevel::Warning, LogArea::Capture),
                  1);
        EXPECT_TRUE(log.Contains(c.level, c.logged));
        EXPECT_EQ(sim->openCount(), 0u);
        EXPECT_EQ(sim->mapped, 0);
    }
    // A later successful start clears the text.
    sim->nodes = {webcam("/dev/video0", "Cam")};
    FrameSourceHooks hooks;
    TVideoImage image(backend, hooks);
    sim->nodes[0].busy = true;
    EXPECT_EQ(image.VideoStart("Cam"), 1);
    EXPECT_FALSE(image.LastFailureText().empty());
    sim->nodes[0].busy = false;
    EXPECT_EQ(image.VideoStart("Cam"), 0);
    EXPECT_EQ(image.LastFailureText(), "");
}

TEST_F(V4l2BackendTest, ACameraTheUserMayNotOpenIsNamedWhenTheSearchLeavesItOut) {
    SimNode locked = webcam("/dev/video0", "Cam");
    locked.openFails = true;
    SimNode gone = webcam("/dev/video1", "Gone");
    gone.openFails = true;
    gone.openErrno = ENOENT; // vanished between listing and opening: not worth a word
    sim->nodes = {locked, gone};
    test::LogCapture log;
    std::vector<std::string> names;
    std::string problem;
    TVideoImage::GetListOfDevices(backend, names, problem);
    EXPECT_TRUE(names.empty());
    EXPECT_NE(problem.find("may not open the camera /dev/video0: permission denied"),
              std::string::npos)
        << problem;
    EXPECT_NE(problem.find("group \"video\""), std::string::npos) << problem;
    EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "/dev/video0 left out of the camera list: open: "
                                                "Permission denied"));

    sim->nodes = {webcam("/dev/video0", "Cam")};
    TVideoImage::GetListOfDevices(backend, names, problem);
    EXPECT_EQ(names, std::vector<std::string>{"Cam"});
    EXPECT_EQ(problem, "");
}

// ---- a size that cannot stream --------------------------------------------------------------

int IndexOfSize(TVideoImage& image, const std::string& line) {
    std::vector<std::string> sizes;
    image.GetListOfSupportedVideoSizes(sizes);
    const auto it = std::find(sizes.begin(), sizes.end(), line);
    return it == sizes.end() ? -1 : static_cast<int>(it - sizes.begin());
}

TEST_F(V4l2BackendTest, ASizeThatCannotStreamGoesBackAndKeepsThePictureRunning) {
    struct Case {
        const char* what;
        std::function<void(SimNode&)> setup;
        const char* line;
        int32_t result;
        int32_t width; // after the change
        const char* says;
    } cases[] = {
        {"too little bandwidth for 1280x720 YUY2",
         [](SimNode& n) {
             n.streamonError = [](const SimNode& m) { return m.width == 1280 ? ENOSPC : 0; };
         },
         "1280*720  (YUY2)", 1, 640,
         "too little bandwidth for the camera \"Cam\" (/dev/video0) at 1280*720 (YUY2). Choose "
         "an MJPG format or a smaller size, or plug the camera into another USB port. The "
         "picture stays at 640*480 (YUY2)."},
        {"the driver adjusts the size instead", [](SimNode& n) { n.refuse = -1; },
         "1280*720  (YUY2)", 1, 640,
         "cannot deliver 1280*720 (YUY2). The picture stays at 640*480 (YUY2)."},
        {"the driver refuses", [](SimNode& n) { n.refuse = EINVAL; }, "1920*1080  (MJPG)", 1, 640,
         "The picture stays at 640*480 (YUY2)."},
        {"a size that works", [](SimNode&) {}, "1920*1080  (MJPG)", 0, 1920, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim = std::make_shared<SimV4l2>();
        backend = createV4l2Backend(sim);
        sim->nodes = {webcam("/dev/video0", "Cam")};
        WatchedSource source(backend);
        TVideoImage& image = *source.image;
        ASSERT_EQ(image.VideoStart("Cam"), 0);
        c.setup(sim->nodes[0]);
        const int index = IndexOfSize(image, c.line);
        ASSERT_GE(index, 0);
        EXPECT_EQ(image.SetResolutionByIndex(index), c.result);
        EXPECT_EQ(image.VideoWidth(), c.width);
        EXPECT_TRUE(image.VideoRunning());
        if (*c.says) {
            EXPECT_NE(image.LastFailureText().find(c.says), std::string::npos)
                << image.LastFailureText();
        } else {
            EXPECT_EQ(image.LastFailureText(), "");
        }
        // The picture keeps coming in the format that streams.
        const uint32_t size = static_cast<uint32_t>(image.VideoWidth()) * 480 * 2;
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, 1), size));
        EXPECT_TRUE(source.waitPosted(1));
    }
}

// A sample already on its way when the size or the camera changes belongs to the format it was
// captured in: it never reaches the handler or the conversion under the new one, whether it is
// smaller (a notice would flash) or larger (it would be drawn garbled) than the new format's.
TEST_F(V4l2BackendTest, ASampleOfAnEarlierFormatIsNeverConvertedUnderTheNewOne) {
    struct Case {
        const char* what;
        const char* from; // the format streaming when the sample is captured
        bool switchCamera;
        const char* to; // the format afterwards, on the same or the second camera
    } cases[] = {
        {"to a larger size", "640*480  (YUY2)", false, "1280*720  (YUY2)"},
        {"to a smaller size", "1280*720  (YUY2)", false, "640*480  (YUY2)"},
        {"to another camera", "1280*720  (YUY2)", true, "640*480  (YUY2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNode first = webcam("/dev/video0", "Cam");
        first.busInfo = "usb-1";
        SimNode second = webcam("/dev/video2", "Cam");
        second.busInfo = "usb-2";
        sim->nodes = {first, second};
        WatchedSource source(backend);
        TVideoImage& image = *source.image;
        std::vector<std::pair<int32_t, int32_t>> handled;
        Bitmap24 bmp;
        image.OnNewVideoFrame = [&](TVideoImage* sender, int32_t w, int32_t h, const uint8_t*) {
            handled.emplace_back(w, h);
            sender->GetBitmap(bmp);
        };
        const auto bytesOf = [&] {
            return static_cast<uint32_t>(image.VideoWidth() * image.VideoHeight() * 2);
        };
        ASSERT_EQ(image.VideoStart("Cam (usb-1)"), 0);
        ASSERT_EQ(image.SetResolutionByIndex(IndexOfSize(image, c.from)), 0);
        test::LogCapture log;
        const uint32_t before = bytesOf();
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(before, 90), before));
        ASSERT_TRUE(source.waitPosted(1)); // the call is queued, not yet handled

        if (c.switchCamera) {
            ASSERT_EQ(image.VideoStart("Cam (usb-2)"), 0);
        }
        ASSERT_EQ(image.SetResolutionByIndex(IndexOfSize(image, c.to)), 0);
        image.FrameMessageProc();
        EXPECT_TRUE(handled.empty());
        EXPECT_EQ(image.FramesConverted(), 0u);

        const uint32_t after = bytesOf();
        ASSERT_NE(after, before);
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(after, 90), after));
        ASSERT_TRUE(source.waitPosted(2));
        image.FrameMessageProc();
        ASSERT_EQ(handled.size(), 1u);
        EXPECT_EQ(handled[0], std::make_pair(image.VideoWidth(), image.VideoHeight()));
        EXPECT_EQ(image.FramesConverted(), 1u);
        EXPECT_EQ(bmp.width(), image.VideoWidth());
        EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), 0);
        image.VideoStop();
    }
}

TEST_F(V4l2BackendTest, AStartWithoutBandwidthTriesFormatsThatNeedLess) {
    // The port has bandwidth for MJPG and for 320x240 uncompressed only.
    const auto port = [](const SimNode& n) {
        return n.pixelFormat == V4L2_PIX_FMT_MJPEG || n.width * n.height <= 320 * 240 ? 0 : ENOSPC;
    };
    struct Case {
        const char* what;
        std::vector<SimFormat> formats;
        int32_t result;
        const char* streams;
    } cases[] = {
        {"MJPG of the same size",
         {{V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}}, false, {}},
          {V4L2_PIX_FMT_MJPEG, {{640, 480}}, false, {}}},
         0,
         "MJPG 640x480"},
        {"no MJPG: the smallest size",
         {{V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}, {1280, 720}}, false, {}}},
         0,
         "YUY2 320x240"},
        {"nothing needs less", {{V4L2_PIX_FMT_YUYV, {{640, 480}}, false, {}}}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNode node = webcam("/dev/video0", "Cam");
        node.formats = c.formats;
        node.streamonError = port;
        sim->nodes = {node};
        FrameSourceHooks hooks;
        TVideoImage image(backend, hooks);
        test::LogCapture log;
        ASSERT_EQ(image.VideoStart("Cam"), c.result);
        if (c.result == 0) {
            EXPECT_EQ(fourCCText(image.VideoFourCC()) + " " + std::to_string(image.VideoWidth()) +
                          "x" + std::to_string(image.VideoHeight()),
                      c.streams);
            EXPECT_EQ(image.LastFailureText(), "");
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "too little USB bandwidth for 640*480 "
                                                        "(YUY2); started at"));
        } else {
            EXPECT_NE(image.LastFailureText().find("too little bandwidth for the camera \"Cam\" "
                                                   "(/dev/video0) at 640*480 (YUY2)"),
                      std::string::npos)
                << image.LastFailureText();
        }
    }
}

// ---- cameras of one model --------------------------------------------------------------------

TEST_F(V4l2BackendTest, CamerasOfOneModelAreToldApartByTheirPort) {
    SimNode a = webcam("/dev/video0", "HD Webcam");
    a.busInfo = "usb-0000:00:14.0-1";
    SimNode other = webcam("/dev/video2", "Other Cam");
    other.busInfo = "usb-0000:00:14.0-3";
    SimNode b = webcam("/dev/video4", "HD Webcam");
    b.busInfo = "usb-0000:00:14.0-2";
    SimNode c = webcam("/dev/video6", "Twin");
    c.busInfo = "platform:twin";
    SimNode d = webcam("/dev/video7", "Twin");
    d.busInfo = "platform:twin";
    sim->nodes = {a, other, b, c, d};
    std::vector<std::string> names;
    TVideoImage::GetListOfDevices(backend, names);
    EXPECT_EQ(names, (std::vector<std::string>{"HD Webcam (usb-0000:00:14.0-1)", "Other Cam",
                                               "HD Webcam (usb-0000:00:14.0-2)",
                                               "Twin (platform:twin, /dev/video6)",
                                               "Twin (platform:twin, /dev/video7)"}));

    // Each name opens its own camera.
    FrameSourceHooks hooks;
    TVideoImage image(backend, hooks);
    ASSERT_EQ(image.VideoStart("HD Webcam (usb-0000:00:14.0-2)"), 0);
    EXPECT_EQ(sim->opened.back(), "/dev/video4");
    ASSERT_EQ(image.VideoStart("hd webcam (usb-0000:00:14.0-1)"), 0);
    EXPECT_EQ(sim->opened.back(), "/dev/video0");
    ASSERT_EQ(image.VideoStart("Twin (platform:twin, /dev/video7)"), 0);
    EXPECT_EQ(sim->opened.back(), "/dev/video7");
}

// ---- a start format that cannot be shown -----------------------------------------------------

TEST_F(V4l2BackendTest, ACameraLeftInAFormatThatCannotBeShownIsSwitchedBeforeStreaming) {
    const uint32_t h264 = V4L2_PIX_FMT_H264;
    struct Case {
        const char* what;
        uint32_t leftIn;
        uint32_t width, height;
        std::vector<SimFormat> formats;
        const char* streams; // fourCC and size the stream starts with
    } cases[] = {
        {"H264 1080p: MJPG of the same size",
         h264,
         1920,
         1080,
         {{h264, {{1920, 1080}}, false, {}},
          {V4L2_PIX_FMT_YUYV, {{640, 480}, {1920, 1080}}, false, {}},
          {V4L2_PIX_FMT_MJPEG, {{1920, 1080}}, false, {}}},
         "MJPG 1920x1080"},
        {"NV12: YUY2 of the same size",
         V4L2_PIX_FMT_NV12,
         640,
         480,
         {{V4L2_PIX_FMT_NV12, {{640, 480}}, false, {}},
          {V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}}, false, {}}},
         "YUY2 640x480"},
        {"GREY: the largest size that is not larger",
         V4L2_PIX_FMT_GREY,
         800,
         600,
         {{V4L2_PIX_FMT_GREY, {{800, 600}}, false, {}},
          {V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}, {1280, 720}}, false, {}}},
         "YUY2 640x480"},
        {"only larger sizes: the smallest",
         V4L2_PIX_FMT_GREY,
         320,
         240,
         {{V4L2_PIX_FMT_YUYV, {{1280, 720}, {640, 480}}, false, {}}},
         "YUY2 640x480"},
        {"only I420 besides: I420",
         h264,
         640,
         480,
         {{h264, {{640, 480}}, false, {}}, {V4L2_PIX_FMT_YUV420, {{640, 480}}, false, {}}},
         "I420 640x480"},
        {"a showable format is kept",
         V4L2_PIX_FMT_YUYV,
         640,
         480,
         {{V4L2_PIX_FMT_MJPEG, {{640, 480}}, false, {}},
          {V4L2_PIX_FMT_YUYV, {{640, 480}}, false, {}}},
         "YUY2 640x480"},
        {"nothing showable: left as it is",
         h264,
         640,
         480,
         {{h264, {{640, 480}}, false, {}}},
         "H264 640x480"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNode node = webcam("/dev/video0", "Cam");
        node.pixelFormat = c.leftIn;
        node.width = c.width;
        node.height = c.height;
        node.formats = c.formats;
        sim->nodes = {node};
        FrameSourceHooks hooks;
        TVideoImage image(backend, hooks);
        ASSERT_EQ(image.VideoStart("Cam"), 0);
        EXPECT_EQ(fourCCText(image.VideoFourCC()) + " " + std::to_string(image.VideoWidth()) + "x" +
                      std::to_string(image.VideoHeight()),
                  c.streams);
    }
}

// ---- a stream that ends or stalls ------------------------------------------------------------

TEST_F(V4l2BackendTest, AStalledStreamIsReportedOnceAndRestartedOnce) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.intervals[{V4L2_PIX_FMT_YUYV, 640, 480}] = {{1, 30}};
    sim->nodes = {node};
    WatchedSource source(backend);
    TVideoImage& image = *source.image;
    test::LogCapture log;
    ASSERT_EQ(image.VideoStart("Cam"), 0);
    const uint32_t size = 640 * 480 * 2;
    ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, 1), size));
    ASSERT_TRUE(source.waitPosted(1));
    source.advance(500);
    EXPECT_EQ(sim->callCount(VIDIOC_STREAMON), 1u);

    // Quiet for less than five seconds (more than ten periods at 30 a second): no stall yet.
    source.advance(4900);
    EXPECT_TRUE(source.reports.empty());
    // Past it: reported once, the rate reads 0, the stream is restarted.
    source.advance(200);
    ASSERT_EQ(source.reports.size(), 1u);
    EXPECT_EQ(source.reports[0],
              "The camera \"Cam\" sent no picture for 5 seconds and was restarted.");
    EXPECT_EQ(image.LastFailureText(), source.reports[0]);
    EXPECT_EQ(image.FramesPerSecond(), 0.0);
    EXPECT_EQ(sim->callCount(VIDIOC_STREAMON), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Cam\": no picture for 5100 ms; restarting"));
    source.advance(500);
    EXPECT_EQ(source.reports.size(), 1u);

    // Pictures again: the window hears that once, with an empty text.
    ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, 2), size));
    ASSERT_TRUE(source.waitPosted(2));
    source.advance(500);
    ASSERT_EQ(source.reports.size(), 2u);
    EXPECT_EQ(source.reports[1], "");
    EXPECT_EQ(image.LastFailureText(), "");

    // A second stall gets no second restart.
    source.advance(5500);
    ASSERT_EQ(source.reports.size(), 3u);
    EXPECT_NE(source.reports[2].find("sends no pictures"), std::string::npos);
    EXPECT_EQ(image.FramesPerSecond(), 0.0);
    source.advance(20000);
    EXPECT_EQ(source.reports.size(), 3u);
    EXPECT_EQ(sim->callCount(VIDIOC_STREAMON), 2u);
    EXPECT_TRUE(image.VideoRunning());

    // A new start renews the one restart.
    ASSERT_EQ(image.VideoStart("Cam"), 0);
    source.advance(5100);
    EXPECT_EQ(sim->callCount(VIDIOC_STREAMON), 4u);
}

TEST_F(V4l2BackendTest, ASlowCameraGetsTenFramePeriodsAndAPausedOneIsNotWatched) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.timePerFrame = {1, 1}; // one frame a second
    sim->nodes = {node};
    WatchedSource source(backend);
    ASSERT_EQ(source.image->VideoStart("Cam"), 0);
    source.advance(9000);
    EXPECT_TRUE(source.reports.empty());
    source.image->VideoPause();
    source.advance(60000);
    EXPECT_TRUE(source.reports.empty());
    source.image->VideoResume();
    source.advance(9000);
    EXPECT_TRUE(source.reports.empty());
    source.advance(1500);
    EXPECT_EQ(source.reports.size(), 1u);
}

// Two cameras of one model: the report and the log line name the camera as the list does.
TEST_F(V4l2BackendTest, AnUnpluggedCameraIsReportedOnceWithoutARestart) {
    SimNode first = webcam("/dev/video0", "Cam");
    first.busInfo = "usb-1";
    SimNode second = webcam("/dev/video2", "Cam");
    second.busInfo = "usb-2";
    sim->nodes = {first, second};
    WatchedSource source(backend);
    TVideoImage& image = *source.image;
    std::vector<std::string> names;
    image.GetListOfDevices(names);
    ASSERT_EQ(names, (std::vector<std::string>{"Cam (usb-1)", "Cam (usb-2)"}));
    ASSERT_EQ(image.VideoStart("Cam (usb-1)"), 0);
    const uint32_t size = 640 * 480 * 2;
    ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, 1), size));
    ASSERT_TRUE(source.waitPosted(1));
    source.advance(100);
    test::LogCapture log;
    sim->unplug(UnplugStyle::DqbufFails);
    // The streaming thread ends by itself; the watch notices at its next look.
    test::PollUntil([&] { return !source.reports.empty(); }, [&] { source.advance(0); });
    ASSERT_EQ(source.reports.size(), 1u);
    EXPECT_EQ(source.reports[0], "The camera \"Cam (usb-1)\" (/dev/video0) was disconnected.");
    EXPECT_EQ(image.FramesPerSecond(), 0.0);
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Capture), 1);
    // DQBUF or the requeue of the last buffer meets the unplug first.
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.rfind("Camera \"Cam (usb-1)\" at /dev/video0: VIDIOC_", 0), 0u)
        << lines[0].message;
    EXPECT_NE(lines[0].message.find("BUF: No such device"), std::string::npos) << lines[0].message;
    source.advance(60000);
    EXPECT_EQ(source.reports.size(), 1u);
    EXPECT_EQ(sim->callCount(VIDIOC_STREAMON), 1u);
    image.VideoStop();
    EXPECT_EQ(sim->openCount(), 0u);
}

} // namespace
} // namespace pixmora
