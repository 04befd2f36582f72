#include "capture/camera_choice.h"

namespace pixmora {

bool IsOfferedSizeEntry(const std::string& entry) {
    return entry.find("(YUY2)") != std::string::npos || entry.find("(MJPG)") != std::string::npos;
}

int PreferredSizeEntryOfWidth(const std::vector<std::string>& entries, const std::string& width) {
    int chosen = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].find(width) != std::string::npos && IsOfferedSizeEntry(entries[i])) {
            chosen = static_cast<int>(i); // the last match wins: the largest size of that width
        }
    }
    return chosen;
}

int PreferredSizeEntry(const std::vector<std::string>& entries) {
    for (const char* width : kPreferredWidths) {
        const int chosen = PreferredSizeEntryOfWidth(entries, width);
        if (chosen >= 0) {
            return chosen;
        }
    }
    return -1;
}

} // namespace pixmora
