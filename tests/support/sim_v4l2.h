#pragma once
// A simulated V4L2 driver for tests of the V4L2 backend and of the frame source on it (as {fmt}'s
// posix-mock.h stands in for the system calls). SimV4l2 implements the backend's V4l2Io seam:
// nodes with their formats, sizes, frame intervals and controls, a device that is busy, refuses a
// format or a frame interval, has too little bandwidth, or is unplugged. Descriptors are real
// eventfds, so the backend's poll() is the real one: a filled buffer makes its device's eventfd
// readable. The test thread fills buffers (fill()) while the backend streams on its own thread;
// every call takes one lock.

#include "capture/backends/v4l2/v4l2_backend.h"
#include "capture/backends/v4l2/v4l2_io.h"
#include "capture/capture_backend.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <poll.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace pixmora::test {

struct SimFormat {
    uint32_t pixelFormat = 0;
    std::vector<std::pair<uint32_t, uint32_t>> sizes; // discrete sizes
    bool stepwise = false;
    v4l2_frmsize_stepwise range{};
};

// One control: its description (type 0 counts as an integer), its value, and how it behaves.
struct SimControl {
    v4l2_queryctrl query{};
    int32_t value = 0;
    std::vector<std::string> menu;   // item names by index; "" = an index the menu skips
    std::vector<int64_t> intMenu;    // an integer menu's numbers by index
    int refuse = 0;                  // S_EXT_CTRLS: an errno fails every write
    uint32_t governedBy = 0;         // an automatic mode: this control is inactive while
    int32_t governorManual = 1;      // ... that control's value is not this one
    int refuseWhenInactive = EACCES; // S_EXT_CTRLS while inactive: this errno (0 takes it)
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
    // Control classes by class id (V4L2_CTRL_CLASS_USER, ...): the name of its class control.
    std::map<uint32_t, std::string> controlClasses;
    bool events = true; // SUBSCRIBE_EVENT works
};

enum class UnplugStyle { DqbufFails, PollHangsUp };

class SimV4l2 final : public V4l2Io {
public:
    std::vector<SimNode> nodes;
    std::vector<unsigned long> calls;                        // ioctl requests, in order
    std::vector<std::string> opened;                         // paths opened, in order
    std::vector<std::pair<uint32_t, int32_t>> controlWrites; // S_EXT_CTRLS asked, in order

    // How often the backend made the ioctl `request`.
    size_t callCount(unsigned long request);

    // V4l2Io: the nodes listed above; every call is made under one lock.
    std::vector<std::string> listNodes() override;
    int open(const char* path, int) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;

    void* mmap(size_t length, int, int, int fd, off_t offset) override;
    int munmap(void*, size_t) override;
    int poll(pollfd* fds, nfds_t count, int timeoutMs) override;

    // The driver fills the next queued buffer of the streaming descriptor: `bytes` copied (cut to
    // the buffer), `bytesused` reported as given. Waits for a queued buffer (false after a
    // generous timeout).
    bool fill(const std::vector<uint8_t>& bytes, uint32_t bytesused, uint32_t flags = 0);
    // The device goes away: from now on every call but STREAMOFF and REQBUFS fails with ENODEV,
    // and, with PollHangsUp, poll() reports the device's descriptor as hung up.
    void unplug(UnplugStyle style);
    // The driver's queue breaks (as vb2_queue_error does): poll() reports POLLERR and DQBUF
    // fails with EIO; the device stays.
    void breakQueue();
    // Descriptors open now.
    size_t openCount();
    // Another program changes control `id` of node `node` (and with it the flags of the
    // controls it governs): every subscribed descriptor gets its events.
    void changeControl(size_t node, uint32_t id, int32_t value);
    // Files readTextFile() finds (sysfs attributes), by path.
    std::map<std::string, std::string> files;
    bool readTextFile(const std::string& path, std::string& text) override;

    int mapped = 0; // buffers mapped and not yet unmapped

private:
    struct Open {
        size_t node = 0;
        std::vector<std::vector<uint8_t>> buffers;
        std::deque<uint32_t> queued;
        std::deque<v4l2_buffer> filled;
        bool streaming = false;
        std::vector<uint32_t> subscribed; // control ids
        std::deque<v4l2_event> events;
    };

    // The control's flags now (INACTIVE from its governing automatic mode).
    static uint32_t controlFlags(const SimNode& n, const SimControl& c);
    // A control's value or flags changed: events for the subscribed descriptors (`except`
    // does not hear of its own value change, as the kernel does it).
    void controlChanged(size_t node, uint32_t id, uint32_t changes, int except);
    int extControls(SimNode& node, int fd, bool write, v4l2_ext_controls& ctrls);

    static uint32_t imageSize(const SimNode& n);
    static int fail(int err);
    Open* streamingOpen();
    void signal(Open& o);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Open> m_open;
    bool m_unplugged = false;
    bool m_queueBroken = false;
    UnplugStyle m_unplugStyle = UnplugStyle::DqbufFails;
};

// A control's description and its current value.
SimControl control(uint32_t id, int32_t min, int32_t max, int32_t step, int32_t def, int32_t value);
// The same with a type, a name and flags.
SimControl control(uint32_t id, uint32_t type, const std::string& name, int32_t min, int32_t max,
                   int32_t step, int32_t def, int32_t value, uint32_t flags = 0);
// A node that streams YUYV at 640x480 and 1280x720 and MJPG at 1920x1080.
SimNode webcam(const std::string& path, const std::string& card);

// Tests of the V4L2 backend (and of what is built on it) against the simulated driver.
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

} // namespace pixmora::test
