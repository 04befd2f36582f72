#pragma once
// FrameQueue: the pictures of a recording on their way from the frame hand-off (user-interface
// thread) to the writer thread (TFrameSaveThread). One mutex guards the list; a condition variable
// wakes the writer. A memory budget caps the backlog: while the queued pictures fill it, push()
// refuses new frames (they are counted, never queued) instead of growing until memory runs out;
// every picture already queued is still written.
//
// Ownership: a pushed picture belongs to the queue; the writer takes it out, writes it and hands
// its bitmap back through recycle(), so that the hand-off reuses the allocation (no allocation per
// frame once sizes are stable).

#include "mylib/bitmap24.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace pixmora {

struct QueuedFrame {
    Bitmap24 picture;
    int quality = 80; // JPEG quality 1..100
    // An already encoded picture (from before a motion start); when not empty it is written as it
    // is and picture is empty.
    std::vector<uint8_t> jpeg;
};

class FrameQueue {
public:
    // budgetBytes: the most pixel bytes (Bitmap24::sizeBytes) queued at once; 0 means
    // DefaultBudgetBytes().
    explicit FrameQueue(size_t budgetBytes = 0);

    // A quarter of the physical memory (1 GiB when the system does not tell).
    static size_t DefaultBudgetBytes();

    // --- user-interface thread (the producer) ---

    // A bitmap for the next picture: a recycled one when there is one (its allocation is kept),
    // else an empty one.
    Bitmap24 takeSpareBitmap();
    // Appends the picture, taking its pixels (picture is left 0 x 0). Refused (false, picture
    // untouched) while the budget is full, or after close() or
    // stopAccepting(); a picture refused because of the budget is counted in notQueued(). An empty
    // queue always takes a picture, however large, so a recording never stalls on one big frame.
    bool push(Bitmap24& picture, int quality);
    // Appends an encoded JPEG picture, taking its bytes; refused as push() refuses.
    bool pushEncoded(std::vector<uint8_t>& jpeg);

    // --- any thread ---

    // No new picture is accepted; the writer ends once the queue is empty (the writer's close
    // request).
    void close();
    // No new picture is accepted (the writer failed); what is queued stays for the writer.
    void stopAccepting();
    // Starts a new recording: drops everything queued, reopens, zeroes the counters. Only while no
    // writer runs.
    void reset();

    size_t size() const;
    size_t queuedBytes() const;
    size_t budgetBytes() const { return m_budgetBytes; }
    int64_t pushed() const;    // pictures accepted since reset()
    int64_t notQueued() const; // pictures refused because the budget was full
    size_t highWater() const;  // the most pictures queued at once since reset()

    // --- the writer thread ---

    // Waits for a picture and moves it into frame (true), or returns false once the queue is empty
    // and closed.
    bool waitAndTake(QueuedFrame& frame);
    // Gives a written picture's bitmap back for reuse (a few are kept, the rest freed); bitmap is
    // left 0 x 0.
    void recycle(Bitmap24& bitmap);

private:
    // Queues one frame of `bytes` that `fill` puts into its new slot, under the queue's rules.
    template<typename Fill>
    bool pushFrame(size_t bytes, Fill&& fill);
    static constexpr size_t kMaxSpare = 3;

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<QueuedFrame> m_frames;
    std::vector<Bitmap24> m_spare;
    size_t m_budgetBytes = 0;
    size_t m_bytes = 0;
    size_t m_highWater = 0;
    int64_t m_pushed = 0;
    int64_t m_notQueued = 0;
    bool m_closed = false;
    bool m_accepting = true;
};

} // namespace pixmora
