#pragma once
// Runs FFmpeg with an argument list (QProcess, no shell) and waits for it while the program's
// events are handled, so the window stays alive; reports its "-progress" output as status text.
// User-interface thread only. Events handled while waiting may run any handler of the program.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace pixmora {

struct FfmpegRunResult {
    enum class Outcome { Ok, NotExecutable, FailedToStart, Crashed, ExitCode };
    Outcome outcome = Outcome::FailedToStart;
    int exitCode = -1;
    // Why it failed, for the user and the log: "FFmpeg exited with code 1: <its last error line>".
    QString error;
    bool ok() const { return outcome == Outcome::Ok; }
};

// Starts program with arguments and waits until it has ended. Only a normal exit with code 0 is
// success. progress (may be empty) receives ProgressText(converted, totalUs) whenever FFmpeg
// reports progress. A failure is logged once (category pixmora.media).
FfmpegRunResult RunFfmpeg(const QString& program, const QStringList& arguments, int64_t totalUs,
                          const std::function<void(const QString&)>& progress);

} // namespace pixmora
