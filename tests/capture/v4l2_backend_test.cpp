// The V4L2 backend against a simulated V4L2 device: node listing, formats, streaming, a busy
// device, refused formats, short and oversized buffers, RGB row order, controls and unplugging.
#include "capture/backends/v4l2/v4l2_backend.h"
#include "capture/convert/pixel_convert.h"
#include "capture/video_image.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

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

struct SimNode {
    std::string path;
    std::string card;
    uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    bool openFails = false;
    bool busy = false;         // REQBUFS: EBUSY
    int refuse = 0;            // S_FMT: 0 accepts, an errno fails, -1 adjusts to 320x240 YUYV
    uint32_t bufferLength = 0; // 0: the format's image size
    std::vector<SimFormat> formats;
    std::map<uint32_t, SimControl> controls;
    uint32_t pixelFormat = V4L2_PIX_FMT_YUYV;
    uint32_t width = 640;
    uint32_t height = 480;
};

enum class UnplugStyle { DqbufFails, PollHangsUp };

// A simulated V4L2 driver. Descriptors are real eventfds, so the backend's poll() is the real one:
// a filled buffer makes its device's eventfd readable.
class SimV4l2 final : public V4l2Io {
public:
    std::vector<SimNode> nodes;
    std::vector<unsigned long> calls; // ioctl requests, in order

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
                    errno = EACCES;
                    return -1;
                }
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
            if (node.refuse < 0) {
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
            p->parm.capture.timeperframe = {1, 30};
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
        EXPECT_TRUE(test::WaitUntil([&] { return posted > 0; }));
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

} // namespace
} // namespace pixmora
