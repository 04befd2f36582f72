// Input: a first line with a PIXMORA_SYNTHETIC_FORMAT text ("YUY2:16x8", "MJPG"), then the bytes
// of a replay file. Every frame found must lie inside the file's bytes.
#include "capture/backends/synthetic/replay_file.h"
#include "capture/convert/pixel_convert.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace pixmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t lineLimit = size < 64 ? size : 64;
    const auto* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', lineLimit));
    std::string text = newline ? std::string(data, newline) : std::string("MJPG");
    const uint8_t* body = newline ? newline + 1 : data;
    const size_t bodySize = size - static_cast<size_t>(body - data);

    ReplayFormat format;
    std::string error;
    if (!parseReplayFormat(text, format, error)) {
        if (error.empty()) {
            std::abort();
        }
        format = ReplayFormat{kFourCCMJPG, 0, 0};
    }
    ReplayClip clip;
    if (makeReplayClip(std::vector<uint8_t>(body, body + bodySize), format, clip, error)) {
        for (const auto& [offset, length] : clip.frames) {
            if (length == 0 || offset > clip.bytes.size() || length > clip.bytes.size() - offset) {
                std::abort();
            }
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
