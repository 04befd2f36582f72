#pragma once
// Captures the core's log lines for the lifetime of the object (tests only).
//
//   LogCapture log;
//   ... run the code under test ...
//   EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), 1);

#include <mutex>
#include <string>
#include <vector>

#include "mylib/log.h"

namespace pixmora::test {

class LogCapture {
public:
    struct Line {
        LogLevel level;
        LogArea area;
        std::string message;
    };

    LogCapture() {
        m_previous = SetLogSink([this](LogLevel level, LogArea area, std::string_view message) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({level, area, std::string(message)});
        });
    }
    ~LogCapture() { SetLogSink(std::move(m_previous)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    int Count(LogLevel level, LogArea area) const {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const Line& line : m_lines)
            n += line.level == level && line.area == area;
        return n;
    }
    // True when some line of this level contains the text.
    bool Contains(LogLevel level, const std::string& text) const {
        std::lock_guard lock(m_mutex);
        for (const Line& line : m_lines)
            if (line.level == level && line.message.find(text) != std::string::npos)
                return true;
        return false;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
    LogSink m_previous;
};

} // namespace pixmora::test
