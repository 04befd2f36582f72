#pragma once
// Runs a check as a user whom file modes bind (tests only). Root ignores read and write bits, so
// as root (CI) the check runs in a forked child that switches to the unprivileged uid and gid
// 65534 after the given fixture paths (recursively) have been handed to it; as any other user it
// runs in this process. The result is the check's failure text, empty when it passed; a child
// that cannot switch, throws or dies reports that instead.
//
//   EXPECT_EQ(test::RunBoundByFileModes({dir}, [&]() -> std::string { ... }), "");

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pixmora::test {

inline constexpr uid_t kUnprivilegedId = 65534;

inline std::string RunBoundByFileModes(const std::vector<std::filesystem::path>& handOver,
                                       const std::function<std::string()>& check) {
    if (::geteuid() != 0) {
        return check();
    }
    const auto give = [](const std::filesystem::path& p) {
        return ::lchown(p.c_str(), kUnprivilegedId, kUnprivilegedId) == 0;
    };
    for (const auto& root : handOver) {
        std::error_code ec;
        bool ok = give(root);
        if (std::filesystem::is_directory(std::filesystem::symlink_status(root, ec))) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
                ok = give(entry.path()) && ok;
            }
        }
        if (!ok || ec) {
            return "could not hand " + root.string() + " to uid 65534: " + std::strerror(errno);
        }
    }

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return std::string("pipe: ") + std::strerror(errno);
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        return std::string("fork: ") + std::strerror(errno);
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
            ::setuid(kUnprivilegedId) != 0) {
            result = std::string("could not switch to uid/gid 65534: ") + std::strerror(errno);
        } else if (::setuid(0) == 0 || ::geteuid() != kUnprivilegedId) {
            result = "switched to uid 65534 but root could be regained";
        } else {
            try {
                result = check();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            } catch (...) {
                result = "unknown exception";
            }
        }
        size_t done = 0;
        while (done < result.size()) {
            const ssize_t n = ::write(pipeFds[1], result.data() + done, result.size() - done);
            if (n <= 0 && errno != EINTR) {
                break;
            }
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        ::_exit(result.empty() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        return "the unprivileged child was ended by signal " + std::to_string(WTERMSIG(status)) +
               (text.empty() ? "" : ": " + text);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return text.empty() ? "the unprivileged child failed without a message" : text;
    }
    return text;
}

} // namespace pixmora::test
