/*
 * Picks FFmpeg's frame rates and arguments for turning a motion JPEG recording into MP4, and moves
 * the temporary recording to its final name. MoveRecordingToVideos and MoveRecordingToFile both go
 * through MoveToFreeName, which creates the folder and asks for a new name when the chosen one was
 * taken between the choice and the move. RecoverUnreleasedRecording deals with a leftover
 * temporary recording: an empty one, or one without a whole picture, is removed; any other is cut
 * back to its whole images and moved into the videos folder.
 */
#include "media/finishing.h"

#include "media/file_ops.h"
#include "media/mjpeg_scan.h"
#include "mylib/log.h"
#include "mylib/paths.h"
#include "mylib/unique_fd.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace pixmora {

namespace {

// The rates of the output rate list, by index. FfmpegOutputFrameRate reads only indexes
// 1..kLastOutputIndex, so entry 0 is never used as a rate.
constexpr int kListRates[kLastOutputIndex + 1] = {0, 1, 5, 10, 15, 25, 30, 60};

// A name taken between UniqueFileName and the move is retried with the next free one.
constexpr int kMoveAttempts = 5;

} // namespace

// The chosen list rate is used only when the camera delivers at least that many frames; otherwise
// the camera's rounded rate is used, capped at 1000. Index 5 (25) at 29.97 fps gives 25, and at
// 20.4 fps gives 20. A NaN or 0 fps gives 1, the floor.
int FfmpegOutputFrameRate(int outputframerate, double currentFps) {
    // nearbyint rounds halves to even in the default rounding mode.
    const int camera = std::isfinite(currentFps) && currentFps > 0
                           ? static_cast<int>(std::nearbyint(std::min(currentFps, 1000.0)))
                           : 0;
    int rate = camera;
    if (outputframerate >= 1 && outputframerate <= kLastOutputIndex &&
        currentFps >= kListRates[outputframerate]) {
        rate = kListRates[outputframerate];
    }
    return rate < 1 ? 1 : rate;
}

std::string OutputVideoFileName(const std::string& videosFolder, bool motion, bool mp4) {
    const std::string base =
        std::string("output") + (motion ? "_motion" : "") + (mp4 ? ".mp4" : ".mjpeg");
    return UniqueFileName(JoinPath(videosFolder, base), "", 7, true);
}

std::string FormatFrameRate(double rate) {
    char text[32];
    // %.6g writes up to six significant digits without trailing zeros: 30.0 becomes "30" and 29.97
    // stays "29.97".
    std::snprintf(text, sizeof text, "%.6g", rate);
    return text;
}

std::vector<std::string> FfmpegArguments(const FfmpegJob& job) {
    const int bitrate = job.bitrateKbps > 0 ? job.bitrateKbps : kDefaultOutputBitrate;
    // Without an input rate the input is read at the output rate. Progress goes to standard output
    // (pipe:1), and the "file:" prefix makes FFmpeg take each name as a plain path.
    const double inputRate = job.inputRate > 0 ? job.inputRate : job.outputRate;
    return {
        "-hide_banner",
        "-nostdin",
        "-nostats",
        "-loglevel",
        "error",
        "-progress",
        "pipe:1",
        "-f",
        "mjpeg",
        "-framerate",
        FormatFrameRate(inputRate),
        "-i",
        "file:" + job.input,
        "-y",
        "-b:v",
        std::to_string(bitrate) + "k",
        "-c:v",
        "libx264",
        "-r",
        std::to_string(job.outputRate),
        "file:" + job.output,
    };
}

namespace {

// Moves tmpmjpeg to the name nextName() gives, asking again when that name was taken between the
// choice and the move.
template<typename NextName>
MoveResult MoveToFreeName(const std::string& tmpmjpeg, const std::string& folder,
                          NextName&& nextName) {
    MoveResult result;
    result.error = EnsureFolder(folder);
    // The loop ends at the first error it keeps. The error is cleared only while another attempt
    // remains, so after kMoveAttempts taken names the last error is returned.
    for (int attempt = 0; result.error.empty() && attempt < kMoveAttempts; ++attempt) {
        const std::string target = nextName();
        result.error = MoveFileNoReplace(tmpmjpeg, target);
        if (result.error.empty()) {
            result.fileName = target;
            return result;
        }
        // A regular file at the target after a failed move means the name was taken, so another
        // name is tried; any other failure ends the loop.
        if (RegularFileSize(target) < 0) {
            break; // not a name taken meanwhile: a real failure
        }
        if (attempt + 1 < kMoveAttempts) {
            result.error.clear();
        }
    }
    return result;
}

} // namespace

