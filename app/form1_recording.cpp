// Recording and motion-triggered capture: the Record button and its faces, starting and stopping
// a recording, the frame hand-off, finishing (FFmpeg or a move into the videos folder), and the
// answers to the motion detector's start and end.
//
// The recorder (media/recording.h) owns the queue, the writer thread and the temporary file;
// everything here runs on the user-interface thread.
#include "app/form1.h"

#include "media/qt/finish_recording.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/messages.h"
#include "mylib/qt/system.h"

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
    connect(&frameratetimer, &QTimer::timeout, this, &TForm1::frameratetimerTimer);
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
    } else if (recording && !detection_video) {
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
    if (recordbtn->text() == kStop) {
        StopRecording();
        return;
    }
    if (motiondetectcb->isChecked() && detectmakevideo) {
        // "Trigger": a motion start now, which records through MotionBegin; nothing while a
        // recording runs.
        if (recording) {
            return;
        }
        if (!m_recorder->canStart()) {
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

void TForm1::StartRecording() {
    if (recording && detection_video) {
        ShowInfo(QStringLiteral("Motion detect recording is currently in progress. Please wait."));
        return;
    }
    if (recording) {
        return; // a manual recording runs; its button says Stop
    }
    if (!m_recorder->canStart()) {
        // The previous recording still owns the temporary file (draining or being converted).
        if (detection_video) {
            qCInfo(lcMedia) << "Motion recording not started: the previous recording is still"
                               " being processed";
            detection_video = false;
        } else {
            ShowInfo(RecordingBusyMessage());
        }
        return;
    }
    // Cross-thread hand-off: the writer thread calls this once when it has ended; it only posts
    // FinishRecording to the window's thread. The recorder joins its writer before it goes, and
    // it goes before the window's QObject part, so the window is always there to post to.
    const std::string error = m_recorder->start(detection_video, [this] {
        QMetaObject::invokeMethod(this, &TForm1::FinishRecording, Qt::QueuedConnection);
    });
    if (!error.empty()) {
        detection_video = false;
        ShowInfo(MessageKind::Error, QStringLiteral("Cannot start recording"),
                 tmpmjpeg + QStringLiteral("\n") + QString::fromStdString(error));
        return;
    }
    recording = true;
    RecordProcessingFinished = false;
    numseconds = 0;
    framect = 0;
    CloseFrameSaveThread = false;
    const int interval = RecordingIntervalMs(outputframerate);
    if (interval > 0) {
        frameratetimer.setInterval(interval);
        FrameDue = false;
        frameratetimer.start();
    }
    if (!detection_video) {
        setRecordButtonFace();
        setRecordButtonFlashing(true);
    }
    setStatusText(2, QStringLiteral(" Recording. . . ") + RecordingTimeText(0));
    qCInfo(lcMedia) << (detection_video ? "Motion recording started" : "Recording started");
}

void TForm1::RecordFrame(const Bitmap24& frame) {
    if (!recording) {
        return;
    }
    if (frameratetimer.isActive() && !FrameDue) {
        return;
    }
    FrameDue = false;
    const int quality = m_recorder->handOff(frame, outputframesize);
    if (quality > 0) {
        syncompression = quality;
    }
    if (m_recorder->writerFailed()) {
        StopRecording(); // the writer could not write (full disk); finishing reports it
    }
}

void TForm1::CameraStoppedWhileRecording(const QString& why) {
    // Without a device event (a stall, or an unplug where udev is absent) the recording would
    // otherwise go on over a frozen picture until Stop.
    if (!recording) {
        return;
    }
    qCWarning(lcMedia) << "Recording stopped: the camera stopped sending pictures";
    m_recordingStopReason = why;
    StopRecording();
}

void TForm1::frameratetimerTimer() {
    FrameDue = true;
}

void TForm1::StopRecording() {
    if (!recording) {
        return;
    }
    recording = false;
    frameratetimer.stop();
    // The camera's rate now, before a camera change or closing stops it: FFmpeg's output rate.
    m_recordingFps = videoimage ? videoimage->FramesPerSecond() : 0.0;
    RecordProcessingFinished = false;
    CloseFrameSaveThread = true;
    m_recorder->stop();
    setStatusText(2, QStringLiteral("Processing . . ."));
    detection_video = false;
    setRecordButtonFlashing(false);
    setRecordButtonFace();
    setBusyCursor(true);
}

void TForm1::FinishRecording() {
    if (m_finishing || m_recorder->state() == Recorder::State::Idle) {
        return;
    }
    m_finishing = true;
    const RecordingSummary summary = m_recorder->writerEnded();
    if (recording) {
        StopRecording(); // the writer ended by itself: writing failed
    }
    setBusyCursor(true);
    Delay(1000);

    FinishRequest request;
    request.tmpmjpeg = tmpmjpeg;
    request.videosFolder = videosfolder;
    request.ffmpeg = ffmpeg;
    request.outputbitrate = outputbitrate;
    request.outputframerate = outputframerate;
    // Without the camera's rate (it was unplugged), the rate the frames were recorded at.
    request.currentFps = m_recordingFps > 0 ? m_recordingFps : summary.inputFrameRate();
    request.summary = summary;
    request.stopReason = m_recordingStopReason;
    m_recordingStopReason.clear();
    FinishOutcome outcome;
    try {
        outcome = FinishRecordingFiles(request, [this](const QString& progress) {
            setStatusText(2, QStringLiteral(" Converting ") + progress);
        });
    } catch (const std::exception& e) {
        qCCritical(lcMedia) << "Finishing the recording failed:" << e.what();
        outcome.message = QStringLiteral("Could not move file into videos folder");
        outcome.detail = tmpmjpeg;
    }
    if (!outcome.outputFile.isEmpty()) {
        qCInfo(lcMedia) << "Recording saved:" << outcome.outputFile;
    }
    m_recorder->release();
    setBusyCursor(false);
    RecordProcessingFinished = true;
    setStatusText(2, QString());
    m_finishing = false;
    if (!outcome.message.isEmpty()) {
        // Over the window, without waiting for the answer: this step often runs inside a frame's
        // message processing, where a box that waited would hold the live picture until it was
        // closed. A closing window waits for it, or the program would end under it.
        ShowInfoOver(this, MessageKind::Warning, outcome.message, outcome.detail,
                     m_destroyed || m_closeAfterFinishing);
    }
    if (m_closeAfterFinishing) {
        close(); // the user closed the window while FFmpeg ran
    }
}

void TForm1::motiondetectcbClick() {
    const bool on = motiondetectcb->isChecked();
    highlightcb->setEnabled(on);
    if (!on) {
        detection_video = false;
        detection = false;
        if (recording) {
            StopRecording();
        }
    }
    setRecordButtonFace();
}

void TForm1::Beep(int frequencyHz, int durationMs) {
    if (m_services.sounds) {
        m_services.sounds->beep(frequencyHz, durationMs);
    }
}

void TForm1::MotionBegin(TMotionDetect*) {
    if (motionbeep) {
        Beep(880, 100);
    }
    if (detectmakesnapshot) {
        detection = true;
        snapshotbtnClick(nullptr);
        detection = false;
    }
    if (detectmakevideo && !recording) {
        detection_video = true;
        StartRecording();
    }
}

void TForm1::MotionEnd(TMotionDetect*) {
    if (motionbeep) {
        Beep(440, 100);
    }
    if (!detection_video) {
        return; // a manual recording goes on
    }
    if (recording) {
        StopRecording();
    }
    detection_video = false;
    m_pipeline.motioninit = true;
}

} // namespace pixmora
