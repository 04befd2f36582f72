#include "media/frame_save_thread.h"

#include "mylib/log.h"
#include "mylib/system_error.h"
#include "mylib/unique_fd.h"

#include <turbojpeg.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pixmora {

namespace {

class FileRecordSink : public RecordSink {
public:
    explicit FileRecordSink(int fd)
        : m_fd(fd) {}

    std::string write(const uint8_t* data, size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(m_fd.get(), data, size);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return SystemErrorText("write()", errno);
            }
            data += n;
            size -= static_cast<size_t>(n);
            m_written += static_cast<uint64_t>(n);
        }
        return {};
    }

    std::string finish(uint64_t keepBytes) override {
        std::string error;
        if (keepBytes < m_written && ::ftruncate(m_fd.get(), static_cast<off_t>(keepBytes)) != 0) {
            error = SystemErrorText("ftruncate()", errno);
        }
        if (m_fd.closeChecked() != 0 && error.empty()) {
            error = SystemErrorText("close()", errno);
        }
        return error;
    }

private:
    UniqueFd m_fd;
    uint64_t m_written = 0;
};

} // namespace

std::unique_ptr<RecordSink> CreateRecordFile(const std::string& fileName, std::string& error) {
    // unlink() removes a link itself, never its target; O_EXCL | O_NOFOLLOW then refuse anything
    // placed at the name meanwhile instead of truncating or following it.
    if (::unlink(fileName.c_str()) != 0 && errno != ENOENT) {
        error = SystemErrorText(
            "CreateRecordFile(): cannot remove the previous \"" + fileName + "\"", errno);
        return nullptr;
    }
    const int fd =
        ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = SystemErrorText("CreateRecordFile(): cannot create \"" + fileName + "\"", errno);
        return nullptr;
    }
    return std::make_unique<FileRecordSink>(fd);
}

JpegFrameEncoder::JpegFrameEncoder()
    : m_handle(tjInitCompress()) {}

JpegFrameEncoder::~JpegFrameEncoder() {
    if (m_handle) {
        tjDestroy(m_handle);
    }
}

std::string JpegFrameEncoder::encode(const Bitmap24& bmp, int quality, const uint8_t*& data,
                                     size_t& size) {
    if (!m_handle) {
        return std::string("tjInitCompress(): ") + tjGetErrorStr2(nullptr);
    }
    if (bmp.empty()) {
        return "JpegFrameEncoder::encode(): the picture is empty";
    }
    if (bmp.width() != m_width || bmp.height() != m_height) {
        m_buffer.resize(tjBufSize(bmp.width(), bmp.height(), TJSAMP_420));
        m_width = bmp.width();
        m_height = bmp.height();
    }
    unsigned char* out = m_buffer.data();
    unsigned long outSize = m_buffer.size();
    if (tjCompress2(m_handle, bmp.data(), bmp.width(), bmp.stride(), bmp.height(), TJPF_BGR, &out,
                    &outSize, TJSAMP_420, quality, TJFLAG_NOREALLOC) != 0) {
        return std::string("tjCompress2(): ") + tjGetErrorStr2(m_handle);
    }
    data = out;
    size = outSize;
    return {};
}

TFrameSaveThread::TFrameSaveThread(FrameQueue& queue, std::unique_ptr<RecordSink> sink,
                                   FinishedHook hook)
    : m_queue(queue)
    , m_sink(std::move(sink))
    , m_hook(std::move(hook)) {
    // Hand-off of the sink and the hook: they are set before the thread starts and from then on
    // touched by the writer thread only (std::thread's start synchronises with this constructor).
    m_thread = std::thread(&TFrameSaveThread::Execute, this);
}

TFrameSaveThread::~TFrameSaveThread() {
    requestClose();
    join();
}

void TFrameSaveThread::requestClose() {
    m_queue.close();
}

void TFrameSaveThread::join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void TFrameSaveThread::fail(std::string reason) {
    Log(LogLevel::Error, LogArea::Media, "Recording stopped: " + reason);
    m_summary.error = std::move(reason);
    // Nothing more can be written: the queue takes no more pictures and the writer ends once the
    // pictures already queued are counted, without waiting for the producer to notice.
    m_queue.stopAccepting();
    m_queue.close();
    // Release: the producer that sees the flag also sees the queue refusing pictures.
    m_failed.store(true, std::memory_order_release);
}

void TFrameSaveThread::Execute() {
    QueuedFrame frame;
    while (m_queue.waitAndTake(frame)) {
        if (!failed()) {
            const uint8_t* data = nullptr;
            size_t size = 0;
            std::string error;
            if (!frame.jpeg.empty()) {
                data = frame.jpeg.data(); // encoded before the recording started
                size = frame.jpeg.size();
            } else {
                error = m_encoder.encode(frame.picture, frame.quality, data, size);
            }
            if (error.empty()) {
                error = m_sink->write(data, size);
            }
            if (error.empty()) {
                ++m_summary.framesWritten;
                m_summary.bytesWritten += size;
            } else {
                ++m_summary.framesDiscarded; // its part written is cut off at the end
                fail(std::move(error));
            }
        } else {
            ++m_summary.framesDiscarded;
        }
        m_queue.recycle(frame.picture);
        frame.jpeg.clear();
    }
    // Only whole images stay: a write that failed half-way is cut off.
    if (std::string error = m_sink->finish(m_summary.bytesWritten); !error.empty()) {
        if (m_summary.error.empty()) {
            Log(LogLevel::Error, LogArea::Media, "Recording file not closed cleanly: " + error);
            m_summary.error = std::move(error);
            m_failed.store(true, std::memory_order_release);
        }
    }
    m_sink.reset();
    // Hand-back to the user-interface thread: the hook only posts FinishRecording there; that call
    // joins this thread before reading m_summary, and the join orders every write above before it.
    if (m_hook) {
        m_hook();
    }
}

} // namespace pixmora
