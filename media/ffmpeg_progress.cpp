/*
 * Turns FFmpeg's progress output into a converted time and a status text. feed splits the incoming
 * bytes into lines, keeping an unfinished line in m_line across calls, and hands each complete
 * line to takeLine. A time read from an out_time line waits as pending until the block's
 * "progress" line, which moves it into outTimeUs. Clock formats microseconds for ProgressText.
 */
#include "media/ffmpeg_progress.h"

#include <charconv>
#include <cstdio>

namespace pixmora {

namespace {

// Accepts only text that is wholly an integer, and clamps a negative value to 0: "-5" gives 0,
// while "12ab" fails.
bool ParseMicroseconds(std::string_view text, int64_t& value) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return false; // "N/A" and anything else that is no number
    }
    value = v < 0 ? 0 : v;
    return true;
}

// Drops the fraction of a second: 3,723,000,000 us is 3723 s, shown as "1:02:03", and 65 s is
// shown as "01:05".
std::string Clock(int64_t us) {
    const int64_t seconds = (us < 0 ? 0 : us) / 1'000'000;
    char text[48];
    if (seconds >= 3600) {
        std::snprintf(
            text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

} // namespace

bool FfmpegProgressParser::feed(std::string_view bytes) {
    bool updated = false;
    for (const char c : bytes) {
        if (c == '\n') {
            if (!m_overlong) {
                updated |= takeLine(m_line);
            }
            m_line.clear();
            m_overlong = false;
        } else if (m_line.size() < kMaxLine) {
            m_line.push_back(c);
        } else {
            m_overlong = true;
        }
    }
    return updated;
}

bool FfmpegProgressParser::takeLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    int64_t us = 0;
    // out_time_ms holds microseconds too (a long-standing FFmpeg misnomer); out_time_us is newer.
    if ((key == "out_time_us" || key == "out_time_ms") && ParseMicroseconds(value, us)) {
        m_pendingUs = us;
    } else if (key == "progress") {
        // A block without a readable time keeps the previous outTimeUs. Resetting the pending time
        // stops it from carrying over into the next block.
        if (m_pendingUs >= 0) {
            m_outTimeUs = m_pendingUs;
        }
        m_pendingUs = -1;
        m_ended = m_ended || value == "end";
        return true;
    }
    return false;
}

std::string ProgressText(int64_t convertedUs, int64_t totalUs) {
    if (totalUs > 0 && convertedUs > totalUs) {
        convertedUs = totalUs;
    }
    return Clock(convertedUs) + " of " + Clock(totalUs);
}

} // namespace pixmora
