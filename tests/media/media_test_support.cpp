/*
 * Test helpers for the media tests: a temporary folder that is removed with its contents, a runner
 * that spawns a program and collects its output, and ffprobe and ffmpeg wrappers that read a
 * file's picture size, duration, frame count or first decoded picture. Every wrapper goes through
 * RunCommand and treats a non-zero exit or unusable output as failure, returning an empty result
 * or -1. Compare measures per-byte differences between a Bitmap24 and a packed BGR buffer.
 */
#include "media_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp, so the child inherits the test process's environment.
extern char** environ;

namespace pixmora::test {

namespace fs = std::filesystem;

// Mkdtemp replaces the six X's in the buffer it is given and creates the folder with mode 0700;
// pattern.data() supplies that writable buffer.
TempDir::TempDir(const std::string& tag) {
    std::string pattern = (fs::temp_directory_path() / ("pixmora_" + tag + "_XXXXXX")).string();
    path = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner rights are added to the folder itself before removal, and the error_code overloads
    // keep the destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

// Returns entry names only, sorted, because directory iteration order is unspecified.
std::vector<std::string> TempDir::names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(path)) {
        result.push_back(entry.path().filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Runs argv[0], found on PATH, with stdin from /dev/null and stdout and stderr each sent into its
// own pipe. It reads both pipes until both close, then waits for the child. ExitCode is the exit
// status, or -1 if the child ended by a signal; if a pipe or the spawn fails, the result is
// returned unfilled.
CommandResult RunCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the child; only the dup2 copies on 1 and 2, which drop
    // the flag, remain open there.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned == 0) {
        // Both pipes are read in the same loop, so a child that fills one pipe while the parent is
        // waiting on the other cannot stall.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&result.out, &result.err};
        int open = 2;
        char buffer[65536];
        while (open > 0) {
            if (::poll(fds, 2, -1) < 0) {
                break;
            }
            for (int i = 0; i < 2; ++i) {
                // POLLHUP is included so the end of a pipe is seen. The read then returns 0, and
                // setting that pipe's fd to -1 makes poll ignore it from then on.
                if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                    if (n > 0) {
                        sinks[i]->append(buffer, static_cast<size_t>(n));
                    } else {
                        fds[i].fd = -1;
                        --open;
                    }
                }
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return result;
}

std::string ProbeSize(const std::string& fileName) {
    const CommandResult r =
        RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=width,height", "-of", "csv=s=x:p=0", fileName});
    std::string size = r.out;
    // Trailing newlines, carriage returns and x separators are trimmed, so "640x480x\n" becomes
    // "640x480".
    while (!size.empty() && (size.back() == '\n' || size.back() == '\r' || size.back() == 'x')) {
        size.pop_back();
    }
    return r.exitCode == 0 ? size : std::string();
}

DecodedPicture DecodeWithFfmpeg(const std::string& fileName) {
    DecodedPicture picture;
    const std::string size = ProbeSize(fileName);
    // Without a size of the form WxH, no picture is decoded.
    if (std::sscanf(size.c_str(), "%dx%d", &picture.width, &picture.height) != 2) {
        return {};
    }
    const CommandResult r =
        RunCommand({"ffmpeg", "-v", "error", "-nostdin", "-i", fileName, "-frames:v", "1", "-f",
                    "rawvideo", "-pix_fmt", "bgr24", "-"});
    // The raw BGR output must be exactly width*height*3 bytes, for example 3600 bytes for 40x30.
    if (r.exitCode != 0 ||
        r.out.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
        return {};
    }
    picture.bgr.assign(r.out.begin(), r.out.end());
    return picture;
}

PictureDiff Compare(const Bitmap24& bmp, const std::vector<uint8_t>& bgr) {
    PictureDiff diff;
    // A size mismatch is reported as a maxDiff of 256, one above any possible byte difference.
    if (bgr.size() != static_cast<size_t>(bmp.width()) * bmp.height() * 3) {
        diff.maxDiff = 256;
        return diff;
    }
    double sum = 0;
    size_t i = 0;
    for (int y = 0; y < bmp.height(); ++y) {
        // The bitmap is read row by row through row(y), while the BGR buffer is walked as one
        // packed run.
        const uint8_t* row = bmp.row(y);
        for (int x = 0; x < bmp.width() * 3; ++x, ++i) {
            const int d = std::abs(int(row[x]) - int(bgr[i]));
            diff.maxDiff = std::max(diff.maxDiff, d);
            sum += d;
        }
    }
    // MeanDiff is the average over every byte; bgr is empty only when the bitmap has no pixels.
    diff.meanDiff = bgr.empty() ? 0 : sum / static_cast<double>(bgr.size());
    return diff;
}

double ProbeDuration(const std::string& fileName) {
    const CommandResult r =
        RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "format=duration", "-of", "default=nw=1:nk=1", fileName});
    // -1 marks a failed probe, and atof reads the leading number and ignores the trailing newline.
    return r.exitCode == 0 && !r.out.empty() ? std::atof(r.out.c_str()) : -1;
}

int ProbeFrameCount(const std::string& fileName) {
    const CommandResult r = RunCommand(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=nb_read_frames", "-of", "default=nw=1:nk=1", fileName});
    // Returns -1 on failure; otherwise the count comes from -count_frames, which decodes the whole
    // stream.
    return r.exitCode == 0 && !r.out.empty() ? std::atoi(r.out.c_str()) : -1;
}

} // namespace pixmora::test
