#pragma once
// The camera of a command: found by name or list position, opened through the window's frame
// source (TVideoImage) at the size asked for or the one the window would choose, its frames
// converted and handed to the command on the event loop's thread.

#include "capture/capture_backend.h"
#include "capture/video_image.h"
#include "cli/cli_values.h"
#include "mylib/bitmap24.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pixmora::cli {

// The exit codes of the commands.
enum ExitCode : int {
    kExitDone = 0,
    kExitUsage = 2,        // wrong arguments
    kExitNoCamera = 3,     // no such camera
    kExitCameraFailed = 4, // the camera is busy or failing
    kExitOutput = 5,       // an output could not be written
};

// The position in names of the camera asked for: "" the first, a number its list position from
// 0, else its name (blanks around it and letter case do not count); -1 when there is none.
int FindCamera(const std::vector<std::string>& names, const QString& wanted);

// The entry of sizes (TVideoImage::GetListOfSupportedVideoSizes) of that size and format: any
// format the program can show (ParseFourCC; 0 is RGB); without a format YUY2 or MJPG, the first
// listed, as the window offers them. -1 when there is none.
int FindSizeEntry(const std::vector<std::string>& sizes, const std::optional<FrameSize>& size,
                  std::optional<uint32_t> fourCC);

class CommandCamera {
public:
    struct Request {
        QString camera;                 // name or list position; empty: the first
        std::optional<FrameSize> size;  // empty: the size the window opens at
        std::optional<uint32_t> fourCC; // empty: YUY2 or MJPG, as the window chooses
    };

    // backend: shared with the caller; tickMs as for createVideoImage.
    CommandCamera(std::shared_ptr<CaptureBackend> backend, std::function<uint32_t()> tickMs = {});
    ~CommandCamera();

    // Opens and starts the camera: kExitDone, or the exit code with the reason in plain words in
    // error (no such camera, a size it lacks, busy or failing).
    int open(const Request& request, QString& error);
    // Stops the camera; frames no longer arrive.
    void close();

    // Each frame's picture, with the frame source's new-frame event (UI thread; the handler may
    // change it in place; the bitmap is reused for a later frame).
    std::function<void(Bitmap24& frame)> onFrame;
    // Each frame as it is handed over, before it is skipped.
    std::function<void()> onArrival;
    // The next n frames are counted, not converted or handed on (a camera settling).
    void skipFrames(int n) { m_skip = n; }
    // The camera stopped sending pictures (unplugged, stalled), in plain words.
    std::function<void(const QString& why)> onStopped;

    const QString& name() const { return m_name; }
    // Frames per second the camera reported for its stream; 30 when it did not say.
    double reportedFrameRate() const;
    // The rate measured over the frames so far; 0 until measured.
    double measuredFrameRate() const;
    TVideoImage* source() const { return m_source.get(); }

private:
    std::shared_ptr<CaptureBackend> m_backend;
    std::function<uint32_t()> m_tickMs;
    std::unique_ptr<TVideoImage> m_source;
    QString m_name;
    int m_skip = 0;
};

} // namespace pixmora::cli
