/*
 * The Linux V4L2 capture backend. V4l2Backend goes through V4l2Io's node list and keeps only the
 * nodes that open and report video capture with streaming. It gives each a unique name and opens a
 * device by its position in the last enumeration. V4l2Device forwards each device call to one of
 * its parts: formats, stream or controls, all built on a shared DeviceContext. Format and
 * frame-interval changes are refused while the stream runs.
 */
#include "capture/backends/v4l2/v4l2_backend.h"

#include "capture/backends/v4l2/v4l2_common.h"
#include "capture/backends/v4l2/v4l2_controls.h"
#include "capture/backends/v4l2/v4l2_formats.h"
#include "capture/backends/v4l2/v4l2_stream.h"
#include "mylib/log.h"
#include "mylib/system_error.h"
#include "mylib/unique_fd.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <map>
#include <utility>

namespace pixmora {

namespace {

using namespace v4l2;

// One open camera: its formats, its stream and its controls, each the job of its own part.
class V4l2Device final : public CaptureDevice {
public:
    // `name` is the device's name in the camera list.
    V4l2Device(std::shared_ptr<V4l2Io> io, UniqueFd fd, std::string path, const std::string& name,
               std::string identity)
        : m_device(std::move(io), std::move(fd), std::move(path), name)
        , m_formats(m_device)
        , m_stream(m_device, m_formats)
        , m_controls(m_device)
        , m_identity(std::move(identity)) {}
    // The stream is stopped before any member is destroyed.
    ~V4l2Device() override { m_stream.stop(); }

    HResult capabilityCount(int& count) override {
        count = static_cast<int>(m_formats.capabilities().size());
        return kS_OK;
    }

    HResult capability(int index, CaptureCapability& cap) override {
        if (index < 0 || index >= static_cast<int>(m_formats.capabilities().size())) {
            // An index outside 0..count-1 fails; with 3 capabilities, index 3 is refused.
            return m_device.fail(kE_FAIL, "capability(): no capability " + std::to_string(index));
        }
        cap = m_formats.capabilities()[static_cast<size_t>(index)];
        return kS_OK;
    }

    HResult currentFormat(CaptureFormat& format) override {
        return m_formats.currentFormat(format);
    }

    HResult setFormat(int index) override {
        if (m_stream.running()) {
            // The format cannot change under a running stream; it fails with EBUSY.
            return m_device.fail(hresultFromErrno(EBUSY), "setFormat(): streaming");
        }
        return m_formats.setFormat(index);
    }

    HResult run(SampleSink sink) override { return m_stream.start(std::move(sink)); }
    void stop() override { m_stream.stop(); }

    HResult getAmp(AmpProperty prop, AmpRange& range, int32_t& value, int32_t& flags) override {
        return m_controls.getAmp(prop, range, value, flags);
    }
    HResult setAmp(AmpProperty prop, int32_t value, int32_t flags) override {
        return m_controls.setAmp(prop, value, flags);
    }

    std::string lastError() const override { return m_device.lastError(); }
    std::string failureText() const override { return m_device.failureText(); }
    double frameRate() const override { return m_formats.rate(); }
    bool streamEnded() const override { return m_stream.ended(); }

    std::string identity() const override { return m_identity; }

    HResult frameIntervals(int index, std::vector<FrameInterval>& intervals) override {
        // Cleared first, so the caller sees an empty list when the index is refused.
        intervals.clear();
        const auto& caps = m_formats.capabilities();
        if (index < 0 || index >= static_cast<int>(caps.size())) {
            return m_device.fail(hresultFromErrno(EINVAL),
                                 "frameIntervals(): no capability " + std::to_string(index));
        }
        const CaptureCapability& cap = caps[static_cast<size_t>(index)];
        // The intervals are asked for the capability's pixel format and its own width and height.
        intervals =
            m_formats.intervals(m_formats.pixelFormat(index), static_cast<uint32_t>(cap.width),
                                static_cast<uint32_t>(cap.height));
        return kS_OK;
    }
    HResult setFrameInterval(const FrameInterval& interval) override {
        if (m_stream.running()) {
            return m_device.fail(hresultFromErrno(EBUSY), "setFrameInterval(): streaming");
        }
        // The interval is only recorded in Formats here.
        m_formats.setWanted(interval);
        return kS_OK;
    }
    FrameInterval currentFrameInterval() override { return m_formats.readCurrent(); }

    HResult controls(std::vector<ControlInfo>& list) override {
        list = m_controls.list();
        return kS_OK;
    }
    HResult setControl(uint32_t id, int64_t value, std::string& refusal) override {
        return m_controls.set(id, value, refusal);
    }
    HResult resetControls() override { return m_controls.reset(); }
    int controlEventHandle() const override { return m_controls.eventHandle(); }
    HResult readControlEvents(std::vector<uint32_t>& changedIds) override {
        return m_controls.readEvents(changedIds);
    }

private:
    // Members are built in declaration order, not initializer order; m_device must come first
    // because the other three are built from it.
    DeviceContext m_device;
    Formats m_formats;
    Stream m_stream;
    Controls m_controls;
    std::string m_identity;
};

class V4l2Backend final : public CaptureBackend {
public:
    explicit V4l2Backend(std::shared_ptr<V4l2Io> io)
        : m_io(std::move(io)) {}

