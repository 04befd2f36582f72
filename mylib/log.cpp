/*
 * Keeps one process-wide log sink behind a mutex and sends each Log() call to it, or writes a
 * formatted line to standard error when no sink is set. SetLogSink swaps a shared pointer under
 * the lock. Log copies that pointer under the lock and calls the sink after releasing it, so a
 * sink being replaced stays alive until its call returns.
 */
#include "mylib/log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace pixmora {

namespace {

std::mutex g_sinkMutex;
// Copied under the lock and called outside it, so a sink may log or replace itself.
std::shared_ptr<const LogSink> g_sink;

} // namespace

LogSink SetLogSink(LogSink sink) {
    std::shared_ptr<const LogSink> next;
    // An empty function is stored as a null pointer, so Log() only has to test the pointer.
    if (sink)
        next = std::make_shared<const LogSink>(std::move(sink));
    std::lock_guard lock(g_sinkMutex);
    LogSink previous = g_sink ? *g_sink : LogSink();
    g_sink = std::move(next);
    return previous;
}

void Log(LogLevel level, LogArea area, std::string_view message) {
    std::shared_ptr<const LogSink> sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) {
        (*sink)(level, area, message);
        return;
    }
    const std::string_view a = LogAreaName(area);
    const std::string_view l = LogLevelName(level);
    // "%.*s" is used because a string_view need not end in a null; Capture, Warning and "x" print
    // "pixmora.capture: warning: x".
    std::fprintf(stderr, "pixmora.%.*s: %.*s: %.*s\n", int(a.size()), a.data(), int(l.size()),
                 l.data(), int(message.size()), message.data());
}

std::string_view LogAreaName(LogArea area) {
    switch (area) {
    case LogArea::App:
        return "app";
    case LogArea::Capture:
        return "capture";
    case LogArea::Imaging:
        return "imaging";
    case LogArea::Media:
        return "media";
    case LogArea::Help:
        return "help";
    case LogArea::Settings:
        return "settings";
    }
    // Reached only for a value outside the listed enumerators.
    return "app";
}

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "info";
}

} // namespace pixmora
