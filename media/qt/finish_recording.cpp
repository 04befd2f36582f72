#include "media/qt/finish_recording.h"

#include "media/file_ops.h"
#include "media/finishing.h"
#include "media/qt/ffmpeg_runner.h"
#include "mylib/qt/log_qt.h"

#include <QStandardPaths>

#include <cmath>
#include <unistd.h>

namespace pixmora {

namespace {

const QString kCouldNotMove = QStringLiteral("Could not move file into videos folder");

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The message of a recording's troubles, added to what finishing has to say.
void AddProblem(FinishOutcome& outcome, const QString& message, const QString& detail) {
    if (outcome.message.isEmpty()) {
        outcome.message = message;
        outcome.detail = detail;
    } else {
        outcome.detail += QStringLiteral("\n\n") + message + QStringLiteral(": ") + detail;
    }
}

void AddRecordingProblems(FinishOutcome& outcome, const RecordingSummary& s,
                          const QString& stopReason) {
    if (!stopReason.isEmpty()) {
        AddProblem(outcome, QStringLiteral("The recording stopped early"),
                   stopReason +
                       (s.framesWritten > 0
                            ? QStringLiteral(" The %1 frames recorded until then were kept.")
                                  .arg(s.framesWritten)
                            : QStringLiteral(" No frame had been recorded.")));
    }
    if (!s.error.empty()) {
        AddProblem(outcome, QStringLiteral("The recording stopped early"),
                   Q(s.error) + QStringLiteral(". The %1 frames recorded until then were kept.")
                                    .arg(s.framesWritten));
    }
    if (s.framesNotQueued > 0) {
        AddProblem(outcome, QStringLiteral("Some frames were not recorded"),
                   QStringLiteral("%1 frames were left out because saving could not keep up.")
                       .arg(s.framesNotQueued));
    }
}

} // namespace

QString RecordingTempFile() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        return cache + QStringLiteral("/pixmora/tmp.mjpeg");
    }
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
           QStringLiteral("/pixmora-%1/tmp.mjpeg").arg(::geteuid());
}

FinishOutcome FinishRecordingFiles(const FinishRequest& request,
                                   const std::function<void(const QString&)>& progress) {
    FinishOutcome outcome;
    const RecordingSummary& s = request.summary;
    const std::string tmp = request.tmpmjpeg.toStdString();
    const std::string videos = request.videosFolder.toStdString();

    if (s.framesWritten <= 0) {
        qCInfo(lcMedia) << "Recording without frames: no file made";
        RemoveFile(tmp);
        AddRecordingProblems(outcome, s, request.stopReason);
        return outcome;
    }

    bool convert = !request.ffmpeg.isEmpty();
    QString conversionError;
    if (convert) {
        std::string error = EnsureFolder(videos);
        if (error.empty()) {
            FfmpegJob job;
            job.input = tmp;
            job.output = OutputVideoFileName(videos, s.motion, true);
            job.bitrateKbps = request.outputbitrate;
            job.outputRate = FfmpegOutputFrameRate(request.outputframerate, request.currentFps);
            job.inputRate = s.inputFrameRate();
            QStringList arguments;
            for (const std::string& a : FfmpegArguments(job)) {
                arguments << Q(a);
            }
            // The MP4 lasts framesWritten / inputRate: the total shown beside the progress, to the
            // millisecond (150 frames measured at 30.000004 a second last 5 s, not 4.999999).
            const double rate = job.inputRate > 0 ? job.inputRate : job.outputRate;
            const int64_t totalUs = std::llround(double(s.framesWritten) * 1e3 / rate) * 1000;
            const FfmpegRunResult run = RunFfmpeg(request.ffmpeg, arguments, totalUs, progress);
            if (run.ok() && RegularFileSize(job.output) > 0) {
                outcome.outputFile = Q(job.output);
                outcome.converted = true;
                RemoveFile(tmp); // converted: the temporary file is released
            } else {
                conversionError = run.ok() ? QStringLiteral("FFmpeg made no video") : run.error;
                RemoveFile(job.output); // nothing, or a partial MP4
            }
        } else {
            conversionError = Q(error);
        }
    }

    if (!outcome.converted) {
        const MoveResult moved = MoveRecordingToVideos(tmp, videos, s.motion);
        if (moved.ok()) {
            outcome.outputFile = Q(moved.fileName);
            if (convert) {
                AddProblem(outcome, QStringLiteral("The recording could not be converted to MP4"),
                           conversionError +
                               QStringLiteral(". It was saved as %1").arg(outcome.outputFile));
            }
        } else if (convert) {
            AddProblem(outcome, QStringLiteral("The recording could not be converted to MP4"),
                       conversionError + QStringLiteral(". ") + kCouldNotMove +
                           QStringLiteral(": ") + request.tmpmjpeg);
        } else {
            // The file stays where it is; the next start recovers it.
            AddProblem(outcome, kCouldNotMove, request.tmpmjpeg);
        }
    }
    AddRecordingProblems(outcome, s, request.stopReason);
    return outcome;
}

QString RecordingBusyMessage() {
    return QStringLiteral("The previous recording is still being processed. Please wait.");
}

FinishOutcome RecoverRecordingAtStart(const QString& tmpmjpeg, const QString& videosFolder) {
    FinishOutcome outcome;
    const MoveResult r =
        RecoverUnreleasedRecording(tmpmjpeg.toStdString(), videosFolder.toStdString());
    if (!r.fileName.empty()) {
        outcome.outputFile = Q(r.fileName);
        outcome.message = QStringLiteral("A recording that was not finished has been saved");
        outcome.detail = outcome.outputFile;
    } else if (!r.ok()) {
        outcome.message = QStringLiteral("A recording that was not finished could not be saved");
        outcome.detail = tmpmjpeg + QStringLiteral("\n") + Q(r.error);
    }
    return outcome;
}

} // namespace pixmora
