/*
 * Recognises the program's own snapshot and video names by prefix, digit counter and extension,
 * and lists the matching regular files of the two folders with their sizes and modification times.
 * It then deletes the oldest of them until the total fits a cap. EnforceStorageCap runs
 * ListOwnFiles, then FilesOverCap, then unlinks the chosen paths, collecting the paths that went
 * and the first failure.
 */
#include "media/storage_cap.h"

#include "mylib/paths.h"
#include "mylib/system_error.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <numeric>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixmora {

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// prefix, then at least minDigits digits, then one of the extensions, and nothing else.
bool matchesCounted(const std::string& name, const std::string& prefix, size_t minDigits,
                    std::initializer_list<const char*> extensions) {
    if (!startsWith(name, prefix)) {
        return false;
    }
    size_t i = prefix.size();
    const size_t digitsStart = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
        ++i;
    }
    // For example, "Camera Capture_0000012.png" has 7 digits and fails the 8-digit minimum, while
    // "Camera Capture_000000012.png" with 9 digits passes.
    if (i - digitsStart < minDigits) {
        return false;
    }
    // The part after the digits must equal one extension exactly, so "output_0000001.mp4.part" or
    // ".MP4" does not match.
    const std::string rest = name.substr(i);
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const char* extension) { return rest == extension; });
}

void listFolder(const std::string& folder, bool (*isOwn)(const std::string&),
                std::vector<OwnFile>& files) {
    // A folder that cannot be opened adds nothing; closedir runs on every exit.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!isOwn(name)) {
            continue;
        }
        struct stat st {};
        // The entry is examined relative to the open directory without following links. A link
        // carrying one of these names is therefore skipped, and so are folders and other
        // non-regular entries.
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        OwnFile file;
        file.path = JoinPath(folder, name);
        file.bytes = static_cast<uint64_t>(st.st_size);
        // Seconds and nanoseconds are combined into one count, so files changed within the same
        // second still sort apart.
        file.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        files.push_back(std::move(file));
    }
}

} // namespace

bool IsOwnSnapshotName(const std::string& name) {
    return matchesCounted(name, "Camera Capture_", 8, {".png", ".jpg", ".bmp"}) ||
           matchesCounted(name, "Camera Capture motion_", 8, {".png", ".jpg", ".bmp"});
}

bool IsOwnVideoName(const std::string& name) {
    // "output_motion_0000003.mp4" fails the first pattern because no digit follows "output_", and
    // then matches the second.
    return matchesCounted(name, "output_", 7, {".mp4", ".mjpeg"}) ||
           matchesCounted(name, "output_motion_", 7, {".mp4", ".mjpeg"});
}

std::vector<OwnFile> ListOwnFiles(const std::string& picturesFolder,
                                  const std::string& videosFolder) {
    std::vector<OwnFile> files;
    if (!picturesFolder.empty()) {
        listFolder(picturesFolder, &IsOwnSnapshotName, files);
    }
    if (!videosFolder.empty()) {
        listFolder(videosFolder, &IsOwnVideoName, files);
    }
    // The same folder for both lists each file once (a name is never both kinds).
    std::set<std::string> seen;
    // insert reports false for a path already seen, so later copies are erased and the first one
    // is kept.
    std::erase_if(files, [&](const OwnFile& f) { return !seen.insert(f.path).second; });
    return files;
}

std::vector<size_t> FilesOverCap(const std::vector<OwnFile>& files, uint64_t capBytes,
                                 const std::string& keep) {
    uint64_t total = 0;
    for (const OwnFile& f : files) {
        total += f.bytes;
    }
    std::vector<size_t> order(files.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Files are ordered oldest first. Equal times are ordered by path, so the same files give the
    // same choice every time.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (files[a].modifiedNs != files[b].modifiedNs) {
            return files[a].modifiedNs < files[b].modifiedNs;
        }
        return files[a].path < files[b].path;
    });
    std::vector<size_t> remove;
    for (const size_t i : order) {
        // The loop stops once the rest fits; with capBytes at or above the total, nothing is
        // chosen.
        if (total <= capBytes) {
            break;
        }
        // Because keep is skipped, the rest can stay over the cap. For example, with 5, 3 and 10
        // bytes (oldest first, the 10-byte file being keep) and a cap of 8: 5 goes (13 left), 3
        // goes (10 left), keep is skipped, and 10 remains.
        if (files[i].path == keep) {
            continue;
        }
        remove.push_back(i);
        total -= files[i].bytes;
    }
    return remove;
}

CapResult EnforceStorageCap(const std::string& picturesFolder, const std::string& videosFolder,
                            uint64_t capBytes, const std::string& keep) {
    CapResult result;
    const std::vector<OwnFile> files = ListOwnFiles(picturesFolder, videosFolder);
    for (const size_t i : FilesOverCap(files, capBytes, keep)) {
        // A file that is already gone (ENOENT) counts as removed. For other failures only the
        // first reason is kept, and the remaining files are still tried.
        if (::unlink(files[i].path.c_str()) == 0 || errno == ENOENT) {
            result.removed.push_back(files[i].path);
        } else if (result.error.empty()) {
            result.error = SystemErrorText("unlink", errno) + ": " + files[i].path;
        }
    }
    return result;
}

} // namespace pixmora
