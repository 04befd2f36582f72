#pragma once
// Helpers of the media tests: a scratch folder, running a program (no shell) and reading its
// output, pictures compared through an independent reader (FFmpeg).

#include "mylib/bitmap24.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pixmora::test {

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& tag = "media");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::string str() const { return path.string(); }
    // Names of the files in the folder (hidden ones too), sorted.
    std::vector<std::string> names() const;
};

struct CommandResult {
    int exitCode = -1;
    std::string out; // standard output; standard error is kept apart
    std::string err;
};
// Runs argv[0] with the arguments, without a shell; waits for it.
CommandResult RunCommand(const std::vector<std::string>& argv);

// The picture in fileName decoded by FFmpeg into packed B,G,R rows (no padding); width and height
// from ffprobe. Empty on failure.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
};
DecodedPicture DecodeWithFfmpeg(const std::string& fileName);

// Largest absolute byte difference and mean absolute difference between bmp and packed pixels.
struct PictureDiff {
    int maxDiff = 0;
    double meanDiff = 0;
};
PictureDiff Compare(const Bitmap24& bmp, const std::vector<uint8_t>& bgr);

// ffprobe's duration of the first video stream (seconds), or its counted frames; -1 on failure.
double ProbeDuration(const std::string& fileName);
int ProbeFrameCount(const std::string& fileName);
// "WIDTHxHEIGHT" of the first video stream.
std::string ProbeSize(const std::string& fileName);

} // namespace pixmora::test
