#include "mylib/qt/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pixmora;

TEST(Delay, HandlesEventsWhileWaitingAndAtLeastOnceForZero) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    Delay(0);
    EXPECT_TRUE(ran);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    Delay(120);
    EXPECT_GE(clock.elapsed(), 120);
    EXPECT_GT(ticks, 2) << "timers did not run during the wait";
}

TEST(RunAndWait, RunsWithArgumentsAndNoShell) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A shell would split this argument and run the second command.
    const QString tricky = QStringLiteral("a; touch pwned");
    EXPECT_EQ(RunAndWait(QStringLiteral("touch"), {tricky}, false, dir.path()), QString());
    EXPECT_TRUE(QFile::exists(dir.filePath(tricky)));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

TEST(RunAndWait, ReportsAFailedStartAndKeepsEventsFlowing) {
    const QString error = RunAndWait(QStringLiteral("/nonexistent/ffmpeg"), {}, false, QString());
    EXPECT_FALSE(error.isEmpty());

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    EXPECT_EQ(RunAndWait(QStringLiteral("sleep"), {QStringLiteral("0.3")}, false, QString()),
              QString());
    EXPECT_GT(ticks, 2) << "events were not handled while waiting";
    // A failing exit code is not an error of the start.
    EXPECT_EQ(RunAndWait(QStringLiteral("false"), {}, false, QString()), QString());
}

TEST(Folders, ComeFromTheStandardLocations) {
    SetProgramFolder();
    EXPECT_TRUE(programfolder.endsWith(u'/'));
    EXPECT_EQ(programfolder, QCoreApplication::applicationDirPath() + u'/');
    const QString temp = GetTempFolder();
    EXPECT_TRUE(temp.isEmpty() || temp.endsWith(u'/'));
    EXPECT_FALSE(GetAppDataFolder().endsWith(u'/'));
}
