#pragma once
// Which of a camera's formats the program offers and which it opens first, over the entries of
// TVideoImage::GetListOfSupportedVideoSizes ("640*480  (YUY2)"). The window's resolution list
// and the commands without a window choose the same way. Plain C++.

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace pixmora {

// Widths tried in this order for the size a camera opens at.
inline constexpr std::array<const char*, 7> kPreferredWidths = {"3840", "2560", "1920", "1280",
                                                                "960",  "800",  "640"};

// The formats offered to the user: YUY2 and MJPG.
bool IsOfferedSizeEntry(const std::string& entry);

// The fastest frame rate the entry at that position offers; 0 when unknown.
using EntryRate = std::function<double(int entry)>;

// The last offered entry whose text contains width (the largest size of that width, as the
// list is sorted by width, then height); -1 when there is none. Where several offered entries
// have that size, the one with the highest rate (a camera may list MJPG at 30 frames a second
// before YUY2 at 5); at equal rates the last. Without `rate` the last entry of the size.
int PreferredSizeEntryOfWidth(const std::vector<std::string>& entries, const std::string& width,
                              const EntryRate& rate = {});

// The entry a camera opens at: PreferredSizeEntryOfWidth for the first of kPreferredWidths that
// has one; -1 when none has.
int PreferredSizeEntry(const std::vector<std::string>& entries, const EntryRate& rate = {});

} // namespace pixmora
