// Recording and motion-triggered capture: the Record button and its faces, starting and stopping
// a recording, the frame hand-off, finishing (FFmpeg or a move into the videos folder), and the
// answers to the motion detector's start and end.
//
// What happens to each frame after the pipeline (the recording and its rate, the motion
// reactions, the pictures kept before a motion start) belongs to the CaptureSession
// (media/qt/capture_session.h), as in the commands; the window starts and stops recordings and
// answers what the session says: beeps, snapshots, the button, the status bar, the messages.
// Everything here runs on the user-interface thread.
#include "app/form1.h"

#include "media/qt/finish_recording.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/messages.h"

#include <QApplication>
#include <QCheckBox>

namespace pixmora {

namespace {

const QString kRecord = QStringLiteral("Record");
const QString kStop = QStringLiteral("Stop");
const QString kTrigger = QStringLiteral("Trigger");
constexpr int kFlashFontPixels = 6;

} // namespace

void TForm1::connectCaptureControls() {
    snapshottimer.setInterval(1000);
    flashtimer.setInterval(1000);
    connect(&snapshottimer, &QTimer::timeout, this, &TForm1::snapshottimerTimer);
    connect(&snapshotdelaytimer, &QTimer::timeout, this, &TForm1::snapshotdelaytimerTimer);
    connect(&countdowntimer, &QTimer::timeout, this, &TForm1::countdowntimerTimer);
    connect(&flashtimer, &QTimer::timeout, this, &TForm1::flashtimerTimer);
    connect(recordbtn, &QPushButton::clicked, this, &TForm1::recordbtnClick);
    connect(folderbtn, &QPushButton::clicked, this, &TForm1::folderbtnClick);
    connect(videosbtn, &QPushButton::clicked, this, &TForm1::videosbtnClick);
    connect(Optionsbtn, &QPushButton::clicked, this, &TForm1::OptionsbtnClick);
}

void TForm1::setRecordButtonFace() {
    if (motiondetectcb->isChecked() && detectmakevideo) {
        recordbtn->setText(kTrigger);
        recordbtn->setToolTip(QStringLiteral("Trigger a motion detect recording"));
    } else if (recording() && !detection_video()) {
        // A manual recording keeps its Stop button, also when Motion detect is ticked meanwhile.
        recordbtn->setText(kStop);
        recordbtn->setToolTip(QStringLiteral("Stop recording"));
    } else {
        recordbtn->setText(kRecord);
        recordbtn->setToolTip(QStringLiteral("Record video"));
    }
}

void TForm1::setRecordButtonFlashing(bool on) {
    QFont f = recordbtn->font();
    f.setBold(on);
    f.setPixelSize(font().pixelSize());
    recordbtn->setFont(f);
    if (on) {
        flashtimer.start();
    } else {
        flashtimer.stop();
    }
}

void TForm1::flashtimerTimer() {
    QFont f = recordbtn->font();
    f.setPixelSize(f.pixelSize() == kFlashFontPixels ? font().pixelSize() : kFlashFontPixels);
    recordbtn->setFont(f);
}

void TForm1::setBusyCursor(bool on) {
    m_busyCursor.set(on);
}

void TForm1::recordbtnClick() {
    if (lastbmp.width() == 0) {
        return;
    }
    // The same conditions as the button's face (setRecordButtonFace).
    const bool trigger = motiondetectcb->isChecked() && detectmakevideo;
    if (!trigger && recording() && !detection_video()) {
        StopRecording();
        return;
    }
    if (trigger) {
        // "Trigger": a motion start now, which records through MotionBegin; nothing while a
        // recording runs.
        if (recording()) {
            return;
        }
        if (!m_capture->canStart()) {
            ShowInfo(RecordingBusyMessage());
            return;
        }
        if (motiondetector) {
            motiondetector->ForceDetect();
        }
        return;
    }
    StartRecording();
}

void TForm1::createCaptureSession() {
    CaptureSession::Hooks hooks;
    hooks.source = [this] { return videoimage.get(); };
    hooks.settings = [this] {
        CaptureSettings s;
        s.outputframesize = outputframesize;
        s.outputframerate = outputframerate;
        s.motionArmed = motiondetectcb->isChecked();
        s.motionSnapshot = detectmakesnapshot;
        s.motionVideo = detectmakevideo;
        return s;
    };
    hooks.finishSettings = [this] {
        FinishRequest request;
        request.videosFolder = videosfolder;
        request.ffmpeg = ffmpeg;
        request.outputbitrate = outputbitrate;
        request.outputframerate = outputframerate;
        return request;
    };
    m_capture = std::make_unique<CaptureSession>(tmpmjpeg, std::move(hooks));
    CaptureSession* session = m_capture.get();
    connect(session, &CaptureSession::motionBegan, this, [this] {
        if (motionbeep) {
            Beep(880, 100);
        }
    });
    connect(session, &CaptureSession::motionSnapshotDue, this, &TForm1::motionSnapshot);
    connect(session, &CaptureSession::motionRecordingNotStarted, this,
            &TForm1::motionRecordingNotStarted);
    connect(session, &CaptureSession::motionEnded, this, &TForm1::motionEnded);
    connect(session, &CaptureSession::recordingStarted, this, &TForm1::recordingStarted);
    connect(session, &CaptureSession::recordingStopping, this, &TForm1::recordingStopping);
    connect(session, &CaptureSession::recordingFinishing, this, &TForm1::recordingFinishing);
    connect(session, &CaptureSession::recordingFinished, this, &TForm1::recordingFinished);
}

void TForm1::StartRecording(bool motion) {
    if (recording()) {
        if (detection_video()) {
            ShowInfo(
                QStringLiteral("Motion detect recording is currently in progress. Please wait."));
        }
        return; // a manual recording runs; its button says Stop
    }
    if (!m_capture->canStart()) {
        // The previous recording still owns the temporary file (draining or being converted).
        if (motion) {
            motionRecordingNotStarted(QString());
        } else {
            ShowInfo(RecordingBusyMessage());
        }
        return;
    }
    const QString error = m_capture->startRecording(motion);
    if (!error.isEmpty()) {
        ShowInfo(MessageKind::Error, QStringLiteral("Cannot start recording"),
                 tmpmjpeg + QStringLiteral("\n") + error);
    }
}

void TForm1::motionRecordingNotStarted(const QString& why) {
    if (why.isEmpty()) {
        qCInfo(lcMedia) << "Motion recording not started: the previous recording is still"
                           " being processed";
        return;
    }
    ShowInfo(MessageKind::Error, QStringLiteral("Cannot start recording"),
             tmpmjpeg + QStringLiteral("\n") + why);
}

void TForm1::recordingStarted(bool motion) {
    numseconds = 0;
    framect = 0;
    if (!motion) {
        setRecordButtonFace();
        setRecordButtonFlashing(true);
    }
    setStatusText(2, QStringLiteral(" Recording. . . ") + RecordingTimeText(0));
    qCInfo(lcMedia) << (motion ? "Motion recording started" : "Recording started");
}

void TForm1::CameraStoppedWhileRecording(const QString& why) {
    // Without a device event (a stall, or an unplug where udev is absent) the recording would
    // otherwise go on over a frozen picture until Stop.
    if (!recording()) {
        return;
    }
    qCWarning(lcMedia) << "Recording stopped: the camera stopped sending pictures";
    m_capture->stopRecording(why);
}

void TForm1::StopRecording() {
    m_capture->stopRecording();
}

void TForm1::recordingStopping(const RecordingFrameCounts& counts) {
    if (counts.known) {
        // What the camera delivered against what the recording took (the pictures kept before a
        // motion start included), for checking that no frame was lost on the way.
        qCInfo(lcMedia).nospace() << "Recording stopped: the camera delivered " << counts.delivered
                                  << " frames meanwhile; the recording took " << counts.taken
                                  << ", " << counts.skipped << " were skipped, "
                                  << counts.waitingAtStop << " came after the stop";
    }
    setStatusText(2, QStringLiteral("Processing . . ."));
    setRecordButtonFlashing(false);
    setRecordButtonFace();
    setBusyCursor(true);
}

void TForm1::recordingFinishing(const QString& progress) {
    setStatusText(2, QStringLiteral(" Converting ") + progress);
}

void TForm1::recordingFinished(const FinishOutcome& outcome) {
    setBusyCursor(false);
    setStatusText(2, QString());
    if (!outcome.message.isEmpty()) {
        // Over the window, without waiting for the answer: this may run inside a frame's message
        // processing, where a box that waited would hold the live picture until it was closed. A
        // closing window waits for it, or the program would end under it.
        ShowInfoOver(this, MessageKind::Warning, outcome.message, outcome.detail,
                     m_closeWhenFinished);
    }
    if (m_closeWhenFinished) {
        close(); // the user closed the window during the recording
    }
}

void TForm1::motiondetectcbClick() {
    const bool on = motiondetectcb->isChecked();
    highlightcb->setEnabled(on);
    m_sbMotion->setVisible(on);
    if (!on) {
        detection = false;
        StopRecording();
        m_capture->dropBeforeTrigger();
    }
    setRecordButtonFace();
}

void TForm1::Beep(int frequencyHz, int durationMs) {
    if (m_services.sounds) {
        m_services.sounds->beep(frequencyHz, durationMs);
    }
}

void TForm1::MotionBegin(TMotionDetect*) {
    m_capture->motionBegin();
}

void TForm1::MotionEnd(TMotionDetect*) {
    m_capture->motionEnd();
}

void TForm1::motionSnapshot() {
    detection = true;
    snapshotbtnClick(nullptr);
    detection = false;
}

void TForm1::motionEnded() {
    if (motionbeep) {
        Beep(440, 100);
    }
    if (detection_video()) {
        // The session stops the motion recording next; the detector starts afresh.
        m_pipeline.motioninit = true;
    }
}

} // namespace pixmora
