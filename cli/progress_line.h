#pragma once
// The progress line of a command on a terminal ("Recording 00:03 of 00:10"): rewritten in place
// with a carriage return, and ended with a line break before anything else is written, so that
// a note, a failure or a log line never continues it. Log lines are caught through Qt's message
// handler while the line is open (from any thread). One instance at a time; show() and end() on
// the thread that owns the stream.

#include <QString>
#include <QTextStream>
#include <QtGlobal>

namespace pixmora::cli {

class ProgressLine {
public:
    // err: where the line goes; terminal: whether it is a terminal (otherwise nothing is shown).
    ProgressLine(QTextStream& err, bool terminal);
    // Ends an open line and puts the previous message handler back.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows text in place of the line shown before (padded to cover it).
    void show(const QString& text);
    // Ends the line shown, if any: what follows starts on a line of its own.
    void end();

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message);
    void endLocked();

    QTextStream& m_err;
    bool m_terminal = false;
    bool m_open = false;
    qsizetype m_width = 0;
    QtMessageHandler m_previous = nullptr;
};

} // namespace pixmora::cli
