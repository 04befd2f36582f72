#include "cli/progress_line.h"

#include <algorithm>
#include <mutex>

namespace pixmora::cli {

namespace {

// Guards the active line against log lines from other threads. Recursive: writing to the stream
// may itself log.
std::recursive_mutex& LineMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

ProgressLine* g_active = nullptr;
// Kept after the line's end: a log line from another thread may still arrive through our handler.
QtMessageHandler g_previous = nullptr;

} // namespace

ProgressLine::ProgressLine(QTextStream& err, bool terminal)
    : m_err(err)
    , m_terminal(terminal) {
    if (!m_terminal) {
        return;
    }
    std::lock_guard lock(LineMutex());
    g_active = this;
    m_previous = qInstallMessageHandler(&ProgressLine::handleMessage);
    g_previous = m_previous;
}

ProgressLine::~ProgressLine() {
    if (!m_terminal) {
        return;
    }
    std::lock_guard lock(LineMutex());
    endLocked();
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void ProgressLine::show(const QString& text) {
    if (!m_terminal) {
        return;
    }
    std::lock_guard lock(LineMutex());
    m_err << '\r' << text.leftJustified(m_width) << Qt::flush;
    m_width = std::max(m_width, text.size());
    m_open = true;
}

void ProgressLine::end() {
    if (!m_terminal) {
        return;
    }
    std::lock_guard lock(LineMutex());
    endLocked();
}

void ProgressLine::endLocked() {
    if (m_open) {
        m_open = false;
        m_width = 0;
        m_err << '\n' << Qt::flush;
    }
}

void ProgressLine::handleMessage(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard lock(LineMutex());
        if (g_active != nullptr) {
            g_active->endLocked();
        }
        previous = g_previous;
    }
    if (previous != nullptr) {
        previous(type, context, message);
    }
}

} // namespace pixmora::cli
