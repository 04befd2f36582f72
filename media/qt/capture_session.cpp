#include "media/qt/capture_session.h"

namespace pixmora {

namespace {

RecordingSession::Hooks RecordingHooks(const CaptureSession::Hooks& hooks) {
    RecordingSession::Hooks recording;
    // The camera's rate when the recording stops, before a camera change or closing stops it.
    recording.cameraFps = [source = hooks.source] {
        const TVideoImage* s = source ? source() : nullptr;
        return s ? s->FramesPerSecond() : 0.0;
    };
    recording.finishSettings = hooks.finishSettings;
    return recording;
}

SourceCounts CountsOf(const TVideoImage* source) {
    return source ? SourceCounts{source->FramesDelivered(), source->TotalFramesSkipped()}
                  : SourceCounts{};
}

} // namespace

CaptureSession::CaptureSession(const QString& tmpmjpeg, Hooks hooks, Recorder::Clock clock,
                               QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_recording(tmpmjpeg, RecordingHooks(m_hooks), std::move(clock)) {
    connect(&m_pacer, &QTimer::timeout, this, [this] { m_frameDue = true; });
    connect(&m_recording, &RecordingSession::started, this, &CaptureSession::onStarted);
    connect(&m_recording, &RecordingSession::stopping, this, &CaptureSession::onStopping);
    connect(&m_recording, &RecordingSession::finishing, this, &CaptureSession::recordingFinishing);
    connect(&m_recording, &RecordingSession::finished, this, &CaptureSession::recordingFinished);
}

void CaptureSession::frameFinished(const Bitmap24& frame) {
    const CaptureSettings s = settings();
    if (m_recording.isRecording()) {
        if (frameDue()) {
            m_frameDue = false;
            m_recording.handOff(frame, s.outputframesize);
        }
    } else if (keepsBeforeTrigger(s)) {
        // What a motion recording would take, kept for the seconds before its trigger.
        m_recording.recorder().keepBeforeTrigger(
            frame, s.outputframesize, RecordingIntervalMs(s.outputframerate), CountsOf(source()));
    }
    // Further outputs of each finished frame go here, beside the recording.
    applyDelivery(s);
}

bool CaptureSession::keepsBeforeTrigger(const CaptureSettings& s) const {
    return s.motionArmed && s.motionVideo && m_recording.recorder().secondsBefore() > 0;
}

void CaptureSession::applyDelivery(const CaptureSettings& s) {
    TVideoImage* src = source();
    if (!src) {
        return;
    }
    // Every frame while it may be recorded, so that none is lost when the owner falls behind.
    const bool every = s.recordingAhead || m_recording.isRecording() ||
                       (keepsBeforeTrigger(s) && m_recording.canStart());
    if (src->DeliversEveryFrame() != every) {
        src->SetDeliverEveryFrame(every);
    }
}

void CaptureSession::attachDetector(TMotionDetect& detector) {
    detector.onMotionBegin = [this](TMotionDetect*) { motionBegin(); };
    detector.onMotionEnd = [this](TMotionDetect*) { motionEnd(); };
}

void CaptureSession::motionBegin() {
    emit motionBegan();
    const CaptureSettings s = settings();
    if (s.motionSnapshot) {
        emit motionSnapshotDue();
    }
    if (!s.motionVideo || m_closed || m_recording.isRecording()) {
        return;
    }
    if (!m_recording.canStart()) {
        // The previous recording still owns the temporary file (draining or being converted).
        emit motionRecordingNotStarted(QString());
        return;
    }
    const QString error = m_recording.start(true);
    if (!error.isEmpty()) {
        emit motionRecordingNotStarted(error);
    }
}

void CaptureSession::motionEnd() {
    const bool motionRecording = isMotionRecording();
    emit motionEnded();
    if (motionRecording) {
        m_recording.stop();
    }
}

void CaptureSession::setSecondsBefore(int seconds) {
    m_recording.recorder().setSecondsBefore(seconds);
}

void CaptureSession::dropBeforeTrigger() {
    m_recording.recorder().dropBeforeTrigger();
}

QString CaptureSession::startRecording(bool motion) {
    return m_recording.start(motion);
}

void CaptureSession::stopRecording(const QString& reason) {
    m_recording.stop(reason);
}

void CaptureSession::close() {
    m_closed = true;
    m_recording.stop();
}

void CaptureSession::onStarted(bool motion) {
    const CaptureSettings s = settings();
    m_frameDue = false;
    const int interval = RecordingIntervalMs(s.outputframerate);
    if (interval > 0) {
        m_pacer.setInterval(interval);
        m_pacer.start();
    }
    m_countsSource = source();
    m_countsBase = CountsOf(m_countsSource);
    if (const std::optional<SourceCounts> kept = m_recording.recorder().firstKeptCounts()) {
        // A motion recording begins with the seconds kept before its trigger: count from the
        // first of them, so that frames lost while they were kept show at the stop.
        m_countsBase = *kept;
    }
    // Whatever else starts with a recording starts here, beside the pacing.
    applyDelivery(s); // from the next frame on, not after it
    emit recordingStarted(motion);
}

void CaptureSession::onStopping() {
    m_pacer.stop();
    // Whatever else stops with a recording stops here.
    RecordingFrameCounts counts;
    TVideoImage* src = source();
    if (src && src == m_countsSource) {
        counts.known = true;
        counts.delivered = src->FramesDelivered() - m_countsBase.delivered;
        counts.taken = m_recording.recorder().queue().pushed();
        counts.skipped = src->TotalFramesSkipped() - m_countsBase.skipped;
        counts.waitingAtStop = src->FramesWaiting();
    }
    m_countsSource = nullptr;
    emit recordingStopping(counts);
}

} // namespace pixmora
