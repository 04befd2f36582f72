#pragma once
// The recording writer: TFrameSaveThread takes the pictures of FrameQueue, encodes each as one
// complete JPEG image (libjpeg-turbo, the picture's own quality) and appends it to the temporary
// recording file through a RecordSink. The file holds JPEG images back to back and nothing else.
//
// Threads: constructed and joined on the user-interface thread; the body runs on a std::thread of
// its own. The producer reads failed() before handing over a frame. A failure (full disk) closes
// the queue, so the writer ends by itself; the frames written so far stay in the file. When the
// body ends (queue drained after close(), or a failure) it calls the finished hook on the writer
// thread, once;
// the program posts FinishRecording to the user-interface thread from it, which then calls join()
// and summary().

#include "media/frame_queue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

typedef void* tjhandle;

namespace pixmora {

// Where the writer's bytes go: the temporary file, or a test double that fails like a full disk.
// Used by the writer thread only, after construction.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Appends all bytes; returns the reason of a failure ("write(): No space left on device"),
    // empty on success.
    virtual std::string write(const uint8_t* data, size_t size) = 0;
    // Ends the file: shortens it to keepBytes when that is less than what was written (drops the
    // part of a frame a failed write left), then closes it. Returns the reason of a failure.
    virtual std::string finish(uint64_t keepBytes) = 0;
};

// Creates fileName as a new, empty file only the user can read and write, never following a link:
// an existing file of that name (from an earlier recording) is removed first. The folder must
// already be private (EnsurePrivateFolder). Returns nullptr and sets error when it cannot.
std::unique_ptr<RecordSink> CreateRecordFile(const std::string& fileName, std::string& error);

// One JPEG encoder with its output buffer, sized once per picture size (tjBufSize,
// TJFLAG_NOREALLOC): encoding the frames of a recording allocates nothing. One thread at a time.
class JpegFrameEncoder {
public:
    JpegFrameEncoder();
    ~JpegFrameEncoder();
    JpegFrameEncoder(const JpegFrameEncoder&) = delete;
    JpegFrameEncoder& operator=(const JpegFrameEncoder&) = delete;

    // Encodes bmp (4:2:0, quality 1..100). On success data/size show the image inside the
    // encoder's buffer until the next call; otherwise returns the reason.
    std::string encode(const Bitmap24& bmp, int quality, const uint8_t*& data, size_t& size);

private:
    tjhandle m_handle = nullptr;
    std::vector<uint8_t> m_buffer;
    int m_width = 0;
    int m_height = 0;
};

// What a finished writer did. Read after join().
struct WriterSummary {
    int64_t framesWritten = 0;   // whole JPEG images in the file
    uint64_t bytesWritten = 0;   // the file's length
    int64_t framesDiscarded = 0; // queued but not written because writing had failed
    std::string error;           // empty, or why the recording ended early
};

class TFrameSaveThread {
public:
    using FinishedHook = std::function<void()>;

    // Starts the writer at once. queue must outlive it; hook may be empty.
    TFrameSaveThread(FrameQueue& queue, std::unique_ptr<RecordSink> sink, FinishedHook hook);
    // Closes the queue and joins: every queued picture is written first.
    ~TFrameSaveThread();
    TFrameSaveThread(const TFrameSaveThread&) = delete;
    TFrameSaveThread& operator=(const TFrameSaveThread&) = delete;

    // The close request: the writer drains the queue, closes the file and ends. Any thread.
    void requestClose();
    // Set once encoding or writing failed; the recording should stop. Any thread.
    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    // Waits until the body has ended (at once after the hook ran). User-interface thread.
    void join();
    // Valid after join().
    const WriterSummary& summary() const { return m_summary; }

private:
    void Execute();
    void fail(std::string reason);

    FrameQueue& m_queue;
    std::unique_ptr<RecordSink> m_sink;
    FinishedHook m_hook;
    JpegFrameEncoder m_encoder;
    WriterSummary m_summary; // written by the writer thread only, read after join()
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

} // namespace pixmora
