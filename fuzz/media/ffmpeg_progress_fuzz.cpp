// FfmpegProgressParser over any output of the child process, in pieces whose sizes come from the
// input, and the status text of what it found.
#include "media/ffmpeg_progress.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t piece = 1 + data[0] % 97;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    pixmora::FfmpegProgressParser parser;
    for (size_t at = 0; at < text.size(); at += piece) {
        parser.feed(text.substr(at, piece));
    }
    if (parser.outTimeUs() < 0) {
        std::abort();
    }
    const std::string shown = pixmora::ProgressText(parser.outTimeUs(), parser.outTimeUs() / 2);
    if (shown.find(" of ") == std::string::npos) {
        std::abort();
    }
    return 0;
}
