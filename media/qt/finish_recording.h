#pragma once
// FinishRecording's file work, started once the writer has ended: convert the temporary
// motion-JPEG file into an MP4 with FFmpeg, or move it into the videos folder, and say what the
// user must be told. Also where the temporary file lives and the start-up recovery.
// User-interface thread only; FFmpeg runs without anybody waiting for it.

#include "media/qt/ffmpeg_runner.h"
#include "media/recording.h"

#include <QObject>
#include <QString>

namespace pixmora {

// The temporary recording file: "tmp.mjpeg" in the folder "pixmora" of the user's cache folder
// (~/.cache/pixmora), a folder only the user may write. Without a cache folder: a folder
// "pixmora-<user id>" in the temporary folder, which Recorder refuses unless the user owns it.
QString RecordingTempFile();

struct FinishRequest {
    QString tmpmjpeg;
    QString videosFolder;
    // The file the user named (a command's FILE, ".mp4" or ".mjpeg"): the MP4 is made there, and
    // a motion-JPEG file is kept beside it under the same name with ".mjpeg". A name taken by then
    // is never replaced: the first free name numbered beside it is used ("clip_0000000.mp4").
    // Empty: named as the window names recordings, in videosFolder.
    QString outputFile;
    // videosFolder is a folder the user named rather than the videos folder: messages name it.
    bool userFolder = false;
    QString ffmpeg;           // FFmpeg's full name; empty: no conversion
    int outputbitrate = -1;   // kbit/s
    int outputframerate = 0;  // index into the frame-rate list
    double currentFps = 0;    // the camera's rate now (TVideoImage)
    RecordingSummary summary; // Recorder::writerEnded()
    // Why the recording ended before the user stopped it, in the camera's words ("The camera
    // ... was disconnected."); empty when it was stopped as usual.
    QString stopReason;
};

struct FinishOutcome {
    QString outputFile;     // the MP4 or motion-JPEG file made; empty when none
    bool converted = false; // outputFile is an MP4; otherwise a kept motion-JPEG file (message says
                            // why when a conversion was asked for)
    // The recording ended before it was stopped: writing failed or the camera stopped.
    bool stoppedEarly = false;
    // One message for the user (ShowInfo), empty when all went well: a failed conversion, a failed
    // move, a recording that stopped early (full disk, the camera stopped sending pictures) or
    // frames that could not be queued.
    QString message;
    QString detail;
};

// Converts (FFmpeg configured) or moves the recording. A conversion that fails in any way (FFmpeg
// missing, not executable, crashed, non-zero exit) removes the empty or partial MP4 and moves the
// motion-JPEG file into the videos folder instead. After success the temporary file is gone (a
// conversion removes it); when even the move fails it stays, and the next start recovers it. A
// recording without frames makes no file.
class FinishRecordingFiles : public QObject {
    Q_OBJECT
public:
    explicit FinishRecordingFiles(QObject* parent = nullptr);
    // A conversion still running is cut short and its partial MP4 removed; the temporary file
    // stays for the start-up recovery.
    ~FinishRecordingFiles() override;

    // Begins the work and returns; finished() follows once (from the event loop, never inside
    // this call). A move is done on the event loop's next turn; a conversion runs while events
    // are handled.
    void start(const FinishRequest& request);
    bool running() const { return m_running; }

signals:
    // FFmpeg's status text ("00:03 of 00:10") for status panel 2.
    void progress(const QString& text);
    void finished(const pixmora::FinishOutcome& outcome);

private:
    void conversionEnded(const FfmpegRunResult& run);
    // Moves the file unless converted, adds the recording's troubles and reports.
    void complete(const QString& conversionError);
    void move(bool convert, const QString& conversionError);
    // "Could not move file into videos folder", or into the folder the user named.
    QString couldNotMove() const;

    FfmpegRunner m_ffmpeg;
    FinishRequest m_request;
    FinishOutcome m_outcome;
    std::string m_mp4; // the conversion's output file
    bool m_running = false;
};

// Shown when the user asks for a recording while the previous one is still draining or being
// converted (Recorder::canStart() is false): "The previous recording is still being processed.
// Please wait." A motion start at that moment is skipped without a message.
QString RecordingBusyMessage();

// Start-up recovery (RecoverUnreleasedRecording) with the message to show once: "A recording that
// was not finished has been saved" and the file's name. Empty message when nothing was there.
FinishOutcome RecoverRecordingAtStart(const QString& tmpmjpeg, const QString& videosFolder);

} // namespace pixmora
