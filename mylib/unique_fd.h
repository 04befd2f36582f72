#pragma once
// UniqueFd: the one owner of a file descriptor, which it closes exactly once (on destruction, on
// reset(), or when another descriptor is moved over it). Plain C++ on POSIX descriptors; a
// UniqueFd belongs to one thread at a time, like any object without a lock.

#include <functional>

namespace pixmora {

class UniqueFd {
public:
    // Closes a descriptor as close(2) does: 0, or -1 with errno set.
    using CloseFunction = std::function<int(int)>;

    UniqueFd() = default;
    // Takes fd (-1 or any negative value: none), closed with ::close.
    explicit UniqueFd(int fd) noexcept
        : m_fd(fd) {}
    // Takes fd, closed with closeFunction: a descriptor opened through a seam (the V4L2
    // backend's device I/O, which tests replace with a simulated device) is closed through it.
    UniqueFd(int fd, CloseFunction closeFunction) noexcept;
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes the descriptor now, if there is one, and ignores the result. close() is not retried
    // on EINTR: the descriptor is gone either way.
    void reset() noexcept;
    // Closes the descriptor now and returns close's result (0, or -1 with errno set); 0 when there
    // is none. For files written to: close() reports late write errors of some file systems (NFS,
    // quotas).
    int closeChecked() noexcept;

private:
    int m_fd = -1;
    CloseFunction m_close; // empty: ::close
};

} // namespace pixmora
