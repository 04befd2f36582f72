// "pixmora record" and "pixmora watch": the window's capture session (the recording and its rate,
// the motion reactions, the pictures kept before a motion start) and motion detector, driven by
// the command instead of the window's buttons; the commands print what the session says.
#include "cli/command_camera.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/progress_line.h"
#include "cli/signal_pipe.h"

#include "imaging/pipeline.h"
#include "media/qt/capture_session.h"
#include "media/qt/finish_recording.h"
#include "media/recording.h"
#include "media/snapshot.h"
#include "media/storage_cap.h"
#include "mylib/qt/log_qt.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <cmath>
#include <list>

#include <unistd.h>

namespace pixmora::cli {

namespace {

// Converts a std::string from the media code (file names, error texts) to a QString, decoding it
// as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The recording's own temporary file beside the window's, so that a command never touches a
// recording the window is making.
QString CommandTempFile() {
    // The process id in the name keeps two commands running at once apart: with pid 4242 the file
    // is command-4242.mjpeg, in the folder of RecordingTempFile().
    return QFileInfo(RecordingTempFile()).absolutePath() +
           QStringLiteral("/command-%1.mjpeg").arg(::getpid());
}

// A command's session on `camera` with `settings` (the command may change them as it runs); its
// recordings are finished into `file` (a file the user named; empty: named as the window does) in
// `folder`, through FFmpeg when `ffmpeg` is set. `userFolder`: the folder is the user's, not the
// videos folder.
CaptureSession::Hooks SessionHooks(const CommandCamera& camera, const CaptureSettings& settings,
                                   const QString& folder, const QString& file, bool userFolder,
                                   const QString& ffmpeg, int outputbitrate) {
    // The hooks are the session's only view of the camera and settings, so the session reads the
    // command's current values whenever it calls them.
    CaptureSession::Hooks hooks;
    // Captured by reference: the camera and the settings must outlive the session holding these
    // hooks, and in both commands they are declared before it.
    hooks.source = [&camera] { return camera.source(); };
    // Returns a copy of the settings as they are at each call, so a change the command makes
    // later, such as motionArmed in the watch, reaches the session.
    hooks.settings = [&settings] { return settings; };
    FinishRequest request;
    request.videosFolder = folder;
    request.outputFile = file;
    request.userFolder = userFolder;
    request.ffmpeg = ffmpeg;
    request.outputbitrate = outputbitrate;
    request.outputframerate = settings.outputframerate;
    // The request is captured by value, and each call returns that copy.
    hooks.finishSettings = [request] { return request; };
    return hooks;
}

// "00:03"
QString Clock(int64_t seconds) {
    // Minutes and seconds, each padded to two digits: 185 gives "03:05". Minutes do not roll over
    // into hours, so 3725 gives "62:05".
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace

// Local time in ISO 8601 form with the UTC offset written as ±HH:MM. For an offset of -19800
// seconds, minutes is 330, so the suffix is "-05:30". A zero offset gives "+00:00".
QString EventTime(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(QChar(offset < 0 ? u'-' : u'+'))
               .arg(minutes / 60, 2, 10, QChar(u'0'))
               .arg(minutes % 60, 2, 10, QChar(u'0'));
}

// Records one video. The first camera frame starts the recording, and the duration timer, a signal
// or a camera failure stops it. The loop ends when the session reports the finished file or when
// something fails earlier, and the loop's exit code is returned.
int RunRecord(CommandContext& context, const RecordOptions& options) {
    QTextStream& err = *context.err;
    OutputTarget target;
    QString error;
    // Only .mp4 and .mjpeg names are accepted as a file. When the target is a folder, the session
    // names the file as the window does.
    int code = ResolveOutput(options.file, {QStringLiteral("mp4"), QStringLiteral("mjpeg")}, target,
                             error);
    if (code != kExitDone) {
        return context.fail(code, error);
    }
    const CommandSettings& settings = context.settings;
    const QString folder = target.isFolder ? target.path : QFileInfo(target.path).absolutePath();
    const bool mjpegAsked = !target.isFolder && target.suffix == QLatin1String("mjpeg");
    // Asking for .mjpeg passes an empty FFmpeg path to the finish request. The empty path also
    // tells the finished handler that no conversion was expected.
    const QString ffmpeg = mjpegAsked ? QString() : settings.ffmpeg;
    // A negative option value means the option was not given, so the saved settings' value is used
    // instead.
    const int outputframesize =
        options.outputframesize >= 0 ? options.outputframesize : settings.outputframesize;
    const int outputframerate =
        options.outputframerate >= 0 ? options.outputframerate : settings.outputframerate;

    CommandCamera camera(context.backend, context.tickMs);
    CaptureSettings captureSettings;
    captureSettings.outputframesize = outputframesize;
    captureSettings.outputframerate = outputframerate;
    // Every frame is for the recording: none is skipped while an earlier one is handled.
    captureSettings.recordingAhead = true;
    // userFolder is true because the folder comes from the command line, whether it was named
    // directly or taken from the named file's parent.
    CaptureSession session(CommandTempFile(),
                           SessionHooks(camera, captureSettings, folder,
                                        target.isFolder ? QString() : target.path, true, ffmpeg,
                                        settings.outputbitrate));

    code = camera.open({options.camera, std::nullopt, std::nullopt}, error);
    if (code != kExitDone) {
        return context.fail(code, error);
    }
    session.updateDelivery();

    QEventLoop loop;
    SignalPipe signalPipe;
    QTimer duration;
    duration.setSingleShot(true);
    QTimer progress;
    progress.setInterval(1000);
    QTimer firstFrameTimer;
    firstFrameTimer.setSingleShot(true);
    QElapsedTimer elapsed;
    PipelineSettings pipelineSettings;
    pipelineSettings.colour = settings.colour;
    PipelineState pipelineState;
    ColourRequests requests;
    bool cameraFailed = false;
    // Whole seconds for the progress line, rounded up: 2.1 seconds shows a total of 00:03.
    const int64_t totalSeconds = std::llround(std::ceil(options.seconds));

    ProgressLine progressLine(err, context.terminal);
    const auto showProgress = [&](const QString& text) { progressLine.show(text); };
    const auto endProgress = [&] { progressLine.end(); };

    // Set when the recording could not start. The handler is not cleared from inside itself: that
    // would destroy the running closure.
    bool notStarted = false;
    // The first frame both cancels the no-picture timeout and starts the recording. Once elapsed
    // is valid, a start has been made, so the recording is not started again when the state
    // returns to Idle after it ends.
    camera.onFrame = [&](Bitmap24& frame) {
        if (notStarted) {
            return;
        }
        firstFrameTimer.stop();
        if (session.recordingState() == RecordingSession::State::Idle && !elapsed.isValid()) {
            // An empty return means the recording started; otherwise the text is the reason, and
            // the loop ends with kExitOutput.
            const QString why = session.startRecording(false);
            if (!why.isEmpty()) {
                notStarted = true;
                loop.exit(
                    context.fail(kExitOutput, QStringLiteral("Cannot start recording: ") + why));
                return;
            }
            elapsed.start();
            // QTimer takes an int count of milliseconds, so the length is capped at INT32_MAX ms,
            // about 24.8 days.
            duration.start(static_cast<int>(std::min<double>(options.seconds * 1000, INT32_MAX)));
            progress.start();
            showProgress(QStringLiteral("Recording %1 of %2").arg(Clock(0), Clock(totalSeconds)));
        }
        // Frames that arrive after the recording has stopped, for example while it is being
        // finished, are dropped here.
        if (!session.isRecording()) {
            return;
        }
        // Effects run only when --effects was given and frameDue() is true, so the pipeline is
        // skipped for frames the session will not use.
        if (options.effects && session.frameDue()) {
            RunFramePipeline(frame, pipelineSettings, requests, pipelineState);
        }
        session.frameFinished(frame);
    };
    // A failure during recording stops it with the reason, and the finished handler then returns
    // kExitCameraFailed. Before any start, the command fails at once. In any other state, only the
    // flag is set.
    camera.onStopped = [&](const QString& why) {
        cameraFailed = true;
        if (session.isRecording()) {
            session.stopRecording(why);
        } else if (session.recordingState() == RecordingSession::State::Idle) {
            loop.exit(context.fail(kExitCameraFailed, why));
        }
    };
    // Fires only if no frame arrives within kFirstFrameTimeoutMs, because the first frame stops
    // this timer.
    QObject::connect(&firstFrameTimer, &QTimer::timeout, [&] {
        loop.exit(
            context.fail(kExitCameraFailed,
                         QStringLiteral("The camera \"%1\" sent no picture.").arg(camera.name())));
    });
    firstFrameTimer.start(kFirstFrameTimeoutMs);
    // Stopping does not end the loop: the loop keeps running until recordingFinished reports the
    // file.
    QObject::connect(&duration, &QTimer::timeout, [&] { session.stopRecording(); });
    QObject::connect(&progress, &QTimer::timeout, [&] {
        showProgress(QStringLiteral("Recording %1 of %2")
                         .arg(Clock(elapsed.elapsed() / 1000), Clock(totalSeconds)));
    });
    // A signal during recording stops it so the file is still finished. Before recording starts,
    // the command ends with kExitDone. While the recording is finishing, the signal is ignored,
    // and a second one gets the default action because the handlers are one-shot.
    QObject::connect(&signalPipe, &SignalPipe::received, [&] {
        if (session.isRecording()) {
            session.stopRecording();
        } else if (session.recordingState() == RecordingSession::State::Idle) {
            loop.exit(kExitDone); // nothing recorded yet
        }
    });
    QObject::connect(&session, &CaptureSession::recordingStopping, [&] {
        // The timers and the progress line stop here, so the "Converting" line that may follow
        // starts on a line of its own.
        duration.stop();
        progress.stop();
        endProgress();
        // The camera is freed at once; not from inside its own frame call.
        QMetaObject::invokeMethod(
            &loop, [&camera] { camera.close(); }, Qt::QueuedConnection);
    });
    QObject::connect(&session, &CaptureSession::recordingFinishing, [&](const QString& text) {
        showProgress(QStringLiteral("Converting ") + text);
    });
    QObject::connect(
        &session, &CaptureSession::recordingFinished, [&](const FinishOutcome& outcome) {
            endProgress();
            // A camera failure outranks an output error. Otherwise a message becomes kExitOutput
            // only if writing stopped early or FFmpeg was used, so a message from a plain
            // motion-JPEG finish is printed without failing the command.
            int result = cameraFailed ? kExitCameraFailed : kExitDone;
            if (!outcome.message.isEmpty()) {
                err << "pixmora: " << outcome.message << ": " << outcome.detail << Qt::endl;
                if (result == kExitDone && (outcome.stoppedEarly || !ffmpeg.isEmpty())) {
                    result = kExitOutput; // writing failed, or FFmpeg did
                }
            }
            // No file came out, so the command fails: with kExitOutput, unless a camera failure
            // code is already set.
            if (outcome.outputFile.isEmpty()) {
                loop.exit(result == kExitDone ? kExitOutput : result);
                return;
            }
            if (ffmpeg.isEmpty() && !target.isFolder && target.suffix == QLatin1String("mp4")) {
                err << "pixmora: FFmpeg is not set up; the video is kept as motion-JPEG."
                    << Qt::endl;
            }
            *context.out << outcome.outputFile << Qt::endl;
            loop.exit(result);
        });

    code = loop.exec();
    // The handlers capture locals of this function by reference, so they are cleared before those
    // locals go away. close() here also covers exits where the queued close from recordingStopping
    // never ran, such as a failed start.
    camera.onFrame = nullptr;
    camera.onStopped = nullptr;
    camera.close();
    return code;
}

namespace {

// Runs the --on-event program for each finished file, without a shell, and logs how it ended.
class EventHook {
public:
    explicit EventHook(QStringList command)
        : m_command(std::move(command)) {}
    // Waits up to 10 seconds for each hook still running, one after another, so the watch's exit
    // can be held up by hooks that are slow to end.
    ~EventHook() {
        for (QProcess& process : m_processes) {
            process.waitForFinished(10000);
        }
    }

    // The command's first word is the program, and the rest plus the file name are its arguments:
    // ["notify", "-q"] with a.jpg runs notify -q a.jpg. With no command set, nothing runs.
    void run(const QString& fileName) {
        if (m_command.isEmpty()) {
            return;
        }
        // Processes that have ended are pruned first, so the list does not grow over a long watch.
        // std::list keeps each QProcess at a fixed address, which the errorOccurred handler relies
        // on because it captures the process by reference.
        std::erase_if(m_processes,
                      [](const QProcess& p) { return p.state() == QProcess::NotRunning; });
        QProcess& process = m_processes.emplace_back();
        // The hook writes to the command's own standard output and error, and reads from the null
        // device rather than the command's input.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        const QString program = m_command.first();
        QObject::connect(&process, &QProcess::finished,
                         [program](int exitCode, QProcess::ExitStatus status) {
                             // Only failures are logged: a crash, or an exit with a code other
                             // than 0.
                             if (status != QProcess::NormalExit || exitCode != 0) {
                                 qCWarning(lcApp).noquote()
                                     << "--on-event:" << program
                                     << (status == QProcess::NormalExit
                                             ? QStringLiteral("exited with code %1").arg(exitCode)
                                             : QStringLiteral("crashed"));
                             }
                         });
        QObject::connect(
            &process, &QProcess::errorOccurred, [program, &process](QProcess::ProcessError e) {
                if (e == QProcess::FailedToStart) {
                    qCWarning(lcApp).noquote() << "--on-event:" << program
                                               << "could not be started:" << process.errorString();
                }
            });
        process.start(program, m_command.mid(1) << fileName);
    }

private:
    QStringList m_command;
    std::list<QProcess> m_processes;
};

// One watch: the camera, the session and the detector, and what the command prints and runs for
// each event of the session. Lives on the stack of RunWatch while its event loop runs.
class WatchCommand {
public:
    // The session gets the videos folder, no named file and userFolder false. The capture settings
    // are filled in the constructor body after the session exists; the session's settings hook
    // still sees them because it reads them by reference.
    WatchCommand(CommandContext& context, const WatchOptions& options)
        : m_context(context)
        , m_options(options)
        , m_settings(context.settings)
        , m_camera(context.backend, context.tickMs)
        , m_session(CommandTempFile(),
                    SessionHooks(m_camera, m_captureSettings, context.videosFolder, QString(),
                                 false, m_settings.ffmpeg, m_settings.outputbitrate))
        , m_hook(options.onEvent) {
        m_captureSettings.outputframesize = m_settings.outputframesize;
        m_captureSettings.outputframerate = m_settings.outputframerate;
        m_captureSettings.motionSnapshot = m_settings.detectmakesnapshot;
        m_captureSettings.motionVideo = m_settings.detectmakevideo;
        m_forTimer.setSingleShot(true);
        m_firstFrameTimer.setSingleShot(true);
        if (options.effects) {
            m_pipelineSettings.colour = m_settings.colour;
        }
        // The pipeline's motion step uses this detector, the same one that run() attaches to the
        // session.
        m_pipelineState.motiondetector = &m_detector;
    }

    // Opens the camera, loads the motion settings and the mask for it, wires the session and the
    // timers, then runs the loop until end() or a finished recording exits it. The camera handlers
    // are cleared before the members they capture go away.
    int run() {
        QString error;
        const int code = m_camera.open({m_options.camera, std::nullopt, std::nullopt}, error);
        if (code != kExitDone) {
            return m_context.fail(code, error);
        }
        // The window's motion settings, and the mask painted for this camera.
        const MotionSettings motion =
            ReadMotionSettings(SettingsFileName(), m_camera.source()->DeviceIdentity());
        ApplyMotionSettings(m_detector, motion);
        m_session.attachDetector(m_detector);
        m_session.setSecondsBefore(motion.secondsBefore);
        connectSession();
        m_camera.onFrame = [this](Bitmap24& frame) { onFrame(frame); };
        // Any running recording is stopped with the camera's reason, and end() then waits for it
        // to finish before the loop exits.
        m_camera.onStopped = [this](const QString& why) {
            err() << "pixmora: " << why << Qt::endl;
            m_session.stopRecording(why);
            end(kExitCameraFailed);
        };
        QObject::connect(&m_firstFrameTimer, &QTimer::timeout, [this] {
            err() << "pixmora: The camera \"" << m_camera.name() << "\" sent no picture."
                  << Qt::endl;
            end(kExitCameraFailed);
        });
        m_firstFrameTimer.start(kFirstFrameTimeoutMs);
        // A forSeconds of 0 or less means the watch runs until a signal or a failure.
        if (m_options.forSeconds > 0) {
            m_forTimer.start(
                static_cast<int>(std::min<double>(m_options.forSeconds * 1000, INT32_MAX)));
        }
        QObject::connect(&m_forTimer, &QTimer::timeout, [this] { end(kExitDone); });
        QObject::connect(&m_signalPipe, &SignalPipe::received, [this] { end(kExitDone); });

        const int result = m_loop.exec();
        m_camera.onFrame = nullptr;
        m_camera.onStopped = nullptr;
        m_camera.close();
        return result;
    }

private:
    QTextStream& err() { return *m_context.err; }
    QTextStream& out() { return *m_context.out; }

    void connectSession() {
        QObject::connect(&m_session, &CaptureSession::motionBegan,
                         [this] { event(QStringLiteral("motion")); });
        QObject::connect(&m_session, &CaptureSession::motionSnapshotDue,
                         [this] { saveMotionSnapshot(); });
        // An empty reason is not reported. A real reason ends the watch with kExitOutput.
        QObject::connect(&m_session, &CaptureSession::motionRecordingNotStarted,
                         [this](const QString& why) {
                             if (!why.isEmpty()) {
                                 err() << "pixmora: Cannot start recording: " << why << Qt::endl;
                                 end(kExitOutput);
                             }
                         });
        QObject::connect(&m_session, &CaptureSession::motionEnded, [this] {
            event(QStringLiteral("still"));
            // The detector is re-initialised after each motion, as it is on every frame while
            // disarmed.
            m_pipelineState.motioninit = true;
        });
        QObject::connect(&m_session, &CaptureSession::recordingFinished,
                         [this](const FinishOutcome& outcome) { recordingFinished(outcome); });
    }

    // The first frame starts the arm-delay clock and prints the "watching" line. The detector and
    // the session's motion handling are armed only once armDelay seconds have passed, and never
    // after end(). With an armDelay of 5, a frame 4.9 seconds after the first is not armed, and
    // one at 5.0 seconds is.
    void onFrame(Bitmap24& frame) {
        m_firstFrameTimer.stop();
        if (!m_sinceFirstFrame.isValid()) {
            m_sinceFirstFrame.start();
            event(QStringLiteral("watching"), m_camera.name());
        }
        const bool armed = !m_ending && m_sinceFirstFrame.elapsed() >= m_options.armDelay * 1000;
        m_pipelineSettings.motiondetect = armed;
        m_captureSettings.motionArmed = armed;
        if (!armed) {
            m_pipelineState.motioninit = true;
        }
        RunFramePipeline(frame, m_pipelineSettings, m_requests, m_pipelineState);
        m_session.frameFinished(frame);
        // saveMotionSnapshot writes this copy, which the pipeline has already run on. Before any
        // frame arrives, the copy is empty and no snapshot is saved.
        m_lastbmp.assign(frame);
    }

    void saveMotionSnapshot() {
        if (m_lastbmp.empty()) {
            return;
        }
        const SnapshotResult saved = SaveSnapshot(m_lastbmp, m_context.picturesFolder.toStdString(),
                                                  m_settings.saveAsType, true);
        if (saved.ok()) {
            fileMade(QStringLiteral("snapshot"), Q(saved.fileName));
        } else {
            err() << "pixmora: Could not save file " << Q(saved.fileName) << ": " << Q(saved.error)
                  << Qt::endl;
            end(kExitOutput); // no motion recording starts after it
        }
    }

    // The video's line comes first, then any message. An early stop ends the watch only while no
    // failure is recorded and end() has not run. During an ending, this finish is what end()
    // waited for, so the loop exits with the kept result.
    void recordingFinished(const FinishOutcome& outcome) {
        if (!outcome.outputFile.isEmpty()) {
            fileMade(QStringLiteral("video"), outcome.outputFile);
        }
        if (!outcome.message.isEmpty()) {
            err() << "pixmora: " << outcome.message << ": " << outcome.detail << Qt::endl;
            if (outcome.stoppedEarly && m_result == kExitDone && !m_ending) {
                end(kExitOutput); // writing failed (a full disk)
                return;
            }
        }
        if (m_ending) {
            m_loop.exit(m_result);
        }
    }

    // One line on standard output: the time with its offset, what happened, the file.
    void event(const QString& what, const QString& file = QString()) {
        out() << EventTime(QDateTime::currentDateTime()) << ' ' << what;
        if (!file.isEmpty()) {
            out() << ' ' << file;
        }
        out() << Qt::endl;
    }

    // A snapshot or video is finished: its line, the hook, then the storage cap.
    void fileMade(const QString& kind, const QString& fileName) {
        // The order matters: the line is printed, the hook is run on the file, and only then may
        // the storage cap remove files. A keepBytes of 0 or less turns the cap off.
        event(kind, fileName);
        m_hook.run(fileName);
        if (m_options.keepBytes > 0) {
            const CapResult cap = EnforceStorageCap(m_context.picturesFolder.toStdString(),
                                                    m_context.videosFolder.toStdString(),
                                                    m_options.keepBytes, fileName.toStdString());
            // Each file the cap removed gets its own "removed" line, after the line of the file
            // that caused it.
            for (const std::string& removed : cap.removed) {
                event(QStringLiteral("removed"), Q(removed));
            }
            if (!cap.error.empty()) {
                qCWarning(lcMedia).noquote() << "Storage cap:" << Q(cap.error);
            }
        }
    }

    // Ends the watch: a running recording is finished first.
    void end(int code) {
        // Only the first failure code is kept: a later failure cannot replace it, and
        // end(kExitDone) after a failure leaves the failure in place.
        if (m_result == kExitDone) {
            m_result = code;
        }
        // m_ending disarms motion in onFrame and tells recordingFinished to exit the loop.
        m_ending = true;
        m_forTimer.stop();
        m_session.close();
        // With no recording running, the loop exits now; otherwise it exits in recordingFinished
        // once the recording is finished.
        if (m_session.recordingState() == RecordingSession::State::Idle) {
            m_loop.exit(m_result);
        }
    }

    CommandContext& m_context;
    const WatchOptions& m_options;
    const CommandSettings& m_settings;
    CommandCamera m_camera;
    CaptureSettings m_captureSettings; // read by the session through its hooks
    CaptureSession m_session;
    QEventLoop m_loop;
    SignalPipe m_signalPipe;
    EventHook m_hook;
    QTimer m_forTimer;
    QTimer m_firstFrameTimer;
    // Invalid until the first frame arrives; from then on it measures the arm delay.
    QElapsedTimer m_sinceFirstFrame;
    TMotionDetect_bmp m_detector;
    PipelineSettings m_pipelineSettings;
    PipelineState m_pipelineState;
    ColourRequests m_requests;
    Bitmap24 m_lastbmp;
    bool m_ending = false;
    // Stays kExitDone until end() sets the first failure code.
    int m_result = kExitDone;
};

} // namespace

// Refuses to run when neither snapshots nor videos are chosen. It then prepares only the folders
// that will be written, snapshots first, and returns the first failing folder's code.
int RunWatch(CommandContext& context, const WatchOptions& options) {
    const CommandSettings& settings = context.settings;
    if (!settings.detectmakesnapshot && !settings.detectmakevideo) {
        return context.fail(kExitUsage,
                            QStringLiteral("The settings take neither snapshots nor videos on "
                                           "motion. Choose them in the window's Options: \"Take "
                                           "a snapshot when motion is detected\" or \"Take a "
                                           "video when motion is detected\"."));
    }
    QString error;
    int code = kExitDone;
    if (settings.detectmakesnapshot) {
        code = PrepareFolder(context.picturesFolder, error);
    }
    if (code == kExitDone && settings.detectmakevideo) {
        code = PrepareFolder(context.videosFolder, error);
    }
    if (code != kExitDone) {
        return context.fail(code, error);
    }
    return WatchCommand(context, options).run();
}

} // namespace pixmora::cli
