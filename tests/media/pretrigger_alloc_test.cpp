// Keeping the pictures before a motion start allocates nothing per frame once sizes are stable:
// neither on one thread (PreTriggerRing) nor with the recorder's keeping thread.
#include "media/recording.h"

#include "support/alloc_counter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace pixmora;

namespace {

Bitmap24 Gray(int width, int height, uint8_t value) {
    Bitmap24 bmp;
    bmp.resizeAndFill(width, height, value);
    return bmp;
}

} // namespace

TEST(PreTriggerAllocations, StableSizesAllocateNothingPerFrame) {
    const Bitmap24 frames[2] = {Gray(64, 48, 40), Gray(64, 48, 41)};
    int64_t nowUs = 1'000'000;
    Recorder recorder("/nonexistent/tmp.mjpeg", [&] { return nowUs; });
    recorder.setSecondsBefore(1);
    PreTriggerRing ring;
    ring.setSeconds(1);
    const auto frame = [&](int n) {
        recorder.keepBeforeTrigger(frames[n % 2], 0, 0);
        ring.keep(frames[n % 2], 0, 0, nowUs);
        nowUs += 33'333;
    };
    // The keeping thread's second slot takes a frame only while the first is being encoded; on an
    // idle machine the warm-up might never get there, and the slot's first use would then fall
    // into the count. So the first encode is held until the second frame waits in that slot.
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool hold = true;
    recorder.setBeforeTriggerEncodeHook([&] {
        std::unique_lock lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return !hold; });
    });
    frame(0);
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return entered; });
    }
    frame(1); // into the second slot, while the first is encoded
    {
        std::lock_guard lock(mutex);
        hold = false;
    }
    cv.notify_all();
    for (int n = 2; n < 120; ++n) { // warm up: the ring holds its second of pictures
        frame(n);
    }
    recorder.flushBeforeTrigger();
    const long before = test::AllocationCount();
    for (int n = 0; n < 200; ++n) {
        frame(n);
    }
    recorder.flushBeforeTrigger();
    EXPECT_EQ(test::AllocationCount() - before, 0);
    EXPECT_EQ(recorder.beforeTrigger().count(), ring.count());
}
