#pragma once
// The seconds before a motion start: while motion may start a recording, the frames that would be
// recorded are kept as JPEG pictures (scaled and encoded as the recording would) with the time
// each was taken, the last `seconds` of them, within a memory budget. A motion recording starts
// with them, so the video shows what came just before the trigger.
//
// Encoded pictures, not frames: a 1920 x 1080 frame is 6 MB, its JPEG about 0.1 to 0.3 MB, so ten
// seconds at 30 frames a second fit in the default budget of 128 MiB at every output size up to
// 1920 x 1080; larger output sizes keep fewer seconds (said once in the log).
//
// Plain C++. PreTriggerRing is used from one thread at a time; PreTriggerWorker (below) keeps a
// ring for the recorder with the scaling and encoding on a thread of its own. Once the ring is
// full, keeping a picture reuses the buffer of the one it drops.

#include "imaging/frame_ops.h"
#include "media/frame_save_thread.h"
#include "mylib/bitmap24.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pixmora {

// The recording's rate for the kept frames: with an interval, a frame is due only once that much
// time has passed since the last one due, as the recording's frame-rate timer takes them (a late
// frame does not push the rest). The first frame after reset() is due at once.
class KeepInterval {
public:
    bool due(int intervalMs, int64_t timeUs);
    void reset() { m_started = false; }

private:
    int64_t m_nextDueUs = 0;
    bool m_started = false; // a frame was due since the last reset
};

// The frame source's counters when a frame was handed over: how many frames the camera had
// delivered and how many were skipped before they reached the program. Kept with each picture, so
// a recording can say what was lost within the seconds it starts with.
struct SourceCounts {
    int64_t delivered = 0;
    int64_t skipped = 0;
};

class PreTriggerRing {
public:
    static constexpr size_t kDefaultBudgetBytes = size_t(128) << 20;

    struct Picture {
        std::vector<uint8_t> jpeg;
        int64_t timeUs = 0; // the recorder's clock when the frame was handed over
        SourceCounts counts;
    };

    explicit PreTriggerRing(size_t budgetBytes = kDefaultBudgetBytes);

    // Seconds kept, 0..10 (0 keeps nothing and drops what is kept).
    void setSeconds(int seconds);
    int seconds() const { return m_seconds; }

    // Keeps frame, scaled to outputframesize's format and encoded at its quality, taken at timeUs.
    // With an intervalMs, a frame is kept only once that much time has passed since the last one
    // due, as the recording's frame-rate timer takes them; pictures older than the seconds before
    // timeUs go, and the oldest go while the budget is exceeded. Returns false when the frame was
    // not kept (skipped, or encoding failed).
    bool keep(const Bitmap24& frame, int outputframesize, int intervalMs, int64_t timeUs,
              SourceCounts counts = {});

    // keep() in two steps, for a caller that encodes on another thread: encode() scales and
    // encodes frame into the ring's own scratch (data stays valid until the next encode(); false
    // when encoding failed, logged), insert() keeps those bytes as the picture taken at timeUs,
    // after dropping what is too old or over the budget. Neither applies the interval.
    bool encode(const Bitmap24& frame, int outputframesize, const uint8_t*& data, size_t& size);
    void insert(const uint8_t* data, size_t size, int64_t timeUs, SourceCounts counts = {});

    // Drops every kept picture and frees their buffers.
    void clear();

    // The kept pictures, oldest first (i < count()). take() moves out those of the seconds before
    // nowUs (the trigger), oldest first, and leaves the ring empty.
    size_t count() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const Picture& picture(size_t i) const { return m_slots[(m_first + i) % m_slots.size()]; }
    std::vector<Picture> take(int64_t nowUs);

    size_t bytes() const { return m_bytes; }
    size_t budgetBytes() const { return m_budget; }
    void setBudgetBytes(size_t bytes) { m_budget = bytes; }

private:
    void dropOldest();

