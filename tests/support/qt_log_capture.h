#pragma once
// Captures the lines that Qt code logs through its categories (qCWarning(lcHelp) and friends,
// mylib/qt/log_qt.h) for the lifetime of the object (tests only). The counterpart of
// log_capture.h, which captures the Qt-free core's log hook.
//
//   QtLogCapture log;
//   ... run the code under test ...
//   EXPECT_EQ(log.Lines("pixmora.help", QtWarningMsg).size(), 1);

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <vector>

namespace pixmora::test {

class QtLogCapture {
public:
    QtLogCapture() {
        std::lock_guard lock(mutex());
        m_outer = active();
        active() = this;
        m_installed = qInstallMessageHandler(&QtLogCapture::handle);
        // Nested captures: the lines go on to the handler that was there before the outermost.
        m_previous = m_outer != nullptr ? m_outer->m_previous : m_installed;
    }
    ~QtLogCapture() {
        std::lock_guard lock(mutex());
        qInstallMessageHandler(m_installed);
        active() = m_outer;
    }
    QtLogCapture(const QtLogCapture&) = delete;
    QtLogCapture& operator=(const QtLogCapture&) = delete;

    // The messages of one category and type, in the order they were logged.
    QStringList Lines(const char* category, QtMsgType type) const {
        std::lock_guard lock(mutex());
        QStringList lines;
        for (const Line& line : m_lines) {
            if (line.type == type && line.category == QLatin1String(category)) {
                lines << line.message;
            }
        }
        return lines;
    }

private:
    struct Line {
        QtMsgType type;
        QString category;
        QString message;
    };

    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QtLogCapture*& active() {
        static QtLogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard lock(mutex());
            if (active() != nullptr) {
                active()->m_lines.push_back(
                    {type, QString::fromUtf8(context.category ? context.category : ""), message});
                previous = active()->m_previous;
            }
        }
        // The lines still reach the test's output.
        if (previous != nullptr) {
            previous(type, context, message);
        }
    }

    std::vector<Line> m_lines;
    QtLogCapture* m_outer = nullptr;
    QtMessageHandler m_installed = nullptr; // put back when this capture ends
    QtMessageHandler m_previous = nullptr;  // where the lines go on to
};

} // namespace pixmora::test
