#include "media/qt/ffmpeg_runner.h"

#include "media/ffmpeg_progress.h"
#include "mylib/qt/log_qt.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

namespace pixmora {

namespace {

// The last non-empty line FFmpeg wrote to standard error: its reason for failing.
QString LastLine(const QByteArray& text) {
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last().trimmed());
}

} // namespace

FfmpegRunResult RunFfmpeg(const QString& program, const QStringList& arguments, int64_t totalUs,
                          const std::function<void(const QString&)>& progress) {
    FfmpegRunResult result;
    const QFileInfo info(program);
    if (!info.exists() || !info.isFile() || !info.isExecutable()) {
        result.outcome = FfmpegRunResult::Outcome::NotExecutable;
        result.error =
            info.exists()
                ? QStringLiteral("FFmpeg \"%1\" is not an executable program").arg(program)
                : QStringLiteral("FFmpeg \"%1\" was not found").arg(program);
        qCWarning(lcMedia).noquote() << "RunFfmpeg():" << result.error;
        return result;
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    FfmpegProgressParser parser;
    QByteArray errors;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        if (parser.feed(process.readAllStandardOutput().toStdString()) && progress) {
            progress(QString::fromStdString(ProgressText(parser.outTimeUs(), totalUs)));
        }
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
        errors += process.readAllStandardError();
        if (errors.size() > 16384) {
            errors = errors.right(8192); // the reason is at the end
        }
    });
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            loop.quit();
        }
    });
    if (progress) {
        progress(QString::fromStdString(ProgressText(0, totalUs)));
    }
    process.start();
    // The user-interface thread keeps handling events (frames, timers, clicks) until FFmpeg ends.
    if (process.state() != QProcess::NotRunning) {
        loop.exec();
    }
    process.waitForFinished(-1); // returns at once: the process has ended
    errors += process.readAllStandardError();

    if (process.error() == QProcess::FailedToStart) {
        result.outcome = FfmpegRunResult::Outcome::FailedToStart;
        result.error = QStringLiteral("FFmpeg could not be started: %1").arg(process.errorString());
    } else if (process.exitStatus() != QProcess::NormalExit) {
        result.outcome = FfmpegRunResult::Outcome::Crashed;
        result.error = QStringLiteral("FFmpeg crashed");
    } else if (process.exitCode() != 0) {
        result.outcome = FfmpegRunResult::Outcome::ExitCode;
        result.exitCode = process.exitCode();
        const QString reason = LastLine(errors);
        result.error = QStringLiteral("FFmpeg exited with code %1").arg(process.exitCode()) +
                       (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    } else {
        result.outcome = FfmpegRunResult::Outcome::Ok;
        result.exitCode = 0;
        return result;
    }
    qCWarning(lcMedia).noquote() << "RunFfmpeg():" << result.error;
    return result;
}

} // namespace pixmora
