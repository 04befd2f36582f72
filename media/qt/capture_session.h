#pragma once
// CaptureSession: what happens to each frame of one camera after the frame pipeline, the same for
// the main window and the commands. It owns the recording (RecordingSession) and the rate frames
// are taken into it, the pictures kept for the seconds before a motion start, the frame source's
// delivery mode, and the answers to the motion detector's start and end. Its owner takes each
// picture with the frame source's new-frame event, runs the pipeline, hands the finished frame to
// frameFinished() and shows it; it listens to the session's signals to draw, print or beep.
//
// The frame's outputs are taken in frameFinished() (the recording, or the pictures kept before a
// motion start); what starts and stops with a recording follows the recording's own signals
// (recordingStarted, recordingStopping). User-interface thread only.

#include "capture/video_image.h"
#include "imaging/motion_detect.h"
#include "media/qt/recording_session.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace pixmora {

// What the owner decides about the frames, read by the session when it needs it.
struct CaptureSettings {
    int outputframesize = 0;     // index into the recording sizes (OutputFrameFormatFor)
    int outputframerate = 0;     // index into the recording rates (RecordingIntervalMs)
    bool motionArmed = false;    // the motion detector runs on the frames
    bool motionSnapshot = false; // a motion start takes a snapshot (motionSnapshotDue)
    bool motionVideo = false;    // a motion start records until the motion ends
    // A recording is about to start: every frame is handed over already, so that none is
    // skipped while the first is being handled.
    bool recordingAhead = false;
};

// The camera's counters over one recording, for checking that no frame was lost on the way.
struct RecordingFrameCounts {
    bool known = false;    // the recording's camera is still the frame source
    int64_t delivered = 0; // frames the camera delivered since the recording began
    int64_t taken = 0;     // pictures the recording took
    int64_t skipped = 0;   // frames skipped before they reached the program
    int waitingAtStop = 0; // frames that came after the stop
};

class CaptureSession : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The camera's frame source now (null: none); its rate is FFmpeg's output rate.
        std::function<TVideoImage*()> source;
        // The owner's settings; read on every frame, at a motion start and a recording's start.
        std::function<CaptureSettings()> settings;
        // The finishing step's settings (RecordingSession::Hooks::finishSettings).
        std::function<FinishRequest()> finishSettings;
    };

    // tmpmjpeg: the recording's temporary file; clock: the recorder's (tests give a fake one).
    CaptureSession(const QString& tmpmjpeg, Hooks hooks,
                   Recorder::Clock clock = Recorder::SteadyClockUs, QObject* parent = nullptr);

    // --- each frame ---

    // The finished frame (after the pipeline): queued for the recording when its rate says it is
    // due, else kept for the seconds before a motion start while a motion may record; then the
    // frame source's delivery mode follows (every frame while a recording runs or pictures are
    // kept, else the latest only).
    void frameFinished(const Bitmap24& frame);
    // A recording runs and the next frameFinished() will take its frame (for work only that frame
    // needs).
    bool frameDue() const { return isRecording() && (!m_pacer.isActive() || m_frameDue); }
    // The recording's rate timer runs (a rate other than every frame).
    bool pacing() const { return m_pacer.isActive(); }
    // Sets the frame source's delivery mode for the settings now, outside a frame (frameFinished
    // and a recording's start do so themselves).
    void updateDelivery() { applyDelivery(settings()); }

    // --- motion ---

    // The detector's start and end events go to motionBegin() and motionEnd().
    void attachDetector(TMotionDetect& detector);
    // Emits motionBegan, then motionSnapshotDue when the settings take a snapshot, then starts a
    // motion recording when they take a video and none runs (unless closed).
    void motionBegin();
    // Emits motionEnded, then stops a recording that motion started (a manual one goes on).
    void motionEnd();
    // The seconds before a motion start, 0..10 (the recorder's ring).
    void setSecondsBefore(int seconds);
    // Drops the pictures kept (another camera, size or output format).
    void dropBeforeTrigger();

    // --- recording ---

    // Starts a recording (motion: by a motion start); empty on success, else why not.
    QString startRecording(bool motion);
    // Stops a running recording; reason: why it ended early, in the camera's words.
    void stopRecording(const QString& reason = QString());
    // Ending: a running recording is stopped and no motion recording starts any more.
    void close();
    RecordingSession::State recordingState() const { return m_recording.state(); }
    bool isRecording() const { return m_recording.isRecording(); }
    // The running recording was started by motion.
    bool isMotionRecording() const { return m_recording.isRecording() && m_recording.isMotion(); }
    bool canStart() const { return m_recording.canStart(); }
    bool processingFinished() const { return m_recording.processingFinished(); }
    // The recorder, for tests and benchmarks.
    const Recorder& recorder() const { return m_recording.recorder(); }

signals:
    void motionBegan();
    void motionSnapshotDue();
    void motionEnded();
    // A motion start recorded nothing: why is empty while the previous recording is still being
    // finished, else the reason the recording could not start.
    void motionRecordingNotStarted(const QString& why);
    void recordingStarted(bool motion);
    void recordingStopping(const pixmora::RecordingFrameCounts& counts);
    void recordingFinishing(const QString& progress);
    void recordingFinished(const pixmora::FinishOutcome& outcome);

private:
    CaptureSettings settings() const {
        return m_hooks.settings ? m_hooks.settings() : CaptureSettings();
    }
    TVideoImage* source() const { return m_hooks.source ? m_hooks.source() : nullptr; }
    bool keepsBeforeTrigger(const CaptureSettings& s) const;
    void applyDelivery(const CaptureSettings& s);
    void onStarted(bool motion);
    void onStopping();

    Hooks m_hooks;
    // Marks the next frame due at the recording's rate; every frame is due without it.
    QTimer m_pacer;
    bool m_frameDue = false;
    bool m_closed = false;
    // The frame source a recording began on, with its counters then.
    const TVideoImage* m_countsSource = nullptr;
    SourceCounts m_countsBase;
    RecordingSession m_recording;
};

} // namespace pixmora
