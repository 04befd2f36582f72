#include "media/pretrigger_ring.h"

#include "media/recording.h"
#include "mylib/log.h"

#include <algorithm>

namespace pixmora {

PreTriggerRing::PreTriggerRing(size_t budgetBytes)
    : m_budget(budgetBytes) {}

void PreTriggerRing::setSeconds(int seconds) {
    m_seconds = std::clamp(seconds, 0, 10);
    if (m_seconds == 0) {
        clear();
    }
}

void PreTriggerRing::dropOldest() {
    Picture& oldest = m_pictures.front();
    m_bytes -= oldest.jpeg.size();
    if (m_spare.size() < 4) {
        m_spare.push_back(std::move(oldest.jpeg));
    }
    m_pictures.pop_front();
}

void PreTriggerRing::clear() {
    while (!m_pictures.empty()) {
        dropOldest();
    }
    m_budgetSaid = false;
}

std::deque<PreTriggerRing::Picture> PreTriggerRing::take(int64_t nowUs) {
    const int64_t oldest = nowUs - int64_t(m_seconds) * 1000000;
    while (!m_pictures.empty() && m_pictures.front().timeUs < oldest) {
        dropOldest();
    }
    std::deque<Picture> taken;
    taken.swap(m_pictures);
    m_bytes = 0;
    m_budgetSaid = false;
    return taken;
}

bool PreTriggerRing::keep(const Bitmap24& frame, int outputframesize, int intervalMs,
                          int64_t timeUs) {
    if (m_seconds <= 0 || frame.empty()) {
        return false;
    }
    if (intervalMs > 0) {
        const int64_t interval = int64_t(intervalMs) * 1000;
        if (!m_pictures.empty() && timeUs < m_nextDueUs) {
            return false;
        }
        // Due again one interval after this one was due (a late frame does not push the rest).
        m_nextDueUs = m_pictures.empty() || timeUs - m_nextDueUs >= interval
                          ? timeUs + interval
                          : m_nextDueUs + interval;
    }
    const OutputFrameFormat format = OutputFrameFormatFor(outputframesize);
    ScaleFrameForRecording(frame, format, m_scaled, m_scratch);
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (const std::string error = m_encoder.encode(m_scaled, format.quality, data, size);
        !error.empty()) {
        Log(LogLevel::Warning, LogArea::Media,
            "A picture before a motion start not kept: " + error);
        return false;
    }
    // The seconds before this frame stay; what is older goes.
    const int64_t oldest = timeUs - int64_t(m_seconds) * 1000000;
    while (!m_pictures.empty() && m_pictures.front().timeUs < oldest) {
        dropOldest();
    }
    while (!m_pictures.empty() && m_bytes + size > m_budget) {
        if (!m_budgetSaid) {
            m_budgetSaid = true;
            const double kept = (timeUs - m_pictures.front().timeUs) / 1e6;
            Log(LogLevel::Warning, LogArea::Media,
                "Only " + std::to_string(static_cast<int>(kept)) +
                    " s before a motion start are kept: their pictures fill the memory set aside "
                    "(" +
                    std::to_string(m_budget >> 20) + " MiB)");
        }
        dropOldest();
    }
    Picture picture;
    if (!m_spare.empty()) {
        picture.jpeg = std::move(m_spare.back());
        m_spare.pop_back();
    }
    picture.jpeg.assign(data, data + size); // within the reused buffer's capacity once steady
    picture.timeUs = timeUs;
    m_bytes += size;
    m_pictures.push_back(std::move(picture));
    return true;
}

} // namespace pixmora
