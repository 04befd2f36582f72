#pragma once
// Runs FFmpeg with an argument list (QProcess, no shell) without waiting for it: its "-progress"
// output is reported as status text and its end by a signal. User-interface thread only (the
// thread of the event loop that delivers the process's signals).

#include "media/ffmpeg_progress.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace pixmora {

struct FfmpegRunResult {
    enum class Outcome { Ok, NotExecutable, FailedToStart, Crashed, ExitCode };
    Outcome outcome = Outcome::FailedToStart;
    int exitCode = -1;
    // Why it failed, for the user and the log: "FFmpeg exited with code 1: <its last error line>".
    QString error;
    bool ok() const { return outcome == Outcome::Ok; }
};

// The "ffmpeg" executable found on the search path; empty when there is none.
QString FindFfmpegOnPath();
// The FFmpeg location at start-up: the stored one when the settings file holds the key
// "FFMpegLocation" (also when it is empty: the user chose no conversion), otherwise, on a first
// start, FindFfmpegOnPath(), so a new user's recordings become MP4 without a trip to the options.
// The window and the commands without it both start from it.
QString FfmpegLocationAtStart(bool keyPresent, const QString& stored);

class FfmpegRunner : public QObject {
    Q_OBJECT
public:
    explicit FfmpegRunner(QObject* parent = nullptr);
    // FFmpeg runs this much nicer than the program (Linux), and at the lowest best-effort I/O
    // priority.
    static constexpr int kNiceIncrement = 10;
    // A running FFmpeg is killed (its result is not reported).
    ~FfmpegRunner() override;

    // Starts program with arguments and returns at once; finished() follows exactly once, also
    // when the program cannot be started (then from the event loop, never inside this call).
    // Only a normal exit with code 0 is success. totalUs: the video's length, the "of" part of
    // the progress text. One run at a time.
    void start(const QString& program, const QStringList& arguments, int64_t totalUs);
    bool running() const { return m_process.state() != QProcess::NotRunning || m_pending; }
    // Kills a running FFmpeg and waits until it has gone; finished() does not follow.
    void cancel();

signals:
    // ProcessText(converted, totalUs): "00:00 of 00:10" once at the start, then whenever FFmpeg
    // reports progress.
    void progress(const QString& text);
    // The run has ended; a failure has been logged once (category pixmora.media).
    void finished(const pixmora::FfmpegRunResult& result);

private:
    void readProgress();
    void readErrors();
    void processEnded();
    void report(FfmpegRunResult result);

    QProcess m_process;
    FfmpegProgressParser m_parser;
    QByteArray m_errors;
    int64_t m_totalUs = 0;
    bool m_pending = false; // a run whose finished() has not been emitted yet
};

} // namespace pixmora
