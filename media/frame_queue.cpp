/*
 * Bounded hand-off between the producer and the writer: every method takes m_mutex, push() and
 * pushEncoded() share pushFrame() for the closed and budget checks, and waitAndTake() sleeps on
 * m_ready until a frame or close() arrives. m_bytes grows by each accepted frame's size and
 * shrinks by it when the frame is taken. Written bitmaps return to the producer through m_spare
 * via recycle() and takeSpareBitmap().
 */
#include "media/frame_queue.h"

#include <unistd.h>

namespace pixmora {

FrameQueue::FrameQueue(size_t budgetBytes)
    : m_budgetBytes(budgetBytes ? budgetBytes : DefaultBudgetBytes()) {}

size_t FrameQueue::DefaultBudgetBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return size_t(1) << 30;
    }
    // Quarter of pages times page size, dividing first: 4,000,000 pages of 4096 bytes give
    // 1,000,000 × 4096, about 3.8 GiB.
    return static_cast<size_t>(pages) / 4 * static_cast<size_t>(pageSize);
}

Bitmap24 FrameQueue::takeSpareBitmap() {
    std::lock_guard lock(m_mutex);
    if (m_spare.empty()) {
        return {};
    }
    Bitmap24 spare;
    spare.swap(m_spare.back());
    m_spare.pop_back();
    return spare;
}

template<typename Fill>
bool FrameQueue::pushFrame(size_t bytes, Fill&& fill) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || !m_accepting) {
            return false;
        }
        // The !empty() test lets an empty queue take any frame; with a 100 MB budget, 60 MB queued
        // and a 50 MB frame, 110 > 100 refuses it.
        if (!m_frames.empty() && m_bytes + bytes > m_budgetBytes) {
            ++m_notQueued;
            return false;
        }
        m_frames.emplace_back();
        fill(m_frames.back());
        m_bytes += bytes;
        ++m_pushed;
        if (m_frames.size() > m_highWater) {
            m_highWater = m_frames.size();
        }
    }
    m_ready.notify_one();
    return true;
}

bool FrameQueue::push(Bitmap24& picture, int quality) {
    // sizeBytes() is evaluated before fill swaps the pixels out, so the budget counts the
    // picture's real size, not 0.
    return pushFrame(picture.sizeBytes(), [&](QueuedFrame& frame) {
        frame.picture.swap(picture);
        frame.quality = quality;
    });
}

bool FrameQueue::pushEncoded(std::vector<uint8_t>& jpeg) {
    return pushFrame(jpeg.size(), [&](QueuedFrame& frame) { frame.jpeg.swap(jpeg); });
}

void FrameQueue::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    // Wakes a writer blocked in waitAndTake so it re-tests m_closed.
    m_ready.notify_all();
}

void FrameQueue::stopAccepting() {
    std::lock_guard lock(m_mutex);
    m_accepting = false;
}

// m_spare is kept, so recycled allocations carry over into the next recording.
void FrameQueue::reset() {
    std::lock_guard lock(m_mutex);
    m_frames.clear();
    m_bytes = 0;
    m_highWater = 0;
    m_pushed = 0;
    m_notQueued = 0;
    m_closed = false;
    m_accepting = true;
}

size_t FrameQueue::size() const {
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

size_t FrameQueue::queuedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

int64_t FrameQueue::pushed() const {
    std::lock_guard lock(m_mutex);
    return m_pushed;
}

int64_t FrameQueue::notQueued() const {
    std::lock_guard lock(m_mutex);
    return m_notQueued;
}

size_t FrameQueue::highWater() const {
    std::lock_guard lock(m_mutex);
    return m_highWater;
}

bool FrameQueue::waitAndTake(QueuedFrame& frame) {
    std::unique_lock lock(m_mutex);
    // The queue is tested before the close request, so every picture queued before close() is
    // taken.
    m_ready.wait(lock, [this] { return !m_frames.empty() || m_closed; });
    if (m_frames.empty()) {
        return false;
    }
    // frame.picture's old allocation (normally empty: the writer recycles it) goes with the
    // popped element.
    frame.picture.swap(m_frames.front().picture);
    frame.quality = m_frames.front().quality;
    frame.jpeg.swap(m_frames.front().jpeg);
    // Only one of picture and jpeg holds data, so this removes exactly the bytes pushFrame added.
    m_bytes -= frame.picture.sizeBytes() + frame.jpeg.size();
    m_frames.pop_front();
    return true;
}

void FrameQueue::recycle(Bitmap24& bitmap) {
    Bitmap24 drop;
    {
        std::lock_guard lock(m_mutex);
        // At most kMaxSpare (3) bitmaps are kept; a further one is moved into drop.
        if (m_spare.size() < kMaxSpare) {
            m_spare.emplace_back();
            m_spare.back().swap(bitmap);
            return;
        }
        drop.swap(bitmap);
    }
    // drop frees the pixels here, outside the lock.
}

} // namespace pixmora
