#include "media/pretrigger_ring.h"

#include "media/recording_output.h"
#include "mylib/log.h"

#include <algorithm>

namespace pixmora {

bool KeepInterval::due(int intervalMs, int64_t timeUs) {
    if (intervalMs > 0) {
        const int64_t interval = int64_t(intervalMs) * 1000;
        if (m_started && timeUs < m_nextDueUs) {
            return false;
        }
        // Due again one interval after this one was due (a late frame does not push the rest).
        m_nextDueUs = !m_started || timeUs - m_nextDueUs >= interval ? timeUs + interval
                                                                     : m_nextDueUs + interval;
    }
    m_started = true;
    return true;
}

PreTriggerRing::PreTriggerRing(size_t budgetBytes)
    : m_budget(budgetBytes) {}

void PreTriggerRing::setSeconds(int seconds) {
    m_seconds = std::clamp(seconds, 0, 10);
    if (m_seconds == 0) {
        clear();
    }
}

void PreTriggerRing::dropOldest() {
    m_bytes -= m_slots[m_first].jpeg.size();
    m_first = (m_first + 1) % m_slots.size();
    --m_count;
}

void PreTriggerRing::clear() {
    for (Picture& slot : m_slots) {
        std::vector<uint8_t>().swap(slot.jpeg);
    }
    m_first = m_count = 0;
    m_bytes = 0;
    m_budgetSaid = false;
    m_interval.reset();
}

std::vector<PreTriggerRing::Picture> PreTriggerRing::take(int64_t nowUs) {
    const int64_t oldest = nowUs - int64_t(m_seconds) * 1000000;
    while (m_count > 0 && picture(0).timeUs < oldest) {
        dropOldest();
    }
    std::vector<Picture> taken;
    taken.reserve(m_count);
    for (size_t i = 0; i < m_count; ++i) {
        taken.push_back(std::move(m_slots[(m_first + i) % m_slots.size()]));
    }
    m_first = m_count = 0;
    m_bytes = 0;
    m_budgetSaid = false;
    m_interval.reset();
    return taken;
}

bool PreTriggerRing::keep(const Bitmap24& frame, int outputframesize, int intervalMs,
                          int64_t timeUs, SourceCounts counts) {
    if (m_seconds <= 0 || frame.empty() || !m_interval.due(intervalMs, timeUs)) {
        return false;
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!encode(frame, outputframesize, data, size)) {
        return false;
    }
    insert(data, size, timeUs, counts);
    return true;
}

bool PreTriggerRing::encode(const Bitmap24& frame, int outputframesize, const uint8_t*& data,
                            size_t& size) {
    const OutputFrameFormat format = OutputFrameFormatFor(outputframesize);
    ScaleFrameForRecording(frame, format, m_scaled, m_scratch);
    if (const std::string error = m_encoder.encode(m_scaled, format.quality, data, size);
        !error.empty()) {
        Log(LogLevel::Warning, LogArea::Media,
            "A picture before a motion start not kept: " + error);
        return false;
    }
    return true;
}

void PreTriggerRing::insert(const uint8_t* data, size_t size, int64_t timeUs, SourceCounts counts) {
    // The seconds before this frame stay; what is older goes.
    const int64_t oldest = timeUs - int64_t(m_seconds) * 1000000;
    while (m_count > 0 && picture(0).timeUs < oldest) {
        dropOldest();
    }
    while (m_count > 0 && m_bytes + size > m_budget) {
        if (!m_budgetSaid) {
            m_budgetSaid = true;
            const double kept = (timeUs - picture(0).timeUs) / 1e6;
            Log(LogLevel::Warning, LogArea::Media,
                "Only " + std::to_string(static_cast<int>(kept)) +
                    " s before a motion start are kept: their pictures fill the memory set aside "
                    "(" +
                    std::to_string(m_budget >> 20) + " MiB)");
        }
        dropOldest();
    }
    if (m_count == m_slots.size()) {
        // Full: twice the slots, the pictures in order from the first.
        std::vector<Picture> grown(std::max<size_t>(16, m_slots.size() * 2));
        for (size_t i = 0; i < m_count; ++i) {
            grown[i] = std::move(m_slots[(m_first + i) % m_slots.size()]);
        }
        m_slots.swap(grown);
        m_first = 0;
    }
    Picture& kept = m_slots[(m_first + m_count) % m_slots.size()];
    kept.jpeg.assign(data, data + size); // within the slot's buffer once sizes are steady
    kept.timeUs = timeUs;
    kept.counts = counts;
    ++m_count;
    m_bytes += size;
}

PreTriggerWorker::PreTriggerWorker(size_t budgetBytes)
    : m_ring(budgetBytes) {}

PreTriggerWorker::~PreTriggerWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void PreTriggerWorker::setSeconds(int seconds) {
    std::lock_guard lock(m_mutex);
    m_ring.setSeconds(seconds);
    if (m_ring.seconds() == 0) {
        clearLocked();
    }
}

void PreTriggerWorker::setBudgetBytes(size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_ring.setBudgetBytes(bytes);
}

bool PreTriggerWorker::keep(const Bitmap24& frame, int outputframesize, int intervalMs,
                            int64_t timeUs, SourceCounts counts) {
    if (m_ring.seconds() <= 0 || frame.empty() || !m_interval.due(intervalMs, timeUs)) {
        return false;
    }
    int slot = 0;
    {
        // A free slot: the worker has taken the one waiting, and the other is not being encoded.
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_waiting < 0; });
        slot = m_encoding == 0 ? 1 : 0;
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { workerLoop(); });
        }
    }
    // The slot is this thread's until it is marked waiting, so the copy needs no lock.
    Slot& s = m_slots[slot];
    s.frame.assign(frame);
    s.outputframesize = outputframesize;
    s.timeUs = timeUs;
    s.counts = counts;
    {
        // Handing over: the mutex orders the copy before the worker's reading of the slot.
        std::lock_guard lock(m_mutex);
        s.generation = m_generation;
        m_waiting = slot;
    }
    m_wake.notify_one();
    return true;
}

void PreTriggerWorker::workerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_waiting >= 0; });
        if (m_stop) {
            return; // a frame still waiting is dropped with the worker
        }
        m_encoding = m_waiting;
        m_waiting = -1;
        const Slot& s = m_slots[m_encoding];
        m_idle.notify_all();
        lock.unlock();
        // Outside the lock: the slot is the worker's while it is marked encoding, and the ring's
        // scratch is used by this thread alone.
        if (m_encodeHook) {
            m_encodeHook();
        }
        const uint8_t* data = nullptr;
        size_t size = 0;
        const bool encoded = m_ring.encode(s.frame, s.outputframesize, data, size);
        lock.lock();
        if (encoded && s.generation == m_generation) {
            m_ring.insert(data, size, s.timeUs, s.counts);
        }
        m_encoding = -1;
        m_idle.notify_all();
    }
}

void PreTriggerWorker::flush() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_waiting < 0 && m_encoding < 0; });
}

void PreTriggerWorker::clearLocked() {
    ++m_generation; // the picture being encoded, if any, is not kept
    m_waiting = -1;
    m_ring.clear();
    m_interval.reset();
}

void PreTriggerWorker::clear() {
    std::lock_guard lock(m_mutex);
    clearLocked();
}

std::vector<PreTriggerRing::Picture> PreTriggerWorker::take(int64_t nowUs) {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_waiting < 0 && m_encoding < 0; });
    m_interval.reset();
    return m_ring.take(nowUs);
}

} // namespace pixmora
