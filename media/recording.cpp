/*
 * Recorder drives one recording through Idle, Recording, Draining and Finishing, then back to
 * Idle. start() opens the sink and starts a writer thread on the shared queue. handOff() scales
 * and queues frames, and stop() asks the writer to close. writerEnded() joins the writer and
 * builds a RecordingSummary, and release() returns to Idle. start() refuses unless Idle. The
 * injected clock stamps the start, the stop and each queued frame, and durations and the input
 * rate come from those stamps. While Idle, keepBeforeTrigger() fills a ring of pictures that a
 * motion start queues first.
 */
#include "media/recording.h"

#include "media/file_ops.h"
#include "mylib/log.h"
#include "mylib/paths.h"

#include <chrono>

namespace pixmora {

// n frames span n − 1 intervals. Example: 151 frames over 5,000,000 µs give 150 × 1e6 / 5e6 = 30.
// With fewer than two frames or no span the rate is 0, meaning unknown.
double RecordingSummary::inputFrameRate() const {
    if (framesQueued < 2 || framesSpanUs <= 0) {
        return 0;
    }
    return static_cast<double>(framesQueued - 1) * 1e6 / static_cast<double>(framesSpanUs);
}

int64_t Recorder::SteadyClockUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Recorder::Recorder(std::string tmpmjpeg, Clock clock, size_t budgetBytes)
    : m_tmpmjpeg(std::move(tmpmjpeg))
    , m_clock(std::move(clock))
    , m_queue(budgetBytes) {}

Recorder::~Recorder() {
    // The reset runs in the destructor body, before any member is destroyed, so the queue still
    // exists while the writer finishes.
    m_writer.reset(); // closes the queue and joins after the last queued picture
}

std::string Recorder::start(bool motion, std::function<void()> writerEnded,
                            std::unique_ptr<RecordSink> sink) {
    if (m_state != State::Idle) {
        return "StartRecording(): the previous recording is still being processed";
    }
    std::string error;
    // A sink from the caller is used as is. Otherwise the private folder and the file are made
    // here, and a failure in either leaves sink null with error set.
    if (!sink) {
        error = EnsurePrivateFolder(FolderOf(m_tmpmjpeg));
        if (error.empty()) {
            sink = CreateRecordFile(m_tmpmjpeg, error);
        }
    }
    if (!sink) {
        Log(LogLevel::Error, LogArea::Media, "Recording not started: " + error);
        return error;
    }
    m_queue.reset();
    m_motion = motion;
    m_stopped = false;
    m_startUs = m_clock();
    // Stop starts equal to start, so a summary taken without stop() still has a defined duration.
    m_stopUs = m_startUs;
    m_firstFrameUs = m_lastFrameUs = 0;
    m_anyFrame = false;
    m_state = State::Recording;
    m_firstKeptCounts.reset();
    // The pictures before the trigger go first, with the times they were taken: the input rate
    // (frames over the time they span) and the duration include them. take() waits for the
    // frames still being encoded.
    if (motion) {
        std::vector<PreTriggerRing::Picture> before = m_before.take(m_startUs);
        if (!before.empty()) {
            m_firstKeptCounts = before.front().counts;
        }
        for (PreTriggerRing::Picture& picture : before) {
            const int64_t time = picture.timeUs;
            // A picture the queue refuses is skipped without touching the frame times.
            if (!m_queue.pushEncoded(picture.jpeg)) {
                continue;
            }
            if (!m_anyFrame) {
                m_anyFrame = true;
                m_firstFrameUs = time;
                // The start moves back to the earliest kept picture, so the duration covers the
                // pictures taken before the trigger.
                m_startUs = std::min(m_startUs, time);
            }
            m_lastFrameUs = time;
        }
    } else {
        // A manual start drops the kept pictures; they are not part of this recording.
        m_before.clear();
    }
    m_writer = std::make_unique<TFrameSaveThread>(m_queue, std::move(sink), std::move(writerEnded));
    return {};
}

bool Recorder::keepBeforeTrigger(const Bitmap24& frame, int outputframesize, int intervalMs,
                                 SourceCounts counts) {
    // Pictures are kept only while Idle, never during a recording or its finishing.
    if (m_state != State::Idle) {
        return false;
    }
    return m_before.keep(frame, outputframesize, intervalMs, m_clock(), counts);
}

int Recorder::handOff(const Bitmap24& frame, int outputframesize) {
    // Returns 0 when nothing was queued; otherwise the quality the frame was queued with.
    if (m_state != State::Recording || !m_writer || m_writer->failed() || frame.empty()) {
        return 0;
    }
    const OutputFrameFormat format = OutputFrameFormatFor(outputframesize);
    Bitmap24 picture = m_queue.takeSpareBitmap();
    ScaleFrameForRecording(frame, format, picture, m_scratch);
    // A refused frame gives its bitmap back to the queue's spares and does not extend the span.
    if (!m_queue.push(picture, format.quality)) {
        m_queue.recycle(picture);
        return 0;
    }
    m_lastFrameUs = m_clock();
    if (!m_anyFrame) {
        m_anyFrame = true;
        m_firstFrameUs = m_lastFrameUs;
    }
    return format.quality;
}

void Recorder::stop() {
    if (m_state != State::Recording) {
        return;
    }
    // The stop is stamped now, not when draining ends, so the duration excludes the drain.
    m_stopUs = m_clock();
    m_stopped = true;
    m_state = State::Draining;
    m_writer->requestClose();
}

RecordingSummary Recorder::writerEnded() {
    RecordingSummary summary;
    if (!m_writer) {
        return summary;
    }
    if (!m_stopped) {
        // The writer ended by itself (it failed): the recording ends now.
        m_stopUs = m_clock();
        m_stopped = true;
    }
    // Joining before reading the summary makes the writer's counters final.
    m_writer->join();
    const WriterSummary& written = m_writer->summary();
    summary.motion = m_motion;
    summary.framesQueued = m_queue.pushed();
    summary.framesWritten = written.framesWritten;
    summary.framesNotQueued = m_queue.notQueued();
    summary.framesDiscarded = written.framesDiscarded;
    summary.durationUs = m_stopUs - m_startUs;
    summary.framesSpanUs = m_lastFrameUs - m_firstFrameUs;
    summary.bytesWritten = written.bytesWritten;
    summary.error = written.error;
    m_writer.reset();
    // The recorder stays in Finishing until release(), and start() refuses until then, so the
    // temporary file stays reserved for the finishing step.
    m_state = State::Finishing;
    if (summary.framesNotQueued > 0) {
        Log(LogLevel::Warning, LogArea::Media,
            std::to_string(summary.framesNotQueued) +
                " frames were not recorded: the recording fell behind and its queue was full");
    }
    return summary;
}

void Recorder::release() {
    // Only Finishing returns to Idle; a call in any other state changes nothing.
    if (m_state == State::Finishing) {
        m_state = State::Idle;
    }
}

} // namespace pixmora
