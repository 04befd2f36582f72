#include "mylib/qt/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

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

TEST(RunAndWait, RunsWithArgumentsAndNoShell) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A shell would split this argument and run the second command.
    const QString tricky = QStringLiteral("a; touch pwned");
    const RunResult result = RunAndWait(QStringLiteral("touch"), {tricky}, false, dir.path());
    EXPECT_TRUE(result.succeeded()) << result.errorText.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(tricky)));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

TEST(RunAndWait, TellsHowTheProgramEndedAndLogsEveryFailure) {
    struct Case {
        const char* what;
        QString program;
        QStringList arguments;
        bool started;
        bool crashed;
        int exitCode;       // -1: none
        const char* logged; // nullptr: nothing is logged
    } cases[] = {
        {"exits with 0", "true", {}, true, false, 0, nullptr},
        {"exits with 1", "false", {}, true, false, 1, "exited with code 1"},
        {"exits with 3", "sh", {"-c", "exit 3"}, true, false, 3, "exited with code 3"},
        {"killed by a signal", "sh", {"-c", "kill -KILL $$"}, true, true, -1, "crashed"},
        {"cannot start", "/nonexistent/ffmpeg", {}, false, false, -1, "Cannot start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        const RunResult result =
            RunAndWait(c.program, c.arguments, false, QString(), LogArea::Media);
        EXPECT_EQ(result.started, c.started);
        EXPECT_EQ(result.crashed, c.crashed);
        if (c.exitCode >= 0) {
            EXPECT_EQ(result.exitCode, c.exitCode);
        }
        EXPECT_EQ(result.succeeded(), c.logged == nullptr);
        EXPECT_EQ(result.errorText.isEmpty(), c.logged == nullptr);
        const auto lines = log.Lines();
        if (c.logged == nullptr) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, LogLevel::Error);
        EXPECT_EQ(lines[0].area, LogArea::Media);
        EXPECT_NE(lines[0].message.find(c.logged), std::string::npos) << lines[0].message;
        EXPECT_NE(lines[0].message.find(c.program.toStdString()), std::string::npos);
        EXPECT_EQ(lines[0].message, result.errorText.toStdString());
    }
}

TEST(RunAndWait, HandlesEventsWhileTheProgramRuns) {
    // The child waits for a file that only an event of ours creates: it ends with 0 only when
    // events are handled during the wait (and gives up with 124 after a generous time).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString go = dir.filePath(QStringLiteral("go"));
    QTimer::singleShot(0, [&] {
        QFile file(go);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    });
    const RunResult result = RunAndWait(
        QStringLiteral("timeout"),
        {QStringLiteral("30"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("while [ ! -e \"$1\" ]; do sleep 0.01; done"), QStringLiteral("sh"), go},
        false, QString());
    EXPECT_TRUE(result.succeeded()) << result.errorText.toStdString();
}

TEST(Folders, ComeFromTheStandardLocations) {
    SetProgramFolder();
    EXPECT_TRUE(programfolder.endsWith(u'/'));
    EXPECT_EQ(programfolder, QCoreApplication::applicationDirPath() + u'/');
    const QString temp = GetTempFolder();
    EXPECT_TRUE(temp.isEmpty() || temp.endsWith(u'/'));
    EXPECT_FALSE(GetAppDataFolder().endsWith(u'/'));
}
