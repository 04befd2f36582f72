/*
 * Runs one capture stream. startStreaming reads the device's current format, has Formats apply the
 * frame interval, maps and queues the driver's buffers and switches streaming on; start then runs
 * streamLoop on its own thread. The loop polls the camera and a stop eventfd, dequeues each filled
 * buffer, hands it to the sink and requeues it; BGR24 frames are first copied with their rows
 * reversed. stop signals the eventfd, joins the thread and tears down through releaseBuffers,
 * while an end the loop reaches by itself is published through m_ended.
 */
#include "capture/backends/v4l2/v4l2_stream.h"

#include "capture/backends/v4l2/v4l2_formats.h"
#include "mylib/log.h"
#include "mylib/system_error.h"

#include <linux/videodev2.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace pixmora::v4l2 {

namespace {

// Count asked for at VIDIOC_REQBUFS; the driver may grant another, and startStreaming accepts 2 to
// 32.
constexpr uint32_t kBufferCount = 4;

} // namespace

bool Stream::EventFd::open(std::string& error) {
    // Closes any earlier descriptor first; non-blocking, so signal() cannot stall the owning
    // thread.
    m_fd.reset();
    m_fd = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_fd.valid()) {
        error = SystemErrorText("eventfd", errno);
        return false;
    }
    return true;
}

