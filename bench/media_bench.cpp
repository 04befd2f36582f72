// Snapshots and recording at 1920x1080, each beside a baseline in the same run:
//   RecordEncode_1080p/pixmora    one frame to JPEG at quality 80 as the writer does it
//   RecordEncode_1080p/turbojpeg  a bare tjCompress2 into a buffer sized once
//   PngSnapshot_1080p/pixmora     EncodePng (libpng, Sub filter, level 1, RLE)
//   PngSnapshot_1080p/opencv      cv::imencode(".png") with its defaults
//   BmpSnapshot_1080p/pixmora     the whole BMP save (temporary name, rename)
//   BmpSnapshot_1080p/plainwrite  open, write the same bytes, close
//   RecordQueue_1080p             a paced 30 fps recording of 1080p frames through Recorder and
//                                 the writer into a real file; reports the longest queue. Seconds
//                                 from PIXMORA_BENCH_RECORD_SECONDS (default 30).
// The picture is camera-like: gradients, shapes and sensor noise (tests/support/camera_picture.h).
#include "media/frame_save_thread.h"
#include "media/recording.h"
#include "media/snapshot.h"
#include "support/camera_picture.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#if defined(PIXMORA_HAVE_OPENCV_IMGCODECS)
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

using namespace pixmora;

namespace {

// Built on first use as a function-local static, so every benchmark in the run encodes the same
// 1920x1080 camera-like frame and the build time falls outside all timed loops.
const Bitmap24& Picture() {
    static const Bitmap24 picture = test_support::MakeCameraPicture(1920, 1080, 11);
    return picture;
}

// Made once per process: mkdtemp replaces the trailing XXXXXX of the pattern in place, so the
// string is the created folder's path, shared by every benchmark that writes files.
std::string ScratchFolder() {
    static const std::string folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pixmora_bench_XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return folder;
}

void RecordEncodePixmora(benchmark::State& state) {
    JpegFrameEncoder encoder;
    size_t bytes = 0;
    for (auto _ : state) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        // A non-empty returned text means failure; on success data and size point at the encoder's
        // output, and the last size is kept for the jpeg_bytes counter.
        if (!encoder.encode(Picture(), 80, data, size).empty()) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(data);
        bytes = size;
    }
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecordEncodePixmora)->Name("RecordEncode_1080p/pixmora")->Unit(benchmark::kMillisecond);

