#pragma once
// SIGINT and SIGTERM as a Qt signal: the handler only writes the signal's number into a pipe (the
// one thing a handler may safely do), and a QSocketNotifier on the pipe's other end emits
// received() from the event loop, where the command ends its work cleanly. The handler is reset
// to the default after its first call, so a second Ctrl+C ends the program at once.
// One instance at a time; the thread that runs the event loop.

#include "mylib/unique_fd.h"

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace pixmora::cli {

class SignalPipe : public QObject {
    Q_OBJECT
public:
    explicit SignalPipe(QObject* parent = nullptr);
    // Puts the previous handlers back and closes the pipe.
    ~SignalPipe() override;
    // False when the pipe or the handlers could not be set up (logged).
    bool ok() const { return m_ok; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    UniqueFd m_read;
    UniqueFd m_write; // also in g_writeFd, for the handler
    bool m_ok = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pixmora::cli
