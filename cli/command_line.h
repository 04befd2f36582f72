#pragma once
// Pixmora without its window: "pixmora list", "snapshot", "record" and "watch", "--help" and
// "--version". The entry asks IsCommandLine() before it makes any application object, so that a
// command starts with a QCoreApplication only and needs no display.

#include "capture/capture_backend.h"

#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pixmora::cli {

// True when the first argument is a word (a command, or a mistyped one that is then refused), or
// is --help, -h, --version or -v alone: the command line is run instead of the window. Options
// other than those are left to the window (Qt's own, such as -platform).
bool IsCommandLine(int argc, const char* const* argv);

struct CommandServices {
    std::shared_ptr<CaptureBackend> backend; // empty: createCaptureBackend()
    std::function<uint32_t()> tickMs;        // empty: the monotonic clock
    QTextStream* out = nullptr;              // empty: standard output
    QTextStream* err = nullptr;              // empty: standard error
    std::optional<bool> terminal;            // empty: whether standard error is a terminal
};

// Parses arguments (arguments[0] is the program) and runs the command; returns the exit code:
// 0 done, 2 wrong arguments, 3 no such camera, 4 camera busy or failing, 5 an output could not
// be written. A QCoreApplication must exist.
int RunCommandLine(const QStringList& arguments, CommandServices services = {});

} // namespace pixmora::cli