    HResult enumerateDevices(std::vector<std::string>& names) override {
        names.clear();
        // Positions are rebuilt from scratch, so a position from an earlier enumeration may now
        // name another camera.
        m_nodes.clear();
        m_failureText.clear();
        for (const std::string& path : m_io->listNodes()) {
            UniqueFd fd;
            Node node;
            node.path = path;
            const int err = openCaptureNode(node, fd);
            // A node that is not a capture node (-1) is skipped silently, as is one that vanished
            // (ENOENT, ENODEV, ENXIO).
            if (err == 0) {
                m_nodes.push_back(std::move(node));
            } else if (err > 0 && err != ENOENT && err != ENODEV && err != ENXIO) {
                // A node that exists but cannot be opened may be a camera: say why it is
                // missing. Nodes that vanished meanwhile are not worth a word.
                Log(LogLevel::Warning, LogArea::Capture,
                    path + " left out of the camera list: " + SystemErrorText("open", err));
                // Only the first open failure is kept as the backend's failure text.
                if (m_failureText.empty()) {
                    m_failureText = plainFailureText(path, "open", err, {});
                }
            }
        }
        // Cameras of the same model share a card name; the USB port (bus_info) tells them
        // apart, and the node path where even that is shared. A single camera keeps its name.
        const auto count = [&](auto key) {
            // Counts how many kept nodes share each key.
            std::map<std::string, int> n;
            for (const Node& node : m_nodes) {
                ++n[key(node)];
            }
            return n;
        };
        const auto byCard = count([](const Node& n) { return n.card; });
        for (Node& node : m_nodes) {
            node.name = node.card;
            // Two cameras with the same card name on different ports become "Cam (busA)" and "Cam
            // (busB)"; a card name that appears once stays bare.
            if (byCard.at(node.card) > 1 && !node.busInfo.empty()) {
                node.name = node.card + " (" + node.busInfo + ")";
            }
        }
        const auto byName = count([](const Node& n) { return n.name; });
        for (Node& node : m_nodes) {
            // Names still shared after the first pass get the node path: two "Cam" with no bus
            // info become "Cam (/dev/video0)" and "Cam (/dev/video2)", and a shared bus gives "Cam
            // (busA, /dev/video0)".
            if (byName.at(node.name) > 1) {
                node.name = node.card + " (" + (node.busInfo.empty() ? "" : node.busInfo + ", ") +
                            node.path + ")";
            }
            names.push_back(node.name);
        }
        return kS_OK;
    }

    // The node is reopened and queried again by path, so a camera unplugged since enumeration is
    // caught here. The listed name is kept.
    HResult openDevice(int position, std::unique_ptr<CaptureDevice>& device) override {
        device.reset();
        m_failureText.clear();
        if (position < 0 || position >= static_cast<int>(m_nodes.size())) {
            // A position outside the last enumeration is reported as ENOENT.
            return hresultFromErrno(ENOENT);
        }
        Node node;
        node.path = m_nodes[static_cast<size_t>(position)].path;
        UniqueFd fd;
        if (const int err = openCaptureNode(node, fd)) {
            // A node that opens but is no longer a capture node (-1) is reported as ENODEV.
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
        // The open descriptor moves into the device, which owns it from now on.
        device = std::make_unique<V4l2Device>(m_io, std::move(fd), node.path,
                                              m_nodes[static_cast<size_t>(position)].name,
                                              v4l2::deviceIdentity(*m_io, node.path, node.busInfo));
        return kS_OK;
    }

    // An empty string for a position outside the last enumeration.
    std::string deviceIdentity(int position) const override {
        if (position < 0 || position >= static_cast<int>(m_nodes.size())) {
            return {};
        }
        const Node& node = m_nodes[static_cast<size_t>(position)];
        return v4l2::deviceIdentity(*m_io, node.path, node.busInfo);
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
            // The open is retried while a signal interrupts it. O_NONBLOCK keeps the open and
            // later reads from blocking.
            raw = m_io->open(node.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        } while (raw < 0 && errno == EINTR);
        if (raw < 0) {
            // The error comes back as a positive errno.
            return errno;
        }
        // The caller's UniqueFd owns the descriptor from here on, so a -1 return below still
        // leaves it to the caller to close.
        fd = deviceFd(m_io, raw);
        v4l2_capability cap{};
        if (xioctl(*m_io, fd.get(), VIDIOC_QUERYCAP, &cap) != 0) {
            return -1; // not a V4L2 device
        }
        // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node alone rather than the
        // whole device.
        const uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        // Both capture and streaming are required, so nodes such as metadata or output nodes are
        // left out.
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) {
            return -1;
        }
        // The card and bus names are read from the fixed-size arrays by their size.
        node.card = fieldText(cap.card, sizeof cap.card);
        node.busInfo = fieldText(cap.bus_info, sizeof cap.bus_info);
        return 0;
    }

    std::shared_ptr<V4l2Io> m_io;
    // Indexed by the positions handed out by the last enumerateDevices().
    std::vector<Node> m_nodes; // the last enumeration, by position
    std::string m_failureText;
};

} // namespace

std::shared_ptr<CaptureBackend> createV4l2Backend(std::shared_ptr<V4l2Io> io) {
    return std::make_shared<V4l2Backend>(std::move(io));
}

} // namespace pixmora
