// The size a camera opens at, chosen the same way by the window and the commands.
#include "capture/camera_choice.h"

#include <gtest/gtest.h>

namespace pixmora {
namespace {

// For each list, the widest preferred width present wins, formats that are not offered are
// ignored, and the last entry of that width is returned. In the third case 1920*1080 MJPG at index
// 2 beats 1280, and the I420 entry at index 3 is skipped.
TEST(CameraChoiceTest, PreferredSizeIsTheLargestOfTheFirstListedWidth) {
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        int expected;
    } cases[] = {
        {"no entries", {}, -1},
        {"only formats that are not offered", {"1920*1080  (I420)", "640*480  (NV12)"}, -1},
        {"1920 before 1280; I420 is not offered",
         {"640*480  (YUY2)", "1280*720  (MJPG)", "1920*1080  (MJPG)", "1920*1080  (I420)"},
         2},
        {"the last of one width wins",
         {"1280*720  (YUY2)", "1280*960  (YUY2)", "1280*1024  (MJPG)"},
         2},
        {"an odd width falls back to 640", {"352*288  (YUY2)", "640*480  (YUY2)"}, 1},
        {"no preferred width", {"160*120  (YUY2)", "352*288  (MJPG)"}, -1},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PreferredSizeEntry(c.entries), c.expected);
    }
}

} // namespace
} // namespace pixmora
