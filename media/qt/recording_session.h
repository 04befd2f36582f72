#pragma once
// RecordingSession: the one owner of a recording. It wraps Recorder (the queue, the writer thread
// and the temporary file) and the finishing step, and says what happens by signals: started,
// stopping, finishing (FFmpeg's progress) and finished (what was made and what the user must be
// told). The main window asks it and listens to it; nothing waits for it.
//
// A recording runs Idle -> Recording -> Stopping (the writer drains its queue) -> Finishing (a
// pause of a second, then FFmpeg or a move into the videos folder) -> Idle. A new recording may
// start only in Idle: the temporary file belongs to the previous one until then.
// User-interface thread only, except where a comment says otherwise.

#include "media/qt/finish_recording.h"
#include "media/recording.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace pixmora {

class RecordingSession : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Recording, Stopping, Finishing };

    struct Hooks {
        // The camera's frame rate now; read when the recording stops (before a camera change or
        // closing stops the camera): FFmpeg's output rate. Empty or 0: the rate the frames were
        // recorded at.
        std::function<double()> cameraFps;
        // The videos folder, FFmpeg, bit rate and rate index of the finishing step; read once
        // the pause after the writer's end is over.
        std::function<FinishRequest()> finishSettings;
    };

    // tmpmjpeg: the temporary file's full name, in a folder only the user may write. clock: the
    // recorder's (tests give a fake one).
    RecordingSession(const QString& tmpmjpeg, Hooks hooks,
                     Recorder::Clock clock = Recorder::SteadyClockUs, QObject* parent = nullptr);
    // A recording still running or being finished is cut short: the writer drains and the
    // temporary file stays for the start-up recovery (a running FFmpeg is killed).
    ~RecordingSession() override;

    State state() const { return m_state; }
    // A recording runs: frames are taken.
    bool isRecording() const { return m_state == State::Recording; }
    // The running (or last) recording was started by motion.
    bool isMotion() const { return m_motion; }
    // A new recording may start (the previous one has been finished).
    bool canStart() const { return m_state == State::Idle && m_recorder.canStart(); }
    // The last recording has been converted or moved (false from a start until it has).
    bool processingFinished() const { return m_processingFinished; }
    Recorder& recorder() { return m_recorder; }
    const Recorder& recorder() const { return m_recorder; }
    const QString& tmpmjpeg() const { return m_tmpmjpeg; }

    // Starts a recording (motion: started by motion) and emits started(). Returns why it could
    // not start (the recorder's reason), empty on success. Refused unless canStart().
    QString start(bool motion);
    // Queues a scaled copy of frame (outputframesize: index into the frame size list). A writer
    // that has failed (a full disk) stops the recording here; finishing reports it.
    void handOff(const Bitmap24& frame, int outputframesize);
    // Stops a running recording and emits stopping(); nothing otherwise. reason: why it ended
    // before the user stopped it, in the camera's words; empty when stopped as usual.
    void stop(const QString& reason = QString());

signals:
    void started(bool motion);
    // No more frames are taken; the writer drains its queue. Also when the writer ended by itself.
    void stopping();
    // FFmpeg's status text ("00:03 of 00:10").
    void finishing(const QString& progress);
    // The recording has been converted or moved (or nothing was made): the temporary file is
    // free and a new recording may start. outcome.message is what the user must be told.
    void finished(const pixmora::FinishOutcome& outcome);

private:
    // Posted by the writer thread once it has ended: collects what it wrote, then finishes after
    // a pause of a second (FFmpeg or a move into the videos folder).
    void FinishRecording();
    void pauseOver();
    void filesFinished(const FinishOutcome& outcome);

    QString m_tmpmjpeg;
    Hooks m_hooks;
    FinishRecordingFiles m_files;
    QTimer m_pause;
    State m_state = State::Idle;
    bool m_motion = false;
    bool m_processingFinished = false;
    double m_cameraFps = 0;
    QString m_stopReason;
    RecordingSummary m_summary;
    // Last: it joins its writer when it goes, before anything the writer's posted end could reach.
    Recorder m_recorder;
};

} // namespace pixmora
