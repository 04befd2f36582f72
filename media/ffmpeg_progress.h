#pragma once
// FFmpeg's "-progress" output (lines "key=value", each block closed by "progress=continue" or
// "progress=end") turned into the time converted so far, and the status text "time converted of
// the total". Plain C++; parses an outside program's output, so lines of any length or content
// are taken without harm (overlong lines are skipped). One thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

namespace pixmora {

class FfmpegProgressParser {
public:
    // Feeds the next bytes of FFmpeg's standard output. Returns true when a progress block ended,
    // that is when outTimeUs() has a new value to show.
    bool feed(std::string_view bytes);
    // The output time converted so far, in microseconds (0 until FFmpeg said).
    int64_t outTimeUs() const { return m_outTimeUs; }
    // FFmpeg reported "progress=end".
    bool ended() const { return m_ended; }

private:
    static constexpr size_t kMaxLine = 256;
    bool takeLine(std::string_view line);

    std::string m_line;
    bool m_overlong = false;
    int64_t m_outTimeUs = 0;
    int64_t m_pendingUs = -1;
    bool m_ended = false;
};

// "00:03 of 00:10"; with hours "1:02:03 of 1:10:00". Negative times count as 0; the converted time
// is shown no larger than the total when the total is known (above 0).
std::string ProgressText(int64_t convertedUs, int64_t totalUs);

} // namespace pixmora
