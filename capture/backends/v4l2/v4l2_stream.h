#pragma once
// Streaming and buffers: mmap buffers, a thread named "pixmora-v4l2" that waits in poll() and
// hands every filled buffer to the sink, and the end of a stream by itself (unplugged, I/O
// error).
//
// Threads: start() and stop() on the owning thread; the sink on the streaming thread.

#include "capture/backends/v4l2/v4l2_common.h"
#include "mylib/unique_fd.h"

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace pixmora::v4l2 {

class Formats;

class Stream {
public:
    Stream(DeviceContext& device, Formats& formats);
    ~Stream() { stop(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Asks for the frame interval (Formats::apply), maps the buffers, switches streaming on and
    // starts the thread; kS_FALSE while it runs already.
    HResult start(SampleSink sink);
    // Stops the thread (joined) and releases the buffers.
    void stop();
    bool running() const { return m_thread.joinable(); }
    // The stream ended by itself; owning thread.
    bool ended() const { return m_ended.load(std::memory_order_acquire); }

private:
    struct Mapping {
        void* address = MAP_FAILED;
        size_t length = 0;
    };

    // Our own eventfd that wakes the streaming thread to stop.
    class EventFd {
    public:
        bool open(std::string& error);
        void signal() const;
        int get() const { return m_fd.get(); }
        void reset() { m_fd.reset(); }

    private:
        UniqueFd m_fd;
    };

    HResult startStreaming();
    void releaseBuffers();
    void requeue(v4l2_buffer& b, bool& ended);
    void streamWarning(const std::string& text);
    void streamLoop(const SampleSink& sink);
    std::string currentFormatLabel() const;

    DeviceContext& m_device;
    Formats& m_formats;
    std::vector<Mapping> m_maps;
    bool m_buffersRequested = false;
    bool m_streaming = false;
    bool m_flipRgb = false;
    uint32_t m_pixelFormat = 0;         // V4L2 code of the stream
    bool m_loggedStreamWarning = false; // streaming thread, reset by start() before it starts
    std::atomic<bool> m_ended{false};
    int m_width = 0;
    int m_height = 0;
    size_t m_bytesPerLine = 0;
    std::vector<uint8_t> m_flipped;
    int m_pollTimeoutMs = 200;
    EventFd m_stopEvent;
    std::thread m_thread;
};

} // namespace pixmora::v4l2
