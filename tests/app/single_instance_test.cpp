// Two real processes: the single-instance rule between the test (or a first pixmora) and a second
// pixmora started from the built executable.
#include "app/form1.h"
#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace pixmora;

namespace {

// How long to wait for another process or the window system before failing: far more than a
// loaded machine needs, and a passing test never waits it out.
constexpr int kGenerousMs = 30000;

struct Sandbox {
    QTemporaryDir dir;
    Sandbox() {
        QDir().mkpath(dir.filePath("run"));
        QFile::setPermissions(dir.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.filePath("run").toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    }
    ~Sandbox() {
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_CONFIG_HOME");
    }
    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("PIXMORA_CAPTURE", "synthetic");
        return e;
    }
    void startPixmora(QProcess& p) const {
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(PIXMORA_EXECUTABLE, QStringList());
        ASSERT_TRUE(p.waitForStarted(kGenerousMs));
    }
};

} // namespace

TEST(SingleInstance, SecondProcessBringsTheFirstWindowBackAndExitsWithZero) {
    Sandbox box;
    SingleInstance first;
    ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
    TForm1 form;
    QObject::connect(&first, &SingleInstance::activationRequested, &form,
                     &TForm1::activateFromOtherInstance);
    form.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(form.windowState() & Qt::WindowMinimized); },
                                kGenerousMs));

    QProcess second;
    box.startPixmora(second);
    // The second process blocks on its message while we handle events; wait for both.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, kGenerousMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !(form.windowState() & Qt::WindowMinimized); }, kGenerousMs));
    EXPECT_TRUE(form.isVisible());
    form.close();
    EXPECT_FALSE(QFile::exists(box.dir.filePath("config/TarnwickSoftware/lumivex/lumivex.ini.x")));
}

TEST(SingleInstance, TwoRealProgramsAndACrashedFirst) {
    Sandbox box;
    QProcess first;
    box.startPixmora(first);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QFile::exists(SingleInstance::serverName()); }, kGenerousMs));

    QProcess second;
    box.startPixmora(second);
    ASSERT_TRUE(second.waitForFinished(kGenerousMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // The second start touched no settings: the only settings writer is the first, at its end.
    EXPECT_FALSE(QFile::exists(box.dir.filePath("config/TarnwickSoftware/lumivex/lumivex.ini")));

    // A first instance that died without cleaning up does not block the next start.
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    first.waitForFinished(kGenerousMs);
    QProcess third;
    box.startPixmora(third);
    EXPECT_FALSE(third.waitForFinished(2000)) << "the next start after a crash did not stay up";
    third.terminate();
    third.waitForFinished(5000);
}
