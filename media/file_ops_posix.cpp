#include "media/file_ops.h"

#include "mylib/log.h"
#include "mylib/paths.h"
#include "mylib/system_error.h"
#include "mylib/unique_fd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace pixmora {

namespace {

std::string Failure(const char* function, const std::string& what, int error) {
    return SystemErrorText(std::string(function) + "(): " + what, error);
}

// Writes every byte, retrying on EINTR and short writes; returns 0 or the errno.
int WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// writev over the pieces in batches of IOV_MAX, completing short writes.
int WritePieces(int fd, std::span<const ByteSpan> pieces) {
    std::vector<iovec> iov;
    iov.reserve(std::min<size_t>(pieces.size(), IOV_MAX));
    size_t next = 0;
    while (next < pieces.size()) {
        iov.clear();
        size_t batchBytes = 0;
        while (next < pieces.size() && iov.size() < IOV_MAX) {
            if (pieces[next].size > 0) {
                iov.push_back({const_cast<uint8_t*>(pieces[next].data), pieces[next].size});
                batchBytes += pieces[next].size;
            }
            ++next;
        }
        size_t first = 0;
        while (batchBytes > 0) {
            const ssize_t n =
                ::writev(fd, iov.data() + first, static_cast<int>(iov.size() - first));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            size_t done = static_cast<size_t>(n);
            batchBytes -= done;
            while (done > 0 && done >= iov[first].iov_len) {
                done -= iov[first].iov_len;
                ++first;
            }
            if (done > 0) {
                iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + done;
                iov[first].iov_len -= done;
            }
        }
    }
    return 0;
}

// rename() that fails with EEXIST instead of replacing. File systems without RENAME_NOREPLACE get
// link() + unlink(), which never replaces either.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

// Creates a new hidden file beside fileName (mode 0666, so the umask applies as for any new
// file). Returns the descriptor, or -1 with errno set; name receives the temporary name.
int CreateSiblingTemp(const std::string& fileName, std::string& name) {
    // Process id, a counter and the clock make the name unique among our own writers; O_EXCL
    // settles any clash with a file already there.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp =
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".pixmora-%ld-%u-%08x", static_cast<long>(::getpid()),
                      counter.fetch_add(1), stamp);
        name = FolderOf(fileName) + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The process's umask, read from /proc/self/status: umask() can only tell it by changing it for a
// moment, and another thread creating a file in that moment would get the wrong mode. 022 when
// the kernel does not say (before Linux 4.7).
mode_t CurrentUmask() {
    mode_t mask = 022;
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) {
        return mask;
    }
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// A renamed file keeps the mode it had where it came from (the private temporary recording is
// 0600); in its new folder it gets the mode a file created there gets, as a copy would. The
// move has happened either way, so a failure here is only logged.
void GiveNewFileMode(const std::string& fileName) {
    const mode_t mode = 0666 & ~CurrentUmask();
    UniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 || ::fchmod(fd.get(), mode) != 0) {
        Log(LogLevel::Warning, LogArea::Media,
            Failure("MoveFileNoReplace", "cannot set the mode of \"" + fileName + "\"", errno));
    }
}

} // namespace

std::string WriteFileAtomically(const std::string& fileName, std::span<const ByteSpan> pieces) {
    std::string temp;
    UniqueFd fd(CreateSiblingTemp(fileName, temp));
    if (fd.get() < 0) {
        return Failure("WriteFileAtomically",
                       "cannot create a file in \"" + FolderOf(fileName) + "\"", errno);
    }
    int error = WritePieces(fd.get(), pieces);
    if (error == 0 && fd.closeChecked() != 0) {
        error = errno;
    }
    if (error == 0) {
        error = RenameNoReplace(temp, fileName);
    }
    if (error != 0) {
        fd.reset();
        ::unlink(temp.c_str());
        return Failure("WriteFileAtomically", "cannot write \"" + fileName + "\"", error);
    }
    return {};
}

