#include "media/qt/recording_session.h"

#include "mylib/qt/log_qt.h"

namespace pixmora {

namespace {

// The pause between the writer's end and the finishing step, as the window has always shown it.
constexpr int kFinishPauseMs = 1000;

} // namespace

RecordingSession::RecordingSession(const QString& tmpmjpeg, Hooks hooks, Recorder::Clock clock,
                                   QObject* parent)
    : QObject(parent)
    , m_tmpmjpeg(tmpmjpeg)
    , m_hooks(std::move(hooks))
    , m_recorder(tmpmjpeg.toStdString(), std::move(clock)) {
    m_pause.setSingleShot(true);
    m_pause.setInterval(kFinishPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &RecordingSession::pauseOver);
    connect(&m_files, &FinishRecordingFiles::progress, this, &RecordingSession::finishing);
    connect(&m_files, &FinishRecordingFiles::finished, this, &RecordingSession::filesFinished);
}

RecordingSession::~RecordingSession() {
    if (m_state != State::Idle) {
        qCWarning(lcMedia) << "Recording left unfinished:" << m_tmpmjpeg
                           << "(the next start saves it)";
    }
}

QString RecordingSession::start(bool motion) {
    if (!canStart()) {
        return QStringLiteral("the previous recording is still being processed");
    }
    // Cross-thread hand-off: the writer thread calls this once when it has ended; it only posts
    // FinishRecording to this object's thread. The recorder joins its writer before it goes, and it
    // goes before this object's QObject part, so the session is always there to post to.
    const std::string error = m_recorder.start(motion, [this] {
        QMetaObject::invokeMethod(this, &RecordingSession::FinishRecording, Qt::QueuedConnection);
    });
    if (!error.empty()) {
        return QString::fromStdString(error);
    }
    m_state = State::Recording;
    m_motion = motion;
    m_processingFinished = false;
    m_stopReason.clear();
    m_cameraFps = 0;
    emit started(motion);
    return QString();
}

void RecordingSession::handOff(const Bitmap24& frame, int outputframesize) {
    if (m_state != State::Recording) {
        return;
    }
    m_recorder.handOff(frame, outputframesize);
    if (m_recorder.writerFailed()) {
        stop(); // the writer could not write (full disk); finishing reports it
    }
}

void RecordingSession::stop(const QString& reason) {
    if (m_state != State::Recording) {
        return;
    }
    m_state = State::Stopping;
    m_stopReason = reason;
    m_cameraFps = m_hooks.cameraFps ? m_hooks.cameraFps() : 0.0;
    m_recorder.stop();
    emit stopping();
}

void RecordingSession::FinishRecording() {
    m_summary = m_recorder.writerEnded();
    if (m_state == State::Recording) {
        // The writer ended by itself: writing failed.
        m_state = State::Stopping;
        m_cameraFps = m_hooks.cameraFps ? m_hooks.cameraFps() : 0.0;
        emit stopping();
    }
    m_state = State::Finishing;
    m_pause.start();
}

void RecordingSession::pauseOver() {
    FinishRequest request = m_hooks.finishSettings ? m_hooks.finishSettings() : FinishRequest();
    request.tmpmjpeg = m_tmpmjpeg;
    // Without the camera's rate (it was unplugged), the rate the frames were recorded at.
    request.currentFps = m_cameraFps > 0 ? m_cameraFps : m_summary.inputFrameRate();
    request.summary = m_summary;
    request.stopReason = std::exchange(m_stopReason, QString());
    m_files.start(request);
}

void RecordingSession::filesFinished(const FinishOutcome& outcome) {
    if (!outcome.outputFile.isEmpty()) {
        qCInfo(lcMedia) << "Recording saved:" << outcome.outputFile;
    }
    m_recorder.release();
    m_state = State::Idle;
    m_processingFinished = true;
    emit finished(outcome);
}

} // namespace pixmora
