/*
 * Shared helpers for the V4L2 parts: an ioctl wrapper that retries on interruption, descriptors
 * closed through the I/O seam, the strings that name a device in messages and log lines, errno
 * turned into advice for the user, and a mutex-guarded record of a device's last failure.
 * DeviceContext ties the seam, descriptor and names together; call() goes through xioctl, and
 * fail()/failErrno() fill the record that lastError() and failureText() read back.
 */
#include "capture/backends/v4l2/v4l2_common.h"

#include "mylib/log.h"
#include "mylib/system_error.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace pixmora::v4l2 {

// errno is read right after the failed call, before anything else can change it; an interrupted
// call is issued again with the same arg, and any other failure ends the loop.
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

UniqueFd deviceFd(const std::shared_ptr<V4l2Io>& io, int fd) {
    // The deleter holds its own copy of the shared_ptr, so the seam lives at least as long as the
    // descriptor it has to close.
    return UniqueFd(fd, [io](int f) { return io->close(f); });
}

std::string deviceLabel(const std::string& name, const std::string& path) {
    // An empty name leaves only the node, e.g. /dev/video2.
    return name.empty() ? path : "\"" + name + "\" (" + path + ")";
}

std::string logLabel(const std::string& name, const std::string& path) {
    return name.empty() ? path : "Camera \"" + name + "\" at " + path;
}

std::string formatLabel(uint32_t fourCC, uint32_t width, uint32_t height) {
    return formatText(static_cast<int32_t>(width), static_cast<int32_t>(height), fourCC);
}

std::string plainFailureText(const std::string& label, std::string_view call, int err,
                             const std::string& format) {
    // Only the listed errno values get advice; ENOSPC means bandwidth only for VIDIOC_STREAMON, so
    // ENOSPC from any other call falls through to the generic "failed (...)" text.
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
    case EIO:
        return "The camera " + label + " stopped with an error (" + SystemErrorText(call, err) +
               "). Choose it again, or unplug it and plug it in again.";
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

std::string fieldText(const uint8_t* field, size_t size) {
    const auto* chars = reinterpret_cast<const char*>(field);
    // strnlen stops at size, so a field that fills its whole array with no terminating NUL yields
    // exactly size characters.
    return std::string(chars, strnlen(chars, size));
}

DeviceContext::DeviceContext(std::shared_ptr<V4l2Io> ioIn, UniqueFd fdIn, std::string pathIn,
                             const std::string& name)
    : io(std::move(ioIn))
    , fd(std::move(fdIn))
    , path(std::move(pathIn))
    , label(deviceLabel(name, path))
    , logLabel(v4l2::logLabel(name, path)) {}

HResult DeviceContext::fail(HResult hr, std::string text, std::string plain) {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_lastError = std::move(text);
    m_failureText = std::move(plain);
    return hr;
}

HResult DeviceContext::failErrno(const char* call, int err, const std::string& format) {
    const HResult hr = fail(hresultFromErrno(err), SystemErrorText(call, err),
                            plainFailureText(label, call, err, format));
    Log(LogLevel::Error, LogArea::Capture,
        logLabel + (format.empty() ? "" : ", " + format) + ": " + SystemErrorText(call, err));
    return hr;
}

std::string DeviceContext::lastError() const {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_lastError;
}

std::string DeviceContext::failureText() const {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_failureText;
}

} // namespace pixmora::v4l2