    size_t m_budget;
    int m_seconds = 0;
    // The kept pictures: m_count of them from m_first on, round the slots. A slot keeps its
    // buffer when its picture goes, for the picture that takes its place; the slots grow only
    // while the ring fills.
    std::vector<Picture> m_slots;
    size_t m_first = 0;
    size_t m_count = 0;
    size_t m_bytes = 0;
    KeepInterval m_interval;
    bool m_budgetSaid = false;
    JpegFrameEncoder m_encoder;
    Bitmap24 m_scaled;
    StretchScratch m_scratch;
};

// The recorder's ring of the seconds before a motion start, filled on a thread of its own: the
// user-interface thread only copies a due frame into a free slot; the worker scales and encodes it
// and keeps it in the ring. Two slots: while one is encoded the next frame waits in the other, and
// a third frame waits (on the user-interface thread) until the worker has taken the waiting one,
// so no frame is dropped and the pictures stay in the order and with the times they were handed
// over (a dropped frame would thin the seconds before the trigger out, and since the recording's
// input rate counts frames over the time they span, that part would play faster than the rest).
// Every method but the worker's loop is called on one thread (the recorder's owner). The
// thread starts with the first frame kept; slot and ring buffers are reused, so nothing is
// allocated per frame once sizes are stable.
class PreTriggerWorker {
public:
    explicit PreTriggerWorker(size_t budgetBytes = PreTriggerRing::kDefaultBudgetBytes);
    // Lets the picture being encoded finish, drops the one waiting, ends the thread.
    ~PreTriggerWorker();
    PreTriggerWorker(const PreTriggerWorker&) = delete;
    PreTriggerWorker& operator=(const PreTriggerWorker&) = delete;

    void setSeconds(int seconds); // 0..10; 0 also clears
    int seconds() const { return m_ring.seconds(); }
    void setBudgetBytes(size_t bytes);

    // Hands frame over for keeping when it is due (PreTriggerRing::keep's rules); true when it was
    // handed over. Waits only while the worker is a whole frame behind.
    bool keep(const Bitmap24& frame, int outputframesize, int intervalMs, int64_t timeUs,
              SourceCounts counts = {});
    // Waits until every frame handed over is kept (or dropped by its encoder's failure).
    void flush();
    // Drops every kept picture and the frame waiting; the picture being encoded is dropped when
    // done. Does not wait.
    void clear();
    // flush(), then PreTriggerRing::take: every frame handed over before the call is among them.
    std::vector<PreTriggerRing::Picture> take(int64_t nowUs);

    // The ring, to read after flush() or take() (nothing is being kept then).
    const PreTriggerRing& ring() const { return m_ring; }

    // Tests: runs on the worker before each encode (to hold it inside one). Set it before the
    // first frame is kept (the thread's start orders it before the worker's calls).
    void setEncodeHook(std::function<void()> hook) { m_encodeHook = std::move(hook); }

private:
    struct Slot {
        Bitmap24 frame;
        int outputframesize = 0;
        int64_t timeUs = 0;
        SourceCounts counts;
        uint64_t generation = 0; // clear() counts up; a picture of an older one is not kept
    };
    void workerLoop();
    void clearLocked(); // clear() with m_mutex held

    KeepInterval m_interval; // the owner's thread only
    // Shared with the worker, under m_mutex: which slot waits and which is being encoded (-1:
    // none), the generation, the end request, and the ring's list of pictures (encode() touches
    // only the ring's scratch, which the worker alone uses). A slot that neither waits nor is
    // encoded belongs to the owner's thread, which fills it without the lock.
    std::mutex m_mutex;
    std::condition_variable m_wake; // a slot waits, or the end
    std::condition_variable m_idle; // the worker took a waiting slot or finished one
    Slot m_slots[2];
    int m_waiting = -1;
    int m_encoding = -1;
    uint64_t m_generation = 0;
    bool m_stop = false;
    PreTriggerRing m_ring;
    std::function<void()> m_encodeHook;
    std::thread m_thread;
};

} // namespace pixmora
