#pragma once
// Waiting for another thread in tests without timing anything: poll a condition until it holds,
// with a timeout generous enough for a loaded machine and a sanitizer build. A test that passes
// returns as soon as the condition holds, so the timeout costs nothing.
//
//   ASSERT_TRUE(test::PollUntil([&] { return frames >= 5; }, [&] { ui.run(image); }));
//
// It runs no event loop; tests of Qt code wait with tests/support/qt_wait.h, which does.

#include <chrono>
#include <functional>
#include <thread>

namespace pixmora::test {

inline constexpr std::chrono::milliseconds kGenerousTimeout{30000};

// True once `condition` holds; false when `timeout` passed first. `between` runs before each
// check (for example the test's stand-in for the UI thread's event loop).
inline bool PollUntil(const std::function<bool()>& condition,
                      const std::function<void()>& between = {},
                      std::chrono::milliseconds timeout = kGenerousTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (between) {
            between();
        }
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace pixmora::test
