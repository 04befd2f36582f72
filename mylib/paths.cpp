/*
 * Offers string helpers for file paths with "/" as the only separator, a search for an unused file
 * name, and a whole-file read. UniqueFileName builds each candidate with ZeroPad and probes the
 * file system for it. ReadFileToString reports failures as std::runtime_error, adding the system's
 * reason when opening fails.
 */
#include "mylib/paths.h"
#include "mylib/system_error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pixmora {

std::string AddPathDelimiter(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        return path;
    }
    return path + '/';
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return AddPathDelimiter(folder) + name;
}

std::string FolderOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
}

std::string ZeroPad(int64_t number, int width) {
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < width) {
        // ZeroPad(7, 3) gives "007"; ZeroPad(1234, 3) stays "1234".
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    }
    return text;
}

std::string UniqueFileName(const std::string& fileName, const std::string& tag, int width,
                           bool beforeExtension) {
    // The dot is searched in the name part only, so a folder such as "/home/j.doe" never takes the
    // counter.
    const size_t slash = fileName.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The first dot of the name part is taken, so "dir/a.tar.gz" with empty tag and width 2 gives
    // "dir/a_00.tar.gz", then "dir/a_01.tar.gz".
    const size_t dot = fileName.find('.', nameStart);
    const bool insert = beforeExtension && dot != std::string::npos;

    std::error_code ec;
    // The loop has no upper bound and ends only when a free name is found; a probe that fails sets
    // ec and gives an unknown status, which exists() treats as free.
    for (int64_t n = 0;; ++n) {
        std::string candidate =
            insert ? fileName.substr(0, dot) + tag + "_" + ZeroPad(n, width) + fileName.substr(dot)
                   : fileName + tag + "_" + ZeroPad(n, width);
        // symlink_status: a dangling link still occupies the name and must not be overwritten.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) {
            return candidate;
        }
    }
}

void ReadFileToString(const std::string& fileName, std::string& result) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        throw std::runtime_error(SystemErrorText("Cannot open file \"" + fileName + "\"", errno));
    }
    // Read in binary mode, so the bytes arrive without newline conversion.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("Cannot read file \"" + fileName + "\"");
    }
    if (!bytes.empty()) {
        result = std::move(bytes);
    }
}

} // namespace pixmora
