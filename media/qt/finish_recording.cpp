/*
 * Turns an ended recording into the file the user keeps. start() chooses one of three paths: no
 * frames (nothing is made), no FFmpeg (move the temporary motion-JPEG file), or an FFmpeg run
 * whose finished signal comes back through conversionEnded(). Paths without FFmpeg are posted as
 * queued calls, so finished() is never emitted inside start(). All paths except the empty one end
 * in complete(), which moves the file unless an MP4 was made, appends the recording's own
 * problems, clears m_running and emits finished. m_request, m_outcome and m_mp4 carry one run from
 * start() to its end, so runs must not overlap.
 */
#include "media/qt/finish_recording.h"

#include "media/file_ops.h"
#include "media/finishing.h"
#include "media/qt/ffmpeg_runner.h"
#include "mylib/paths.h"
#include "mylib/qt/log_qt.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <unistd.h>

namespace pixmora {

namespace {

// Fallback wording, used when the request names neither a file nor a user folder.
const QString kCouldNotMove = QStringLiteral("Could not move file into videos folder");

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The message of a recording's troubles, added to what finishing has to say.
void AddProblem(FinishOutcome& outcome, const QString& message, const QString& detail) {
    // The first problem becomes the headline. Later ones go into the detail as "message: detail"
    // after a blank line. Example: a failed conversion followed by 3 dropped frames keeps the
    // conversion as the message and appends "Some frames were not recorded: 3 frames were left
    // out…" to its detail.
    if (outcome.message.isEmpty()) {
        outcome.message = message;
        outcome.detail = detail;
    } else {
        outcome.detail += QStringLiteral("\n\n") + message + QStringLiteral(": ") + detail;
    }
}

// Problems are added in a fixed order: stop reason, then writer error, then dropped frames. A stop
// reason and a writer error each add their own "stopped early" entry.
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
    // The fallback folder carries the effective user id, so each user on the machine gets a
    // separate folder.
    if (!cache.isEmpty()) {
        return cache + QStringLiteral("/pixmora/tmp.mjpeg");
    }
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
           QStringLiteral("/pixmora-%1/tmp.mjpeg").arg(::geteuid());
}

FinishRecordingFiles::FinishRecordingFiles(QObject* parent)
    : QObject(parent) {
    connect(&m_ffmpeg, &FfmpegRunner::progress, this, &FinishRecordingFiles::progress);
    connect(&m_ffmpeg, &FfmpegRunner::finished, this, &FinishRecordingFiles::conversionEnded);
}

FinishRecordingFiles::~FinishRecordingFiles() {
    // The MP4 is removed only while FFmpeg is still running. The temporary file is left alone.
    if (m_ffmpeg.running()) {
        m_ffmpeg.cancel();
        RemoveFile(m_mp4);
    }
}

void FinishRecordingFiles::start(const FinishRequest& request) {
    m_running = true;
    m_request = request;
    m_outcome = FinishOutcome();
    // Either a camera stop reason or a writer error counts as an early stop.
    m_outcome.stoppedEarly = !request.stopReason.isEmpty() || !request.summary.error.empty();
    const RecordingSummary& s = m_request.summary;
    const std::string tmp = m_request.tmpmjpeg.toStdString();
    const std::string videos = m_request.videosFolder.toStdString();

    // With no frames, no move is tried and complete() is bypassed. The queued call emits an
    // outcome that holds only the recording's problems.
    if (s.framesWritten <= 0) {
        qCInfo(lcMedia) << "Recording without frames: no file made";
        RemoveFile(tmp);
        AddRecordingProblems(m_outcome, s, m_request.stopReason);
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_running = false;
                emit finished(m_outcome);
            },
            Qt::QueuedConnection);
        return;
    }
    // No FFmpeg configured: complete() with an empty error moves the file, and move() gets convert
    // false, so no conversion message is added.
    if (m_request.ffmpeg.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { complete(QString()); }, Qt::QueuedConnection);
        return;
    }
    // The MP4 goes either into the videos folder or beside the named file. If that folder cannot
    // be made, the error becomes the conversion error and complete() falls back to a move. The
    // error is captured by value because the lambda runs later.
    const std::string error = EnsureFolder(
        m_request.outputFile.isEmpty() ? videos : FolderOf(m_request.outputFile.toStdString()));
    if (!error.empty()) {
        QMetaObject::invokeMethod(
            this, [this, error] { complete(Q(error)); }, Qt::QueuedConnection);
        return;
    }
    FfmpegJob job;
    job.input = tmp;
    job.output = m_request.outputFile.isEmpty() ? OutputVideoFileName(videos, s.motion, true)
                                                : FreeFileName(m_request.outputFile.toStdString());
    job.bitrateKbps = m_request.outputbitrate;
    job.outputRate = FfmpegOutputFrameRate(m_request.outputframerate, m_request.currentFps);
    job.inputRate = s.inputFrameRate();
    QStringList arguments;
    for (const std::string& a : FfmpegArguments(job)) {
        arguments << Q(a);
    }
    m_mp4 = job.output;
    // The MP4 lasts framesWritten / inputRate: the total shown beside the progress, to the
    // millisecond (150 frames measured at 30.000004 a second last 5 s, not 4.999999).
    const double rate = job.inputRate > 0 ? job.inputRate : job.outputRate;
    // Milliseconds are rounded, then scaled to microseconds. Example: 150 × 1000 / 30.000004 =
    // 4999.9993, which rounds to 5000, so totalUs is 5,000,000.
    const int64_t totalUs = std::llround(double(s.framesWritten) * 1e3 / rate) * 1000;
    m_ffmpeg.start(m_request.ffmpeg, arguments, totalUs);
}

