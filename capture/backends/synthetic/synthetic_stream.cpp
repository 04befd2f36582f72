// The synthetic device's streaming thread: the test pattern or replayed footage, the scenes
// (motion, still, unplug), paced at the chosen rate.

#include "capture/backends/synthetic/synthetic_device.h"

#include "capture/backends/synthetic/test_pattern.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace pixmora::synthetic {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// Returns kS_FALSE while a thread is still joinable, including one whose stream already ended by
// itself, until stop() joins it. The unplugged, busy and no-format checks run before any thread
// starts.
HResult SyntheticDevice::run(SampleSink sink) {
    if (m_thread.joinable()) {
        return kS_FALSE;
    }
    // Cleared on every start attempt, so streamEnded() reads false even when a check below refuses
    // the start.
    m_ended = false;
    if (m_state->unplugged) {
        return failLogged(LogLevel::Error, hresultFromErrno(ENODEV), "run(): device unplugged",
                          disconnectedText());
    }
    if (m_state->setup.busy) {
        return failLogged(LogLevel::Error, hresultFromErrno(EBUSY),
                          "run(): device busy, in use by another program",
                          "The camera " + label() +
                              " is in use by another program. Close that program, then "
                              "choose the camera again.");
    }
    if (m_state->setup.formats.empty()) {
        return failLogged(LogLevel::Error, kE_FAIL, "run(): the device offers no format");
    }
    // Cleared before the thread exists; otherwise the wait in streamLoop would see the last stop()
    // and return at once.
    m_stop = false;
    const CaptureCapability cap = current();
    m_rate = currentFrameInterval().framesPerSecond();
    // The capability and rate are captured by value and the sink is moved in, so the thread uses
    // nothing from run()'s frame after it returns.
    m_thread = std::thread([this, cap, fps = m_rate, sink = std::move(sink)] {
        const std::string reason = streamLoop(cap, fps, sink);
        if (!reason.empty()) {
            // The stream ended by itself: said here, once; the frame source polls
            // streamEnded() (release/acquire) and tells the window.
            Log(LogLevel::Warning, LogArea::Capture,
                "Camera " + label() + " stopped sending pictures: " + reason);
            m_ended.store(true, std::memory_order_release);
        }
    });
    return kS_OK;
}

void SyntheticDevice::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        // The flag is written under the mutex the waiter holds, so the notify cannot slip in
        // between the predicate check and the sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // Cleared after the join, so a stream that ended by itself no longer reads as ended once
    // stopped.
    m_ended = false;
}

std::string SyntheticDevice::streamLoop(CaptureCapability cap, double framesPerSecond,
                                        const SampleSink& sink) {
    pthread_setname_np(pthread_self(), "pixmora-synth");
    const SyntheticDeviceSetup& setup = m_state->setup;
    TestPattern pattern;
    std::vector<uint8_t> padded; // frames delivered at the capability's stated sample size
    std::string error;
    if (!setup.replay) {
        if (!pattern.setFormat(cap.fourCC, cap.width, cap.height, error)) {
            return "the test pattern cannot be drawn: " + error;
        }
        // Only fixed-size codes are padded; MJPG frame sizes vary, and a sample size of 0 means
        // none was stated.
        if (cap.fourCC != kFourCCMJPG && cap.sampleSize != 0) {
            padded.assign(cap.sampleSize, 0);
        }
    }
    // A rate of zero or below falls back to 30 frames a second, which gives a period of about 33.3
    // ms.
    const double fps = framesPerSecond > 0 ? framesPerSecond : 30.0;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    auto next = Clock::now() + period;
    uint64_t frame = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // wait_until returns the predicate's value: true means stop() was called, and false
            // means the frame is due.
            if (m_wake.wait_until(lock, next, [this] { return m_stop; })) {
                return {};
            }
        }
        // A negative frame count counts as 0. With 100, frames 0..99 are delivered and the 101st
        // wait ends the stream; with 0, no frame is delivered.
        if (setup.scene == SyntheticScene::Unplug &&
            frame >= static_cast<uint64_t>(std::max(0, setup.unplugAfterFrames))) {
            m_state->unplugged = true; // the stream ends as a removed camera's does
            return "the camera was unplugged";
        }
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (setup.replay) {
            // Replay loops over the recorded frames: with 3 frames, frame 7 shows recorded frame
            // 1.
            const auto& [offset, length] =
                setup.replay->frames[frame % setup.replay->frames.size()];
            data = setup.replay->bytes.data() + offset;
            size = length;
        } else {
            // The Still scene draws picture 0 each time, so the image never changes.
            const uint64_t picture = setup.scene == SyntheticScene::Still ? 0 : frame;
            pattern.setBrightness(m_state->brightness.load(std::memory_order_relaxed));
            if (!pattern.render(picture, data, size, error)) {
                return "the test pattern cannot be drawn: " + error;
            }
            // The picture is cut or zero-filled to the stated sample size: 1000 rendered bytes and
            // a size of 1200 give 1000 copied bytes and 200 zeros.
            if (!padded.empty() && padded.size() != size) {
                const size_t n = std::min(size, padded.size());
                std::memcpy(padded.data(), data, n);
                std::fill(padded.begin() + static_cast<std::ptrdiff_t>(n), padded.end(), 0);
                data = padded.data();
                size = padded.size();
            }
        }
        // The sink takes an int32_t length, so larger sizes are clamped to INT32_MAX.
        sink(data, static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)));
        ++frame;
        // The schedule advances from the last deadline, not from now, so the rate does not drift
        // with time spent rendering.
        next += period;
        const auto now = Clock::now();
        if (now - next > 2 * period) {
            next = now; // fell behind (a slow machine): do not burst to catch up
        }
    }
}
} // namespace pixmora::synthetic
