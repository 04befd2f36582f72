/*
 * Picks a camera's opening entry from its size list. A width is matched by substring among the
 * YUY2 and MJPG entries, and the last match gives the size. The optional rate callback then
 * chooses among the entries of that size.
 */
#include "capture/camera_choice.h"

namespace pixmora {

bool IsOfferedSizeEntry(const std::string& entry) {
    return entry.find("(YUY2)") != std::string::npos || entry.find("(MJPG)") != std::string::npos;
}

namespace {

// The entry's size: its text before the first blank ("640*480").
std::string sizeOf(const std::string& entry) {
    // An entry without a blank gives its whole text.
    return entry.substr(0, entry.find(' '));
}

} // namespace

int PreferredSizeEntryOfWidth(const std::vector<std::string>& entries, const std::string& width,
                              const EntryRate& rate) {
    const auto matches = [&](size_t i) {
        return entries[i].find(width) != std::string::npos && IsOfferedSizeEntry(entries[i]);
    };
    int chosen = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (matches(i)) {
            chosen = static_cast<int>(i); // the last match wins: the largest size of that width
        }
    }
    if (chosen < 0 || !rate) {
        return chosen;
    }
    const std::string size = sizeOf(entries[static_cast<size_t>(chosen)]);
    double best = rate(chosen);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<int>(i) != chosen && matches(i) && sizeOf(entries[i]) == size) {
            const double r = rate(static_cast<int>(i));
            // Example: MJPG 1920*1080 at index 5 with rate 30 and YUY2 1920*1080 at index 6 with
            // rate 5. The first pass picks 6, and this pass moves to 5 because 30 > 5.
            if (r > best || (r == best && static_cast<int>(i) > chosen)) {
                best = r;
                chosen = static_cast<int>(i);
            }
        }
    }
    return chosen;
}

int PreferredSizeEntry(const std::vector<std::string>& entries, const EntryRate& rate) {
    for (const char* width : kPreferredWidths) {
        const int chosen = PreferredSizeEntryOfWidth(entries, width, rate);
        if (chosen >= 0) {
            return chosen;
        }
    }
    return -1;
}

} // namespace pixmora
