/*
 * UniqueFd closes its descriptor through the stored close function or ::close, and each move hands
 * ownership over, leaving the source at -1.
 */
#include "mylib/unique_fd.h"

#include <unistd.h>

#include <utility>

namespace pixmora {

UniqueFd::UniqueFd(int fd, CloseFunction closeFunction) noexcept
    : m_fd(fd)
    , m_close(std::move(closeFunction)) {}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_close(std::move(other.m_close)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // The current descriptor is closed with its own close function before the other's
        // descriptor and function are taken.
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        m_close = std::move(other.m_close);
    }
    return *this;
}

void UniqueFd::reset() noexcept {
    closeChecked();
}

int UniqueFd::closeChecked() noexcept {
    // The field is cleared before closing, so a second call returns 0 and never closes the
    // descriptor twice.
    const int fd = std::exchange(m_fd, -1);
    if (fd < 0) {
        return 0;
    }
    return m_close ? m_close(fd) : ::close(fd);
}

} // namespace pixmora
