#include "mylib/qt/system.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pixmora;

TEST(Delay, HandlesEventsWhileWaitingAndAtLeastOnceForZero) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    Delay(0);
    EXPECT_TRUE(ran);

    // A timer due during the wait runs before the wait ends, however late the machine wakes us:
    // both are due then, and timers fire in the order they fall due.
    bool duringWait = false;
    QTimer::singleShot(20, Qt::PreciseTimer, [&] { duringWait = true; });
    QElapsedTimer clock;
    clock.start();
    Delay(120);
    EXPECT_GE(clock.elapsed(), 120);
    EXPECT_TRUE(duringWait) << "timers did not run during the wait";
}

TEST(Folders, ComeFromTheStandardLocations) {
    SetProgramFolder();
    EXPECT_TRUE(programfolder.endsWith(u'/'));
    EXPECT_EQ(programfolder, QCoreApplication::applicationDirPath() + u'/');
    const QString temp = GetTempFolder();
    EXPECT_TRUE(temp.isEmpty() || temp.endsWith(u'/'));
    EXPECT_FALSE(GetAppDataFolder().endsWith(u'/'));
}