void Stream::EventFd::signal() const {
    const uint64_t one = 1;
    // Retries only when a signal interrupts the write; any other failure is ignored.
    while (::write(m_fd.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

Stream::Stream(DeviceContext& device, Formats& formats)
    : m_device(device)
    , m_formats(formats) {}

HResult Stream::start(SampleSink sink) {
    if (m_thread.joinable()) {
        return kS_FALSE;
    }
    // Cleared before setup so ended() reports only an end of this run.
    m_ended.store(false, std::memory_order_relaxed);
    const HResult hr = startStreaming();
    if (failed(hr)) {
        // Undoes whatever setup succeeded: releaseBuffers checks m_streaming, m_buffersRequested
        // and m_maps, so it works from any step of a partial start.
        releaseBuffers();
        return hr;
    }
    m_thread = std::thread([this, sink = std::move(sink)] { streamLoop(sink); });
    return kS_OK;
}

void Stream::stop() {
    if (m_thread.joinable()) {
        m_stopEvent.signal();
        m_thread.join();
    }
    // Called even when no thread runs, and its guards make a repeat call do nothing; clearing
    // m_ended afterwards keeps ended() false until a later run ends by itself.
    releaseBuffers();
    m_ended.store(false, std::memory_order_relaxed);
}

std::string Stream::currentFormatLabel() const {
    return formatLabel(toFourCC(m_pixelFormat), static_cast<uint32_t>(m_width),
                       static_cast<uint32_t>(m_height));
}

HResult Stream::startStreaming() {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The stream's code and size come from the format the device is set to now, not from a
    // capability index.
    if (const int err = m_device.call(VIDIOC_G_FMT, &f)) {
        return m_device.failErrno("VIDIOC_G_FMT", err);
    }
    m_pixelFormat = f.fmt.pix.pixelformat;
    // Only BGR24 takes the row-copying path; m_flipped holds one frame without padding, so 640x480
    // gives 921600 bytes.
    m_flipRgb = f.fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24;
    m_width = static_cast<int>(f.fmt.pix.width);
    m_height = static_cast<int>(f.fmt.pix.height);
    // Never below three bytes a pixel, so a stride reported as 0 or too short still keeps rows
    // apart in the BGR24 copy.
    m_bytesPerLine = std::max<size_t>(f.fmt.pix.bytesperline, static_cast<size_t>(m_width) * 3);
    if (m_flipRgb) {
        m_flipped.assign(static_cast<size_t>(m_width) * 3 * static_cast<size_t>(m_height), 0);
    }

    m_formats.apply(f.fmt.pix);
    // The poll waits about four frame periods, kept within 100 to 2000 ms: 30 fps gives 133 ms, 60
    // fps 100 ms, 0.25 fps 2000 ms; an unknown rate (0) keeps 200 ms.
    m_pollTimeoutMs = 200;
    if (m_formats.rate() > 0) {
        const double periodMs = 1000.0 / m_formats.rate();
        m_pollTimeoutMs = static_cast<int>(std::clamp(4 * periodMs, 100.0, 2000.0));
    }
    const std::string format = currentFormatLabel();

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (const int err = m_device.call(VIDIOC_REQBUFS, &req)) {
        return m_device.failErrno("VIDIOC_REQBUFS", err, format);
    }
    // Set once the driver accepts the request, so releaseBuffers frees the buffers even when a
    // later step fails.
    m_buffersRequested = true;
    if (req.count < 2 || req.count > 32) {
        Log(LogLevel::Error, LogArea::Capture,
            m_device.logLabel + ": VIDIOC_REQBUFS granted " + std::to_string(req.count) +
                " buffers");
        return m_device.fail(
            kE_FAIL, "VIDIOC_REQBUFS: the device granted " + std::to_string(req.count) + " buffers",
            "The camera " + m_device.label + " could not be started at " + format + ".");
    }
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (const int err = m_device.call(VIDIOC_QUERYBUF, &b)) {
            return m_device.failErrno("VIDIOC_QUERYBUF", err, format);
        }
        Mapping map;
        map.length = b.length;
        map.address = m_device.io->mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED,
                                        m_device.fd.get(), static_cast<off_t>(b.m.offset));
        if (map.address == MAP_FAILED) {
            return m_device.failErrno("mmap", errno, format);
        }
        // Recorded before queuing, so a failed QBUF still leaves this mapping for releaseBuffers
        // to unmap.
        m_maps.push_back(map);
        if (const int err = m_device.call(VIDIOC_QBUF, &b)) {
            return m_device.failErrno("VIDIOC_QBUF", err, format);
        }
    }
    std::string error;
    if (!m_stopEvent.open(error)) {
        Log(LogLevel::Error, LogArea::Capture, m_device.logLabel + ": " + error);
        return m_device.fail(kE_FAIL, error);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // ENOSPC here: the USB controller cannot reserve the bandwidth this format needs.
    if (const int err = m_device.call(VIDIOC_STREAMON, &type)) {
        return m_device.failErrno("VIDIOC_STREAMON", err, format);
    }
    // Makes releaseBuffers send STREAMOFF; the once-per-run warning flag is reset before the
    // thread exists.
    m_streaming = true;
    m_loggedStreamWarning = false;
    return kS_OK;
}

void Stream::releaseBuffers() {
    // Order: streaming off, every mapping unmapped, then REQBUFS with count 0 to free the driver's
    // buffers; results are ignored, so teardown always completes.
    if (m_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_device.call(VIDIOC_STREAMOFF, &type); // fails harmlessly when unplugged
        m_streaming = false;
    }
    for (const Mapping& map : m_maps) {
        m_device.io->munmap(map.address, map.length);
    }
    m_maps.clear();
    if (m_buffersRequested) {
        v4l2_requestbuffers req{};
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        m_device.call(VIDIOC_REQBUFS, &req);
        m_buffersRequested = false;
    }
    m_stopEvent.reset();
}

void Stream::requeue(v4l2_buffer& b, bool& ended) {
    if (const int err = m_device.call(VIDIOC_QBUF, &b)) {
        // Only ENODEV ends the loop and is recorded as the failure; other errors are warned about
        // once and streaming goes on.
        ended = err == ENODEV;
        if (ended) {
            m_device.failErrno("VIDIOC_QBUF", err);
        } else {
            streamWarning(SystemErrorText("VIDIOC_QBUF", err));
        }
    }
}

// Streaming thread: a problem that may repeat with every frame, logged once per run.
void Stream::streamWarning(const std::string& text) {
    // Every occurrence goes to m_device.fail; only the log line is limited to once per run.
    m_device.fail(kE_FAIL, text);
    if (!m_loggedStreamWarning) {
        m_loggedStreamWarning = true;
        Log(LogLevel::Warning, LogArea::Capture, m_device.logLabel + ": " + text);
    }
}

// Streaming thread. Everything it touches besides the sink was set up by run() before the
// thread started and is torn down by stop() after joining it.
void Stream::streamLoop(const SampleSink& sink) {
    pthread_setname_np(pthread_self(), "pixmora-v4l2");
    bool ended = false;
    bool stopped = false;
    while (!ended) {
        // Index 0 is the camera and index 1 the stop event; both are rebuilt on each pass because
        // poll overwrites revents.
        pollfd fds[2] = {{m_device.fd.get(), POLLIN, 0}, {m_stopEvent.get(), POLLIN, 0}};
        const int ready = m_device.io->poll(fds, 2, m_pollTimeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_device.failErrno("poll", errno);
            break;
        }
        // Checked before the timeout and frame cases, so a stop wins even when a frame is ready.
        if (fds[1].revents != 0) {
            stopped = true; // stop() asked
            break;
        }
        if (ready == 0) {
            continue; // no frame within a few frame periods: keep waiting
        }
        // Hung up only on an error or hang-up flag without POLLIN; POLLERR beside POLLIN still
        // tries to dequeue.
        const bool hungUp = (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
                            (fds[0].revents & POLLIN) == 0;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (const int err = m_device.call(VIDIOC_DQBUF, &b)) {
            // EAGAIN without a hang-up is a wake-up with no frame; the loop polls again.
            if (err == EAGAIN && !hungUp) {
                continue;
            }
            // POLLERR is also how a driver reports a broken queue (EIO from DQBUF): the buffer
            // call tells that apart from an unplugged camera, which stays "poll: ENODEV".
            if (hungUp && (err == EAGAIN || err == ENODEV)) {
                m_device.failErrno("poll", ENODEV); // the driver hung up: unplugged
            } else {
                m_device.failErrno("VIDIOC_DQBUF", err); // ENODEV: unplugged; ends cleanly
            }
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
        // Empty or error-flagged buffers go back to the driver without reaching the sink.
        if (used == 0 || corrupt) {
            requeue(b, ended);
            continue;
        }
        if (m_flipRgb) {
            const size_t row = static_cast<size_t>(m_width) * 3;
            // A frame is whole when it reaches the end of its last row: 640x480 at 1920 bytes a
            // line needs 1920*479 + 1920 = 921600 bytes; a shorter frame is requeued and dropped.
            const bool complete =
                m_height > 0 && used >= m_bytesPerLine * static_cast<size_t>(m_height - 1) + row;
            if (complete) {
                const auto* src = static_cast<const uint8_t*>(map.address);
                for (int y = 0; y < m_height; ++y) {
                    // Row y goes to row height-1-y, and the stride's padding is dropped.
                    std::memcpy(m_flipped.data() + static_cast<size_t>(m_height - 1 - y) * row,
                                src + static_cast<size_t>(y) * m_bytesPerLine, row);
                }
            }
            // Requeued before the sink runs, because the frame now lives in m_flipped.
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
    // An end asked for by stop() does not count as the stream ending by itself, so ended() stays
    // false.
    if (!stopped) {
        // Cross-thread handoff (streaming -> owner): published with release after the
        // failure text was recorded (under its mutex), read by streamEnded() with acquire.
        m_ended.store(true, std::memory_order_release);
    }
}

} // namespace pixmora::v4l2
