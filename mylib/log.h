#pragma once
// The log hook of the Qt-free core. Code in mylib/, capture/, imaging/ and media/ reports what
// failed and why through Log(); the program routes these lines into its Qt logging categories
// ("pixmora.<area>", see mylib/qt/log_qt.h), tests capture them with tests/support/log_capture.h.
// Without a sink the lines go to standard error.
//
// Say what failed and why, once, where it happens: "VIDIOC_STREAMON on /dev/video0: No space
// left on device". A condition that repeats per frame is logged the first time only (the caller
// keeps the flag). Warnings are things the program survives; errors end what the user asked for.
//
// Any thread may call Log(). SetLogSink() may be called at any time; a sink must itself be safe
// to call from several threads at once (Qt's message handler is).

#include <functional>
#include <string_view>

namespace pixmora {

enum class LogLevel { Debug, Info, Warning, Error };

// The areas of the program; each becomes the logging category "pixmora.<name>".
enum class LogArea { App, Capture, Imaging, Media, Help, Settings };

using LogSink = std::function<void(LogLevel level, LogArea area, std::string_view message)>;

// Replaces the sink (an empty function restores standard error) and returns the previous one.
LogSink SetLogSink(LogSink sink);

void Log(LogLevel level, LogArea area, std::string_view message);

// "capture", "settings", ...
std::string_view LogAreaName(LogArea area);
std::string_view LogLevelName(LogLevel level);

} // namespace pixmora
