#pragma once
// Path joining, zero padding, free file names and whole-file reads. Plain C++, any thread.

#include <cstdint>
#include <string>

namespace pixmora {

// path + "/" when path is not empty and does not end in "/"; else path unchanged.
std::string AddPathDelimiter(const std::string& path);
// AddPathDelimiter(folder) + name: an empty folder gives the bare name.
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part of fileName with its trailing "/" ("/a/b.png" -> "/a/", "/b.png" -> "/"); "."
// when the name has no "/".
std::string FolderOf(const std::string& fileName);
// number in decimal with "0" in front until it has at least width characters; never cut.
std::string ZeroPad(int64_t number, int width);
// The first file name that does not exist yet: fileName + tag + "_" + counter (zero-padded to
// width), the counter before the first "." of the name part when beforeExtension is set and the
// name has a dot. "Camera Capture.png" -> "Camera Capture_00000000.png".
std::string UniqueFileName(const std::string& fileName, const std::string& tag, int width,
                           bool beforeExtension);
// Replaces result with the file's bytes when the file holds at least one byte; an empty file
// leaves result alone. Throws std::runtime_error naming the file when it cannot be read.
void ReadFileToString(const std::string& fileName, std::string& result);

} // namespace pixmora
