#pragma once
// The system calls the V4L2 backend makes, behind one small interface so that tests can run the
// backend against a simulated device. The real implementation passes each call through.
//
// Threads: one object is shared by the backend's owning thread and every streaming thread; the
// real implementation is stateless, a simulation must be thread-safe.

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pixmora {

class V4l2Io {
public:
    virtual ~V4l2Io() = default;
    // Paths of the video device nodes ("/dev/video0", ...) in node-number order.
    virtual std::vector<std::string> listNodes() = 0;
    // As the system calls: -1 with errno set on failure.
    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* mmap(size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void* addr, size_t length) = 0;
    virtual int poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
    // Reads a small text file (a sysfs attribute such as a USB camera's serial number): false
    // when it cannot be read. The default reads nothing.
    virtual bool readTextFile(const std::string& path, std::string& text) {
        (void)path;
        text.clear();
        return false;
    }
};

// Passes every call to the system.
std::shared_ptr<V4l2Io> systemV4l2Io();

} // namespace pixmora
