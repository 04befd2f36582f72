/*
 * Checks the log sink. A LogCapture receives Log lines from any thread while it lives, and a
 * nested capture takes over from the outer one. When the inner capture is destroyed, the outer one
 * receives lines again. Also checks the names given to areas and levels.
 */
#include "mylib/log.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.h"

namespace pixmora {
namespace {

TEST(LogTest, CaptureSeesLinesFromAnyThreadAndRestoresThePreviousSink) {
    test::LogCapture outer;
    {
        test::LogCapture inner;
        // The thread is joined before counting, so its line has been delivered by then.
        std::thread t([] { Log(LogLevel::Warning, LogArea::Capture, "stream stalled"); });
        t.join();
        Log(LogLevel::Error, LogArea::Settings, "cannot write");
        EXPECT_EQ(inner.Count(LogLevel::Warning, LogArea::Capture), 1);
        EXPECT_TRUE(inner.Contains(LogLevel::Error, "cannot write"));
        EXPECT_FALSE(inner.Contains(LogLevel::Warning, "cannot write"));
    }
    Log(LogLevel::Info, LogArea::Media, "after");
    // The outer capture holds only the line logged after the inner one ended.
    ASSERT_EQ(outer.Lines().size(), 1u);
    EXPECT_EQ(outer.Lines()[0].message, "after");
}

TEST(LogTest, AreaNamesAreTheCategorySuffixes) {
    EXPECT_EQ(LogAreaName(LogArea::Capture), "capture");
    EXPECT_EQ(LogAreaName(LogArea::Settings), "settings");
    EXPECT_EQ(LogLevelName(LogLevel::Warning), "warning");
}

} // namespace
} // namespace pixmora
