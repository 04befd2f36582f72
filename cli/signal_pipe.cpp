/*
 * Turns SIGINT and SIGTERM into Qt signals. The handler writes the signal number as one byte into
 * a non-blocking pipe, and a notifier on the read end emits received() for each byte on the event
 * loop's thread. The write end and the earlier handlers live in file-scope globals, so a second
 * instance would overwrite them.
 */
#include "cli/signal_pipe.h"

#include "mylib/qt/log_qt.h"
#include "mylib/system_error.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace pixmora::cli {

namespace {

volatile sig_atomic_t g_writeFd = -1;
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

// Only write() is called here, and errno is restored for the interrupted code. When the pipe is
// full, the byte is dropped.
void onSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (g_writeFd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(g_writeFd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SignalPipe::SignalPipe(QObject* parent)
    : QObject(parent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCCritical(lcApp, "%s", SystemErrorText("pipe2", errno).c_str());
        return;
    }
    m_read = UniqueFd(fds[0]);
    m_write = UniqueFd(fds[1]);
    g_writeFd = m_write.get();
    m_notifier = std::make_unique<QSocketNotifier>(m_read.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalPipe::readPipe);
    m_ok = true;
    for (size_t i = 0; i < 2; ++i) {
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND makes each handler one-shot: a second signal gets the default action.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
            qCCritical(lcApp, "%s", SystemErrorText("sigaction", errno).c_str());
            m_ok = false;
        }
    }
}

SignalPipe::~SignalPipe() {
    if (m_read.valid()) {
        for (size_t i = 0; i < 2; ++i) {
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        }
        g_writeFd = -1;
        m_notifier.reset();
        m_read.reset();
        m_write.reset();
    }
}

void SignalPipe::readPipe() {
    unsigned char bytes[16];
    ssize_t n = 0;
    // Drains every pending byte; the non-blocking read returns -1 instead of waiting once the pipe
    // is empty.
    while ((n = ::read(m_read.get(), bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            emit received(bytes[i]);
        }
    }
}

} // namespace pixmora::cli
