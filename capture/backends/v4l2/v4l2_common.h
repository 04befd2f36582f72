#pragma once
// What the parts of the V4L2 backend share: the ioctl call through the I/O seam, the names a
// device goes by in messages and log lines, and one device's failure record.
//
// Threads: DeviceContext's failure record is written by the owning thread and the streaming
// thread (under its mutex); everything else belongs to the owning thread.

#include "capture/backends/v4l2/v4l2_io.h"
#include "capture/capture_backend.h"
#include "mylib/unique_fd.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace pixmora::v4l2 {

// ioctl retried on EINTR; 0 or the errno.
int xioctl(V4l2Io& io, int fd, unsigned long request, void* arg);

// A descriptor opened through the I/O seam, closed through it too, so that a simulated device
// sees the close.
UniqueFd deviceFd(const std::shared_ptr<V4l2Io>& io, int fd);

// The device as the camera list names it, and its node: "HD Webcam" (/dev/video0).
std::string deviceLabel(const std::string& name, const std::string& path);
// The same at the start of a log line: Camera "HD Webcam" at /dev/video0.
std::string logLabel(const std::string& name, const std::string& path);
// "1280*720 (YUY2)", as the resolution list shows a format.
std::string formatLabel(uint32_t fourCC, uint32_t width, uint32_t height);
// A failed device call in plain words for the user: what happened and what to try.
std::string plainFailureText(const std::string& label, std::string_view call, int err,
                             const std::string& format);
// Our code of a V4L2 pixel format: YUYV -> YUY2, YU12 -> I420, YV12, MJPG/JPEG -> MJPG,
// BGR24 -> 0 (RGB); other formats keep their V4L2 code.
uint32_t toFourCC(uint32_t pixelFormat);
// A fixed-size text field of a V4L2 structure.
std::string fieldText(const uint8_t* field, size_t size);

// One open device: its descriptor, its names and its last failure.
struct DeviceContext {
    DeviceContext(std::shared_ptr<V4l2Io> io, UniqueFd fd, std::string path,
                  const std::string& name);

    int call(unsigned long request, void* arg) const { return xioctl(*io, fd.get(), request, arg); }

    // Records a failure: the technical text for diagnostics, the plain words for the user.
    HResult fail(HResult hr, std::string text, std::string plain = {});
    // A failed system call: recorded, and logged once here as an error of this device.
    HResult failErrno(const char* call, int err, const std::string& format = {});
    std::string lastError() const;
    std::string failureText() const;

    std::shared_ptr<V4l2Io> io;
    UniqueFd fd;
    std::string path;     // "/dev/video0"
    std::string label;    // "HD Webcam" (/dev/video0), for messages
    std::string logLabel; // Camera "HD Webcam" at /dev/video0, for log lines

private:
    mutable std::mutex m_errorMutex; // the failure texts are written by both threads
    std::string m_lastError;
    std::string m_failureText;
};

} // namespace pixmora::v4l2
