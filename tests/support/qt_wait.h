#pragma once
// Waiting for a condition while Qt handles events, for GoogleTest tests (QtTest's QTRY_ macros
// report to QtTest, not to GoogleTest, so their failures would go unnoticed here).
// WaitFor(ms) handles events for a while in the same way.
//
//   ASSERT_TRUE(WaitUntil([&] { return window.isVisible(); }));

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace pixmora::test {

// The default timeout is generous for a loaded machine and a sanitizer build; a test that
// passes returns as soon as `done` holds, so it costs nothing.
template<typename Predicate>
bool WaitUntil(Predicate done, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // A real event loop that blocks between events, so that code waiting for the loop to be
        // idle (the frame source's idle gate) sees it idle, as in the running program.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline void WaitFor(int ms) {
    QDeadlineTimer deadline(ms);
    WaitUntil([&] { return deadline.hasExpired(); }, ms + 1000);
}

} // namespace pixmora::test