MoveResult MoveRecordingToVideos(const std::string& tmpmjpeg, const std::string& videosFolder,
                                 bool motion) {
    MoveResult result = MoveToFreeName(
        tmpmjpeg, videosFolder, [&] { return OutputVideoFileName(videosFolder, motion, false); });
    if (!result.ok()) {
        Log(LogLevel::Error, LogArea::Media,
            "Recording not moved into the videos folder: " + result.error);
    }
    return result;
}

std::string MotionJpegFileFor(const std::string& fileName) {
    const std::string mp4 = ".mp4";
    const size_t slash = fileName.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Compares the last four characters with ".mp4", ignoring case, and only inside the name after
    // the last slash, so "clip.MP4" gives "clip.mjpeg".
    if (fileName.size() >= nameStart + mp4.size() &&
        std::equal(mp4.rbegin(), mp4.rend(), fileName.rbegin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return fileName.substr(0, fileName.size() - mp4.size()) + ".mjpeg";
    }
    return fileName;
}

std::string FreeFileName(const std::string& fileName) {
    std::error_code ec;
    // symlink_status: a dangling link still occupies the name.
    if (!std::filesystem::exists(std::filesystem::symlink_status(fileName, ec))) {
        return fileName;
    }
    return UniqueFileName(fileName, "", 7, true);
}

MoveResult MoveRecordingToFile(const std::string& tmpmjpeg, const std::string& fileName) {
    MoveResult result =
        MoveToFreeName(tmpmjpeg, FolderOf(fileName), [&] { return FreeFileName(fileName); });
    if (!result.ok()) {
        Log(LogLevel::Error, LogArea::Media,
            "Recording not moved to \"" + fileName + "\": " + result.error);
    }
    return result;
}

int64_t WholeImagesLength(const std::string& fileName) {
    const UniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        return -1;
    }
    // Reads in 1 MiB blocks until end of file or until the scanner reports the data broken, and
    // then returns the length of the whole images seen so far. A failed open or read returns -1.
    MjpegScanner scanner;
    std::vector<uint8_t> buffer(1 << 20);
    int64_t result = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result = -1;
            break;
        }
        if (n == 0 || scanner.broken()) {
            result = static_cast<int64_t>(scanner.wholeImagesLength());
            break;
        }
        scanner.feed(buffer.data(), static_cast<size_t>(n));
    }
    return result;
}

MoveResult RecoverUnreleasedRecording(const std::string& tmpmjpeg,
                                      const std::string& videosFolder) {
    MoveResult result;
    // -1 (missing, not a regular file, or a link) leaves the path alone, and an empty file is
    // removed; neither counts as a moved recording.
    const int64_t size = RegularFileSize(tmpmjpeg);
    if (size <= 0) {
        if (size == 0) {
            RemoveFile(tmpmjpeg);
        }
        return result;
    }
    const int64_t whole = WholeImagesLength(tmpmjpeg);
    if (whole == 0) {
        Log(LogLevel::Warning, LogArea::Media,
            "Unfinished recording \"" + tmpmjpeg + "\" holds no whole picture; removed");
        RemoveFile(tmpmjpeg);
        return result;
    }
    // Cuts off a trailing partial image. When the scan failed (-1), the file is moved without
    // being cut.
    if (whole > 0 && whole < size) {
        if (std::string error = TruncateFile(tmpmjpeg, whole); !error.empty()) {
            Log(LogLevel::Warning, LogArea::Media, error); // ffprobe still reads the whole images
        }
    }
    // Recovered recordings take the plain name, not the motion one.
    result = MoveRecordingToVideos(tmpmjpeg, videosFolder, false);
    if (result.ok()) {
        Log(LogLevel::Info, LogArea::Media,
            "Unfinished recording recovered as \"" + result.fileName + "\"");
    }
    return result;
}

} // namespace pixmora
