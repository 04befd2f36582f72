#include "mylib/qt/system.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace pixmora {

QString programfolder;

void SetProgramFolder() {
    programfolder = QCoreApplication::applicationDirPath() + u'/';
}

QString GetTempFolder() {
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return temp.isEmpty() || temp.endsWith(u'/') ? temp : temp + u'/';
}

QString GetAppDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString GetPicturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString GetVideosFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

void Delay(int ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ms <= 0) {
        return;
    }
    // A nested loop sleeps in the event dispatcher until an event or the timer arrives, instead of
    // polling; the monotonic timer cannot wrap.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

RunResult RunAndWait(const QString& program, const QStringList& arguments, bool asAdministrator,
                     const QString& workingFolder, LogArea area) {
    (void)asAdministrator; // no elevation here; the program runs as the user
    RunResult result;
    const auto fail = [&](const QString& text) {
        result.errorText = text;
        Log(LogLevel::Error, area, text.toStdString());
        return result;
    };
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty()) {
        process.setWorkingDirectory(workingFolder);
    }
    // The child's output goes to our terminal: an unread pipe would fill and stall it.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        return fail(QStringLiteral("Cannot start \"%1\": %2").arg(program, process.errorString()));
    }
    result.started = true;
    process.closeWriteChannel(); // nothing to read: a child waiting for keys must not hang us
    while (process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        process.waitForFinished(50);
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
        return fail(QStringLiteral("\"%1\" crashed: %2").arg(program, process.errorString()));
    }
    result.exitCode = process.exitCode();
    if (result.exitCode != 0) {
        return fail(QStringLiteral("\"%1\" exited with code %2").arg(program).arg(result.exitCode));
    }
    return result;
}

} // namespace pixmora
