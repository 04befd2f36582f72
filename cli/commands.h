#pragma once
// The four commands, each given its parsed options. They run on the calling thread's event loop
// (a QCoreApplication must exist) and return the exit code (command_camera.h).

#include "capture/capture_backend.h"
#include "cli/cli_values.h"
#include "cli/command_settings.h"

#include <QDateTime>
#include <QString>
#include <QTextStream>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pixmora::cli {

struct CommandContext {
    std::shared_ptr<CaptureBackend> backend;
    std::function<uint32_t()> tickMs; // empty: the monotonic clock
    QTextStream* out = nullptr;       // results: files made, the camera list, event lines
    QTextStream* err = nullptr;       // reasons of failures, notes, the progress line
    bool terminal = false;            // err is a terminal: show a progress line
    CommandSettings settings;
    QString picturesFolder;
    QString videosFolder;

    // Writes "pixmora: <why>" to err and returns code: `return context.fail(kExitUsage, why);`.
    int fail(int code, const QString& why) const {
        *err << "pixmora: " << why << Qt::endl;
        return code;
    }
};

struct ListOptions {
    bool json = false;
    bool all = false; // also the formats the program cannot show
};

struct CameraOptions {
    QString camera;
    std::optional<FrameSize> size;
    std::optional<uint32_t> fourCC; // empty: YUY2 or MJPG, as the window chooses
};

struct SnapshotOptions {
    QString file;
    CameraOptions camera;
    int skip = -1; // -1: a second's frames
    bool effects = false;
    int count = 1;
    double interval = 1.0; // seconds
};

struct RecordOptions {
    double seconds = 0;
    QString file;
    QString camera;
    int outputframesize = -1; // -1: the settings'
    int outputframerate = -1;
    bool effects = false;
};

struct WatchOptions {
    QString camera;
    double forSeconds = 0;  // 0: until stopped
    uint64_t keepBytes = 0; // 0: no cap
    QStringList onEvent;    // program and its arguments; the file's path is added
    double armDelay = 0;
    bool effects = false;
};

// The time of a watch event line: ISO 8601 with the offset from UTC, "2026-12-13T17:25:17+01:00",
// so that lines from machines in other zones, or across a daylight-saving change, sort right.
QString EventTime(const QDateTime& time);

int RunList(CommandContext& context, const ListOptions& options);
int RunSnapshot(CommandContext& context, const SnapshotOptions& options);
int RunRecord(CommandContext& context, const RecordOptions& options);
int RunWatch(CommandContext& context, const WatchOptions& options);

} // namespace pixmora::cli