void FinishRecordingFiles::conversionEnded(const FfmpegRunResult& run) {
    // Success needs both exit code 0 and a non-empty file. Only then is the temporary file
    // removed, since the MP4 replaces it.
    if (run.ok() && RegularFileSize(m_mp4) > 0) {
        m_outcome.outputFile = Q(m_mp4);
        m_outcome.converted = true;
        RemoveFile(m_request.tmpmjpeg.toStdString()); // converted: the temporary file is released
        complete(QString());
        return;
    }
    RemoveFile(m_mp4); // nothing, or a partial MP4
    // An exit code of 0 with an empty or missing file is still a failure, so it gets its own
    // message.
    complete(run.ok() ? QStringLiteral("FFmpeg made no video") : run.error);
}

void FinishRecordingFiles::complete(const QString& conversionError) {
    // convert comes from the request, not from the run, so a failed conversion is still reported
    // as "could not be converted".
    const bool convert = !m_request.ffmpeg.isEmpty();
    // If move() throws, the message and detail are overwritten with the move failure and the
    // temporary file's name.
    try {
        move(convert, conversionError);
    } catch (const std::exception& e) {
        qCCritical(lcMedia) << "Finishing the recording failed:" << e.what();
        m_outcome.message = couldNotMove();
        m_outcome.detail = m_request.tmpmjpeg;
    }
    // The recording's problems are added after the conversion or move messages, so those lead.
    AddRecordingProblems(m_outcome, m_request.summary, m_request.stopReason);
    m_running = false;
    emit finished(m_outcome);
}

void FinishRecordingFiles::move(bool convert, const QString& conversionError) {
    // A converted recording has nothing left to move.
    if (!m_outcome.converted) {
        const std::string tmp = m_request.tmpmjpeg.toStdString();
        // A named file gets its motion-JPEG copy beside it. Otherwise the videos folder is used,
        // and the name depends on motion.
        const MoveResult moved =
            m_request.outputFile.isEmpty()
                ? MoveRecordingToVideos(tmp, m_request.videosFolder.toStdString(),
                                        m_request.summary.motion)
                : MoveRecordingToFile(tmp, MotionJpegFileFor(m_request.outputFile.toStdString()));
        if (moved.ok()) {
            m_outcome.outputFile = Q(moved.fileName);
            // A conversion was asked for and failed, so the detail names the kept motion-JPEG
            // file.
            if (convert) {
                AddProblem(m_outcome, QStringLiteral("The recording could not be converted to MP4"),
                           conversionError +
                               QStringLiteral(". It was saved as %1").arg(m_outcome.outputFile));
            }
        } else if (convert) {
            AddProblem(m_outcome, QStringLiteral("The recording could not be converted to MP4"),
                       conversionError + QStringLiteral(". ") + couldNotMove() +
                           QStringLiteral(": ") + m_request.tmpmjpeg);
        } else {
            // The file stays where it is; the next start recovers it.
            AddProblem(m_outcome, couldNotMove(), m_request.tmpmjpeg);
        }
    }
}

QString FinishRecordingFiles::couldNotMove() const {
    // The folder is named in this priority: the named file's folder, then the user's folder, then
    // the fallback wording.
    if (!m_request.outputFile.isEmpty()) {
        return QStringLiteral("Could not move file into folder %1")
            .arg(QFileInfo(m_request.outputFile).absolutePath());
    }
    if (m_request.userFolder) {
        return QStringLiteral("Could not move file into folder %1").arg(m_request.videosFolder);
    }
    return kCouldNotMove;
}

QString RecordingBusyMessage() {
    return QStringLiteral("The previous recording is still being processed. Please wait.");
}

FinishOutcome RecoverRecordingAtStart(const QString& tmpmjpeg, const QString& videosFolder) {
    FinishOutcome outcome;
    const MoveResult r =
        RecoverUnreleasedRecording(tmpmjpeg.toStdString(), videosFolder.toStdString());
    // A recovered file name means success. No name and not ok means a failure. No name and ok
    // means nothing was there, so the message stays empty.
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