std::string MoveFileNoReplace(const std::string& from, const std::string& to) {
    const int renamed = RenameNoReplace(from, to);
    if (renamed == 0) {
        GiveNewFileMode(to);
        return {};
    }
    if (renamed != EXDEV) {
        return Failure("MoveFileNoReplace", "cannot move \"" + from + "\" to \"" + to + "\"",
                       renamed);
    }
    // Another file system: copy, flush, and only then remove the source.
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.get() < 0) {
        return Failure("MoveFileNoReplace", "cannot open \"" + from + "\"", errno);
    }
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) {
        return Failure("MoveFileNoReplace", "cannot examine \"" + from + "\"", errno);
    }
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (out.get() < 0) {
        return Failure("MoveFileNoReplace", "cannot create \"" + to + "\"", errno);
    }
    std::vector<uint8_t> buffer(1 << 20);
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        error = WriteAll(out.get(), buffer.data(), static_cast<size_t>(n));
        if (error != 0) {
            break;
        }
    }
    if (error == 0 && ::fsync(out.get()) != 0) {
        error = errno;
    }
    if (error == 0 && out.closeChecked() != 0) {
        error = errno;
    }
    if (error != 0) {
        out.reset();
        ::unlink(to.c_str());
        return Failure("MoveFileNoReplace", "cannot copy \"" + from + "\" to \"" + to + "\"",
                       error);
    }
    in.reset();
    ::unlink(from.c_str());
    return {};
}

std::string EnsureFolder(const std::string& folder) {
    if (folder.empty()) {
        return {};
    }
    std::string path;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        path = folder.substr(0, pos);
        if (path.empty()) {
            continue;
        }
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            return Failure("EnsureFolder", "cannot create \"" + path + "\"", errno);
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return Failure("EnsureFolder", "cannot examine \"" + folder + "\"", errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return "EnsureFolder(): \"" + folder + "\" is not a folder";
    }
    return {};
}

std::string EnsurePrivateFolder(const std::string& folder) {
    const size_t slash = folder.find_last_not_of('/');
    const std::string trimmed = slash == std::string::npos ? folder : folder.substr(0, slash + 1);
    const size_t parentEnd = trimmed.rfind('/');
    if (parentEnd != std::string::npos && parentEnd > 0) {
        if (std::string error = EnsureFolder(trimmed.substr(0, parentEnd)); !error.empty()) {
            return error;
        }
    }
    if (::mkdir(trimmed.c_str(), 0700) != 0 && errno != EEXIST) {
        return Failure("EnsurePrivateFolder", "cannot create \"" + trimmed + "\"", errno);
    }
    // Examine and fix the folder through a descriptor of it, opened without following a link, so
    // the folder cannot be swapped between the check and the chmod.
    UniqueFd dir(::open(trimmed.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) {
        return Failure("EnsurePrivateFolder", "cannot open \"" + trimmed + "\"", errno);
    }
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) {
        return Failure("EnsurePrivateFolder", "cannot examine \"" + trimmed + "\"", errno);
    }
    if (st.st_uid != ::geteuid()) {
        return "EnsurePrivateFolder(): \"" + trimmed + "\" belongs to another user";
    }
    if ((st.st_mode & 0077) != 0 && ::fchmod(dir.get(), st.st_mode & 0700) != 0) {
        return Failure("EnsurePrivateFolder", "cannot make \"" + trimmed + "\" private", errno);
    }
    return {};
}

int64_t RegularFileSize(const std::string& fileName) {
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool RemoveFile(const std::string& fileName) {
    return ::unlink(fileName.c_str()) == 0 || errno == ENOENT;
}

std::string TruncateFile(const std::string& fileName, int64_t length) {
    UniqueFd fd(::open(fileName.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        return Failure("TruncateFile", "cannot open \"" + fileName + "\"", errno);
    }
    if (::ftruncate(fd.get(), static_cast<off_t>(length)) != 0) {
        return Failure("TruncateFile", "cannot shorten \"" + fileName + "\"", errno);
    }
    return {};
}

} // namespace pixmora
