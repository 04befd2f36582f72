#pragma once
// Waiting for a condition while Qt handles events, for GoogleTest tests (QtTest's QTRY_ macros
// report to QtTest, not to GoogleTest, so their failures would go unnoticed here).
//
//   ASSERT_TRUE(WaitUntil([&] { return window.isVisible(); }));

#include <QDeadlineTimer>
#include <QTest>

namespace pixmora::test {

template<typename Predicate>
bool WaitUntil(Predicate done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

} // namespace pixmora::test
