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
// Plain C++; user-interface thread only. Once the ring is full, keeping a picture reuses the
// buffer of the one it drops: nothing is allocated per frame.

#include "imaging/frame_ops.h"
#include "media/frame_save_thread.h"
#include "mylib/bitmap24.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace pixmora {

class PreTriggerRing {
public:
    static constexpr size_t kDefaultBudgetBytes = size_t(128) << 20;

    struct Picture {
        std::vector<uint8_t> jpeg;
        int64_t timeUs = 0; // the recorder's clock when the frame was handed over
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
    bool keep(const Bitmap24& frame, int outputframesize, int intervalMs, int64_t timeUs);

    // Drops every kept picture (their buffers are kept for reuse).
    void clear();

    // The kept pictures, oldest first. take() moves out those of the seconds before nowUs (the
    // trigger) and leaves the ring empty.
    const std::deque<Picture>& pictures() const { return m_pictures; }
    std::deque<Picture> take(int64_t nowUs);

    size_t bytes() const { return m_bytes; }
    size_t budgetBytes() const { return m_budget; }
    void setBudgetBytes(size_t bytes) { m_budget = bytes; }

private:
    void dropOldest();

    size_t m_budget;
    int m_seconds = 0;
    std::deque<Picture> m_pictures;
    std::vector<std::vector<uint8_t>> m_spare;
    size_t m_bytes = 0;
    int64_t m_nextDueUs = 0; // with an interval: the next frame is due from this time
    bool m_budgetSaid = false;
    JpegFrameEncoder m_encoder;
    Bitmap24 m_scaled;
    StretchScratch m_scratch;
};

} // namespace pixmora
