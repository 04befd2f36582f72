#include "media/qt/ffmpeg_runner.h"

#include "media/ffmpeg_progress.h"
#include "mylib/qt/log_qt.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace pixmora {

QString FindFfmpegOnPath() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString FfmpegLocationAtStart(bool keyPresent, const QString& stored) {
    return keyPresent ? stored : FindFfmpegOnPath();
}

namespace {

// The last non-empty line FFmpeg wrote to standard error: its reason for failing.
QString LastLine(const QByteArray& text) {
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

#if defined(__linux__)
// ioprio_set's values (linux/ioprio.h): a process, the best-effort class at its lowest level.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioBestEffortLowest = (2 << 13) | 7;

// In the child between fork and exec, so only async-signal-safe calls; a refusal leaves FFmpeg
// at the program's own priority, which is no reason to fail the conversion.
void LowerChildPriority() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) {
        (void)setpriority(PRIO_PROCESS, 0, nice + FfmpegRunner::kNiceIncrement);
    }
    (void)syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioBestEffortLowest);
}
#endif

} // namespace

FfmpegRunner::FfmpegRunner(QObject* parent)
    : QObject(parent) {
    m_process.setStandardInputFile(QProcess::nullDevice());
#if defined(__linux__)
    // FFmpeg converts below the live picture: lower CPU and I/O priority, so that the picture
    // and a new recording stay smooth while a finished one is converted.
    m_process.setChildProcessModifier(&LowerChildPriority);
#endif
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &FfmpegRunner::readProgress);
    connect(&m_process, &QProcess::readyReadStandardError, this, &FfmpegRunner::readErrors);
    connect(&m_process, &QProcess::finished, this, &FfmpegRunner::processEnded);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            processEnded(); // no finished() comes for a program that never ran
        }
    });
}

FfmpegRunner::~FfmpegRunner() {
    cancel();
}

void FfmpegRunner::cancel() {
    m_pending = false;
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000); // a killed process ends at once
    }
}

void FfmpegRunner::start(const QString& program, const QStringList& arguments, int64_t totalUs) {
    m_pending = true;
    m_errors.clear();
    m_totalUs = totalUs;
    m_parser = FfmpegProgressParser();
    const QFileInfo info(program);
    if (!info.exists() || !info.isFile() || !info.isExecutable()) {
        FfmpegRunResult result;
        result.outcome = FfmpegRunResult::Outcome::NotExecutable;
        result.error =
            info.exists()
                ? QStringLiteral("FFmpeg \"%1\" is not an executable program").arg(program)
                : QStringLiteral("FFmpeg \"%1\" was not found").arg(program);
        QMetaObject::invokeMethod(
            this, [this, result] { report(result); }, Qt::QueuedConnection);
        return;
    }
    emit progress(QString::fromStdString(ProgressText(0, totalUs)));
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.start();
}

void FfmpegRunner::readProgress() {
    if (m_parser.feed(m_process.readAllStandardOutput().toStdString())) {
        emit progress(QString::fromStdString(ProgressText(m_parser.outTimeUs(), m_totalUs)));
    }
}

void FfmpegRunner::readErrors() {
    m_errors += m_process.readAllStandardError();
    if (m_errors.size() > 16384) {
        m_errors = m_errors.right(8192); // the reason is at the end
    }
}

void FfmpegRunner::processEnded() {
    if (!m_pending) {
        return;
    }
    readProgress();
    readErrors();
    FfmpegRunResult result;
    if (m_process.error() == QProcess::FailedToStart) {
        result.outcome = FfmpegRunResult::Outcome::FailedToStart;
        result.error =
            QStringLiteral("FFmpeg could not be started: %1").arg(m_process.errorString());
    } else if (m_process.exitStatus() != QProcess::NormalExit) {
        result.outcome = FfmpegRunResult::Outcome::Crashed;
        result.error = QStringLiteral("FFmpeg crashed");
    } else if (m_process.exitCode() != 0) {
        result.outcome = FfmpegRunResult::Outcome::ExitCode;
        result.exitCode = m_process.exitCode();
        const QString reason = LastLine(m_errors);
        result.error = QStringLiteral("FFmpeg exited with code %1").arg(m_process.exitCode()) +
                       (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    } else {
        result.outcome = FfmpegRunResult::Outcome::Ok;
        result.exitCode = 0;
    }
    report(result);
}

void FfmpegRunner::report(FfmpegRunResult result) {
    if (!m_pending) {
        return;
    }
    m_pending = false;
    if (!result.ok()) {
        qCWarning(lcMedia).noquote() << "RunFfmpeg():" << result.error;
    }
    emit finished(result);
}

} // namespace pixmora
