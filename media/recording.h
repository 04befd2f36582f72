#pragma once
// Recording into the temporary motion-JPEG file: Recorder, which owns FrameQueue and the writer of
// one recording at a time and keeps the temporary file untouched until the finishing step has
// released it.
//
// Plain C++. Recorder's methods are called on the user-interface thread (by RecordingSession: the
// start, the frame hand-off, the stop, FinishRecording); the writer runs on its own thread
// (TFrameSaveThread), and the pictures kept before a motion start are encoded on another
// (PreTriggerWorker).

#include "imaging/frame_ops.h"
#include "media/frame_queue.h"
#include "media/frame_save_thread.h"
#include "media/pretrigger_ring.h"
#include "media/recording_output.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pixmora {

// What the finishing step needs to know about a recording.
struct RecordingSummary {
    bool motion = false;         // started by motion: "_motion" in the output name
    int64_t framesQueued = 0;    // pictures accepted by the queue
    int64_t framesWritten = 0;   // whole JPEG images in the temporary file
    int64_t framesNotQueued = 0; // refused while the queue's memory budget was full
    int64_t framesDiscarded = 0; // queued, then not written because writing had failed
    int64_t durationUs = 0;      // from StartRecording to StopRecording (or to the failure)
    int64_t framesSpanUs = 0;    // from the first queued frame to the last one
    uint64_t bytesWritten = 0;   // length of the temporary file
    std::string error;           // why the recording ended early; empty normally
    // The rate at which frames were queued, in frames per second: the intervals between the
    // queued frames over the time they span, (framesQueued - 1) / framesSpanUs. Time after the
    // last frame (a camera that stopped before the recording did) does not stretch the video.
    // 0 when it cannot be told (fewer than two frames, or no time between them).
    double inputFrameRate() const;
};

class Recorder {
public:
    enum class State {
        Idle,      // no recording; the temporary file is free
        Recording, // frames are queued and written
        Draining,  // StopRecording asked the writer to finish; it writes what is queued
        Finishing, // the writer has ended; the finishing step works on the temporary file
    };

    using Clock = std::function<int64_t()>; // microseconds, monotonic
    static int64_t SteadyClockUs();

    // tmpmjpeg: the temporary file's full name, in a folder only the user may write. budgetBytes:
    // FrameQueue's budget (0: a quarter of the physical memory).
    explicit Recorder(std::string tmpmjpeg, Clock clock = SteadyClockUs, size_t budgetBytes = 0);
    // Finishes a running writer (drains the queue) before going.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    State state() const { return m_state; }
    // True only when a new recording may start (state Idle).
    bool canStart() const { return m_state == State::Idle; }
    const std::string& tmpmjpeg() const { return m_tmpmjpeg; }

    // StartRecording's file steps: refused with a reason unless Idle (the previous recording's
    // temporary file is never touched before release()). Makes the folder private, replaces the
    // temporary file by a new owner-only one (never following a link), empties the queue and
    // starts the writer; a motion recording's queue starts with the pictures kept before the
    // trigger, and the recording's time with theirs. writerEnded is called once, on the writer
    // thread, when the writer has ended: post FinishRecording to the user-interface thread from it.
    // sink replaces the file (tests).
    std::string start(bool motion, std::function<void()> writerEnded,
                      std::unique_ptr<RecordSink> sink = nullptr);

    // The seconds before a motion start, 0..10: while no recording runs, keepBeforeTrigger keeps
    // the frames a recording would take; a motion recording starts with them (a recording started
    // by hand drops them). 0 keeps none.
    void setSecondsBefore(int seconds) { m_before.setSeconds(seconds); }
    int secondsBefore() const { return m_before.seconds(); }
    // Keeps frame (scaled and encoded as outputframesize says, on the keeping thread) with the
    // clock's time, one every intervalMs at most (the recording's rate; 0: every frame). Only
    // while no recording runs. True when the frame was handed over for keeping. counts: the frame
    // source's counters at this frame, returned by firstKeptCounts() once a motion recording
    // starts with it.
    bool keepBeforeTrigger(const Bitmap24& frame, int outputframesize, int intervalMs,
                           SourceCounts counts = {});
    // The counters kept with the first picture a motion recording started with (start()); empty
    // when it started without kept pictures. What the camera delivered and skipped since then
    // covers the whole recording.
    std::optional<SourceCounts> firstKeptCounts() const { return m_firstKeptCounts; }
    void dropBeforeTrigger() { m_before.clear(); }
    // The memory the kept pictures may take (PreTriggerRing::kDefaultBudgetBytes by default).
    void setBeforeTriggerBudget(size_t bytes) { m_before.setBudgetBytes(bytes); }
    // Waits until every frame handed to keepBeforeTrigger is kept; start() does so itself.
    void flushBeforeTrigger() { m_before.flush(); }
    // The kept pictures: read after flushBeforeTrigger() or start().
    const PreTriggerRing& beforeTrigger() const { return m_before.ring(); }
    // Tests: runs on the keeping thread before each encode; set before the first frame is kept.
    void setBeforeTriggerEncodeHook(std::function<void()> hook) {
        m_before.setEncodeHook(std::move(hook));
    }

    // The frame hand-off: scales a copy of frame to the outputframesize format and queues it.
    // Returns the JPEG quality of the queued picture (from the output size's table), or 0 when
    // nothing was queued (not recording, writer failed, or the queue's budget is full).
    int handOff(const Bitmap24& frame, int outputframesize);

    // The writer has failed; the recording should be stopped. Any time.
    bool writerFailed() const { return m_writer && m_writer->failed(); }

    // StopRecording's part: no more frames; the writer drains the queue and ends. State Draining.
    void stop();

    // From the posted writerEnded, on the user-interface thread: joins the writer and returns what
    // it did. State Finishing (from Recording too, when the writer ended by failing).
    RecordingSummary writerEnded();

    // The finishing step no longer needs the temporary file. State Idle.
    void release();

    // Queue length now and its high-water mark (for the status and benchmarks).
    const FrameQueue& queue() const { return m_queue; }

private:
    std::string m_tmpmjpeg;
    Clock m_clock;
    FrameQueue m_queue;
    std::unique_ptr<TFrameSaveThread> m_writer;
    StretchScratch m_scratch;
    PreTriggerWorker m_before;
    State m_state = State::Idle;
    bool m_motion = false;
    int64_t m_startUs = 0;
    std::optional<SourceCounts> m_firstKeptCounts;
    int64_t m_stopUs = 0;
    int64_t m_firstFrameUs = 0; // when the first and the last frame were queued
    int64_t m_lastFrameUs = 0;
    bool m_anyFrame = false;
    bool m_stopped = false;
};

} // namespace pixmora