void RecordEncodeTurbojpeg(benchmark::State& state) {
    const Bitmap24& bmp = Picture();
    tjhandle handle = tjInitCompress();
    // tjBufSize is the worst-case JPEG size for 4:2:0 at this resolution, so one allocation
    // outside the loop serves every iteration.
    const unsigned long capacity = tjBufSize(bmp.width(), bmp.height(), TJSAMP_420);
    unsigned char* buffer = tjAlloc(static_cast<int>(capacity));
    unsigned long size = 0;
    for (auto _ : state) {
        // Reset each time: with TJFLAG_NOREALLOC tjCompress2 reads size as the buffer's capacity
        // and overwrites it with the compressed length, so a smaller previous result would
        // otherwise be taken as the capacity.
        size = capacity;
        tjCompress2(handle, bmp.data(), bmp.width(), bmp.stride(), bmp.height(), TJPF_BGR, &buffer,
                    &size, TJSAMP_420, 80, TJFLAG_NOREALLOC);
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["jpeg_bytes"] = static_cast<double>(size);
    state.SetItemsProcessed(state.iterations());
    tjFree(buffer);
    tjDestroy(handle);
}
BENCHMARK(RecordEncodeTurbojpeg)
    ->Name("RecordEncode_1080p/turbojpeg")
    ->Unit(benchmark::kMillisecond);

void PngSnapshotPixmora(benchmark::State& state) {
    std::vector<uint8_t> png;
    for (auto _ : state) {
        // The same vector is refilled each iteration, so after the loop png.size() is the last
        // encode's size.
        EncodePng(Picture(), png);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(PngSnapshotPixmora)->Name("PngSnapshot_1080p/pixmora")->Unit(benchmark::kMillisecond);

#if defined(PIXMORA_HAVE_OPENCV_IMGCODECS)
void PngSnapshotOpencv(benchmark::State& state) {
    const Bitmap24& bmp = Picture();
    // B,G,R rows with Bitmap24's stride are OpenCV's CV_8UC3 with a step.
    const cv::Mat mat(bmp.height(), bmp.width(), CV_8UC3, const_cast<uint8_t*>(bmp.data()),
                      static_cast<size_t>(bmp.stride()));
    std::vector<uchar> png;
    for (auto _ : state) {
        cv::imencode(".png", mat, png);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(PngSnapshotOpencv)->Name("PngSnapshot_1080p/opencv")->Unit(benchmark::kMillisecond);
#endif

void BmpSnapshotPixmora(benchmark::State& state) {
    const std::string file = ScratchFolder() + "/snapshot.bmp";
    for (auto _ : state) {
        // Timed is the whole save the program does, including its temporary name and rename.
        if (!WriteSnapshotFile(Picture(), SnapshotType::Bmp, file).empty()) {
            state.SkipWithError("save failed");
            break;
        }
        // Timing is paused so the removal cost is not counted and each save starts with no file at
        // the destination.
        state.PauseTiming();
        ::unlink(file.c_str());
        state.ResumeTiming();
    }
    // 54 bytes are the BMP file header (14) and info header (40), added to the picture's own
    // bytes.
    state.SetBytesProcessed(state.iterations() * (54 + int64_t(Picture().sizeBytes())));
}
BENCHMARK(BmpSnapshotPixmora)->Name("BmpSnapshot_1080p/pixmora")->Unit(benchmark::kMillisecond);

void BmpSnapshotPlainWrite(benchmark::State& state) {
    const Bitmap24& bmp = Picture();
    std::vector<uint8_t> bytes = BmpHeader(bmp.width(), bmp.height());
    // BMP stores rows bottom-up, so rows are appended from the last to the first, each with its
    // full stride, giving the baseline the same bytes to write.
    for (int y = bmp.height() - 1; y >= 0; --y) {
        bytes.insert(bytes.end(), bmp.row(y), bmp.row(y) + bmp.stride());
    }
    const std::string file = ScratchFolder() + "/plain.bmp";
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The write result goes through DoNotOptimize so the call is kept and its cost measured.
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
        state.PauseTiming();
        ::unlink(file.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BmpSnapshotPlainWrite)
    ->Name("BmpSnapshot_1080p/plainwrite")
    ->Unit(benchmark::kMillisecond);

void RecordQueue(benchmark::State& state) {
    const char* env = std::getenv("PIXMORA_BENCH_RECORD_SECONDS");
    // Unset means 30 s; text atof cannot parse gives 0, which means no frames are handed off.
    const double seconds = env ? std::atof(env) : 30.0;
    const Bitmap24& frame = Picture();
    size_t highWater = 0;
    int64_t written = 0;
    int64_t notQueued = 0;
    for (auto _ : state) {
        Recorder recorder(ScratchFolder() + "/rec/tmp.mjpeg");
        std::mutex mutex;
        std::condition_variable cv;
        bool ended = false;
        // The callback runs when the writer ends; it sets ended under the mutex so the wait below
        // cannot miss the notification.
        recorder.start(false, [&] {
            std::lock_guard lock(mutex);
            ended = true;
            cv.notify_all();
        });
        // Frames at 30 a second, as a camera delivers them, at "1920 x 1080 (FHD, 16:9)".
        const auto start = std::chrono::steady_clock::now();
        // E.g. 30 s gives 900 frames.
        const int frames = static_cast<int>(seconds * 30);
        for (int k = 0; k < frames; ++k) {
            // Sleeping to an absolute time from start keeps the pace from drifting with handOff's
            // cost: frame 30 is due at 999,990 µs.
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(k) * 33333));
            recorder.handOff(frame, 4);
        }
        // Stop, then wait for the writer's end, before reading the queue's high water and the
        // summary, so they cover every frame; release comes last.
        recorder.stop();
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return ended; });
        lock.unlock();
        highWater = recorder.queue().highWater();
        const RecordingSummary s = recorder.writerEnded();
        written = s.framesWritten;
        notQueued = s.framesNotQueued;
        recorder.release();
    }
    state.counters["queue_max"] = static_cast<double>(highWater);
    state.counters["frames_written"] = static_cast<double>(written);
    state.counters["frames_not_queued"] = static_cast<double>(notQueued);
}
// One iteration, since a single run lasts the configured seconds, timed on the wall clock because
// the writer works on another thread and the loop mostly sleeps.
BENCHMARK(RecordQueue)
    ->Name("RecordQueue_1080p")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
