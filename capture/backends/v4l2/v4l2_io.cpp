/*
 * Implements the I/O seam for real hardware. Each call goes straight to the matching system call,
 * listNodes scans /dev for video nodes, and readTextFile reads small text files. One stateless
 * instance is shared by every user.
 */
#include "capture/backends/v4l2/v4l2_io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pixmora {

namespace {

class SystemV4l2Io final : public V4l2Io {
public:
    std::vector<std::string> listNodes() override {
        std::vector<std::pair<long, std::string>> nodes;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
            const std::string name = entry.path().filename().string();
            // Keeps only "video" followed by one to seven digits, so the number always fits a
            // long; "video" alone or "video0a" is skipped.
            if (name.rfind("video", 0) != 0 || name.size() == 5 || name.size() > 12 ||
                name.find_first_not_of("0123456789", 5) != std::string::npos) {
                continue;
            }
            nodes.emplace_back(std::stol(name.substr(5)), entry.path().string());
        }
        // Pairs sort by node number first, so /dev/video10 comes after /dev/video2, not between
        // video1 and video2 as text order would put it.
        std::sort(nodes.begin(), nodes.end());
        std::vector<std::string> paths;
        for (auto& node : nodes) {
            paths.push_back(std::move(node.second));
        }
        return paths;
    }
    int open(const char* path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override {
        return ::ioctl(fd, request, arg);
    }
    void* mmap(size_t length, int prot, int flags, int fd, off_t offset) override {
        return ::mmap(nullptr, length, prot, flags, fd, offset);
    }
    int munmap(void* addr, size_t length) override { return ::munmap(addr, length); }
    int poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        return ::poll(fds, count, timeoutMs);
    }
    bool readTextFile(const std::string& path, std::string& text) override {
        text.clear();
        std::ifstream in(path);
        if (!in) {
            return false;
        }
        // Reading up to a NUL takes the whole file, newlines included; an empty file returns true
        // with empty text, and 4096 characters or more count as unreadable.
        std::getline(in, text, '\0');
        return !in.bad() && text.size() < 4096;
    }
};

} // namespace

// Created once on the first call; every caller gets the same instance.
std::shared_ptr<V4l2Io> systemV4l2Io() {
    static const auto io = std::make_shared<SystemV4l2Io>();
    return io;
}

} // namespace pixmora
