// Raw frame to frame bitmap (B,G,R, libyuv's "RGB24"): UnpackFrame against libyuv, OpenCV and
// bare TurboJPEG doing the same work, single-threaded. Names: <Stage>_<size>/<implementation>.
#include "capture/convert/pixel_convert.h"
#include "capture/convert/row_kernels.h"
#include "capture/convert/yuv_tables.h"
#include "tests/support/jpeg_encode.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#if defined(PIXMORA_HAVE_LIBYUV)
#include <libyuv.h>
#endif
#if defined(PIXMORA_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <random>
#include <string>
#include <vector>

namespace pixmora {
namespace {

// One benchmarked frame size; name becomes the suffix of every registered benchmark name, e.g.
// "YUY2ToFrame_720p".
struct FrameSize {
    const char* name;
    int width;
    int height;
};
// Each entry gets the full set of registrations in kRegistered, so adding a size here adds every
// stage and implementation at that size.
constexpr FrameSize kSizes[] = {
    {"480p", 640, 480}, {"720p", 1280, 720}, {"1080p", 1920, 1080}, {"2160p", 3840, 2160}};

// A camera-like picture: smooth gradients with a little noise, as B,G,R.
std::vector<uint8_t> makePicture(int w, int h) {
    // Three bytes per pixel, rows packed with no padding: pixel (x, y) starts at byte (y*w + x)*3.
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
    // Fixed seed, so every run and every implementation gets the same picture.
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
            // Noise lies in -4..4; the clamps below keep edge values inside 0..255.
            const int noise = static_cast<int>(rng() % 9) - 4;
            // Blue ramps left to right: at x = 320 of w = 640, 320*255/640 = 127 before noise.
            p[0] = static_cast<uint8_t>(std::clamp(x * 255 / w + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(y * 255 / h + noise, 0, 255));
            // Red carries no noise: (x+y)*255/(w+h) stays below 255, and the XOR keeps it within a
            // byte, so this clamp never changes the value.
            p[2] = static_cast<uint8_t>(std::clamp(((x + y) * 255 / (w + h)) ^ 0x55, 0, 255));
        }
    }
    return bgr;
}

std::vector<uint8_t> makeYuy2(int w, int h) {
    // Random bytes, two per pixel; the seed differs from the one makeI420 uses.
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2);
    std::mt19937 rng(11);
    for (auto& b : out) {
        b = static_cast<uint8_t>(rng());
    }
    return out;
}

std::vector<uint8_t> makeI420(int w, int h) {
    // A full-size Y plane followed by two quarter-size chroma planes: 640x480 gives 307200 + 76800
    // + 76800 = 460800 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
    std::mt19937 rng(13);
    for (auto& b : out) {
        b = static_cast<uint8_t>(rng());
    }
    return out;
}

// 4:2:2 at quality 80, as webcams send.
std::vector<uint8_t> makeMjpg(int w, int h) {
    // Encodes the gradient picture rather than random bytes, so the decoder gets camera-like
    // content.
    return test_support::EncodeBgrJpeg(makePicture(w, h), w, h, TJSAMP_422, 80);
}

void setCounters(benchmark::State& state, int w, int h) {
    // Both counters are iterations times pixels; the byte count is for the 3-byte B,G,R output, so
    // every implementation of a stage reports the same figure at the same size.
    state.SetItemsProcessed(state.iterations() * int64_t{w} * h); // pixels
    state.SetBytesProcessed(state.iterations() * int64_t{w} * h * 3);
}

void unpackFrame(benchmark::State& state, FrameSize size, uint32_t fourCC, SimdLevel level) {
    const int w = size.width, h = size.height;
    // Any code other than MJPG or I420 gets YUY2 input.
    const std::vector<uint8_t> src = fourCC == kFourCCMJPG   ? makeMjpg(w, h)
                                     : fourCC == kFourCCI420 ? makeI420(w, h)
                                                             : makeYuy2(w, h);
    // The level passed in is a request; the label below reads the level back from the converter
    // rather than from the argument.
    PixelConverter converter(level);
    Bitmap24 bmp(w, h);
    // Source and bitmap are made once, outside the loop, so only the conversion is timed.
    for (auto _ : state) {
        converter.UnpackFrame(src.data(), src.size(), w, h, fourCC, bmp);
        // DoNotOptimize and ClobberMemory mark the written bitmap as used, so the compiler cannot
        // drop the conversion.
        benchmark::DoNotOptimize(bmp.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(SimdLevelName(converter.simdLevel()));
    setCounters(state, w, h);
}

// One SIMD kernel over the whole frame, as UnpackFrame runs it: what a CPU without the widest
// instruction set gets.
void kernelOnly(benchmark::State& state, FrameSize size, uint32_t fourCC,
                const RowKernels& kernels) {
    const int w = size.width, h = size.height;
    // Only I420 is treated as planar; any other code runs the YUY2 kernel.
    const bool planar = fourCC == kFourCCI420;
    const std::vector<uint8_t> src = planar ? makeI420(w, h) : makeYuy2(w, h);
    const YuvTables& tables = yuvTables();
    Bitmap24 bmp(w, h);
    // U follows the w*h luma plane and V follows U's w*h/4 bytes, the layout makeI420 sizes for.
    const uint8_t* u = src.data() + static_cast<size_t>(w) * h;
    const uint8_t* v = u + static_cast<size_t>(w) * h / 4;
    for (auto _ : state) {
        if (planar) {
            for (int r = 0; r < h; ++r) {
                // Each chroma row of w/2 bytes serves two luma rows: for w = 640 and r = 5, chroma
                // = 320 * 2 = 640.
                const size_t chroma = static_cast<size_t>(w / 2) * (r / 2);
                kernels.i420ToBgr24(src.data() + static_cast<size_t>(r) * w, u + chroma, v + chroma,
                                    bmp.row(r), w, tables);
            }
        } else {
            for (int r = 0; r < h; ++r) {
                // YUY2 rows are w*2 bytes, so row r starts at r*w*2.
                kernels.yuy2ToBgr24(src.data() + static_cast<size_t>(r) * w * 2, bmp.row(r), w,
                                    tables);
            }
        }
        benchmark::DoNotOptimize(bmp.data());
        benchmark::ClobberMemory();
    }
    // The label is the level of the kernel table passed in.
    state.SetLabel(SimdLevelName(kernels.level));
    setCounters(state, w, h);
}

// Bare TurboJPEG. buffers: how many destination buffers the frames go to in turn. A frame source
// can never decode over the picture it handed out last (it is being shown or processed), so
// UnpackFrame decodes into a spare bitmap and exchanges it: two buffers in turn, as
// "turbojpeg_2buffers" does; "turbojpeg" decodes into one buffer that stays warm in the cache.
void turbojpegBare(benchmark::State& state, FrameSize size, int buffers) {
    const int w = size.width, h = size.height;
    const std::vector<uint8_t> src = makeMjpg(w, h);
    // Only the first `buffers` entries are sized, so buffers must be 1 or 2.
    std::vector<uint8_t> dst[2];
    for (int i = 0; i < buffers; ++i) {
        dst[i].resize(static_cast<size_t>(w) * h * 3);
    }
    tjhandle handle = tjInitDecompress();
    int next = 0;
    for (auto _ : state) {
        uint8_t* out = dst[next].data();
        // With one buffer next stays 0; with two it alternates 0, 1, 0, ...
        next = (next + 1) % buffers;
        // Pitch 0 makes TurboJPEG use width times 3 bytes per row for TJPF_BGR, which matches the
        // packed buffers; flags are 0.
        tjDecompress2(handle, src.data(), src.size(), out, w, 0, h, TJPF_BGR, 0);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    tjDestroy(handle);
    setCounters(state, w, h);
}

#if defined(PIXMORA_HAVE_LIBYUV)
// libyuv has no direct YUY2 to RGB24; it goes through ARGB, here in strips of 16 rows so the
// intermediate stays in cache.
void yuy2Libyuv(benchmark::State& state, FrameSize size) {
    const int w = size.width, h = size.height;
    const std::vector<uint8_t> src = makeYuy2(w, h);
    Bitmap24 bmp(w, h);
    // 16 rows of ARGB at 4 bytes per pixel: at 1920 wide that is 122880 bytes.
    constexpr int kStrip = 16;
    std::vector<uint8_t> argb(static_cast<size_t>(w) * 4 * kStrip);
    for (auto _ : state) {
        for (int y = 0; y < h; y += kStrip) {
            // The last strip may be shorter: for h = 1080 it starts at y = 1072 and has 8 rows.
            const int rows = std::min(kStrip, h - y);
            // The intermediate is reused for every strip and always written from its first row.
            libyuv::YUY2ToARGB(src.data() + static_cast<size_t>(y) * w * 2, w * 2, argb.data(),
                               w * 4, w, rows);
            // Output goes to bmp.row(y) with bmp.stride(), so rows land in place whatever the
            // bitmap's row pitch.
            libyuv::ARGBToRGB24(argb.data(), w * 4, bmp.row(y), bmp.stride(), w, rows);
        }
        benchmark::DoNotOptimize(bmp.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, w, h);
}

void i420Libyuv(benchmark::State& state, FrameSize size) {
    const int w = size.width, h = size.height;
    const std::vector<uint8_t> src = makeI420(w, h);
    Bitmap24 bmp(w, h);
    const uint8_t* y = src.data();
    const uint8_t* u = y + static_cast<size_t>(w) * h;
    const uint8_t* v = u + static_cast<size_t>(w) * h / 4;
    for (auto _ : state) {
        // Chroma strides are w/2, the packed chroma row width of makeI420's layout.
        libyuv::I420ToRGB24(y, w, u, w / 2, v, w / 2, bmp.data(), bmp.stride(), w, h);
        benchmark::DoNotOptimize(bmp.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, w, h);
}
#endif

#if defined(PIXMORA_HAVE_OPENCV)
void opencvConvert(benchmark::State& state, FrameSize size, uint32_t fourCC) {
    // Keeps OpenCV to one thread, like every other implementation here.
    cv::setNumThreads(1);
    const int w = size.width, h = size.height;
    const bool planar = fourCC == kFourCCI420;
    std::vector<uint8_t> src = planar ? makeI420(w, h) : makeYuy2(w, h);
    // Wraps src without copying: I420 as one single-channel image h*3/2 rows tall, YUY2 as h rows
    // of two-channel pixels, the shapes cvtColor expects for these codes.
    const cv::Mat in =
        planar ? cv::Mat(h * 3 / 2, w, CV_8UC1, src.data()) : cv::Mat(h, w, CV_8UC2, src.data());
    Bitmap24 bmp(w, h);
    // A header over the bitmap's own memory and stride; it already has the size and type cvtColor
    // produces, so cvtColor writes into the bitmap instead of allocating.
    cv::Mat out(h, w, CV_8UC3, bmp.data(), bmp.stride());
    const int code = planar ? cv::COLOR_YUV2BGR_I420 : cv::COLOR_YUV2BGR_YUY2;
    for (auto _ : state) {
        cv::cvtColor(in, out, code);
        benchmark::DoNotOptimize(bmp.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, w, h);
}
#endif

// Runs during static initialisation, so every benchmark is registered before main runs; the bool
// itself is unused.
const bool kRegistered = [] {
    for (const FrameSize& size : kSizes) {
        const std::string yuy2 = std::string("YUY2ToFrame_") + size.name;
        const std::string i420 = std::string("I420ToFrame_") + size.name;
        const std::string mjpg = std::string("MJPGToFrame_") + size.name;
        // The level UnpackFrame picks by itself; the _plain entries force SimdLevel::Plain beside
        // it for comparison.
        const SimdLevel chosen = ChosenSimdLevel();
        benchmark::RegisterBenchmark((yuy2 + "/pixmora").c_str(), unpackFrame, size, kFourCCYUY2,
                                     chosen);
        benchmark::RegisterBenchmark((yuy2 + "/pixmora_plain").c_str(), unpackFrame, size,
                                     kFourCCYUY2, SimdLevel::Plain);
        benchmark::RegisterBenchmark((i420 + "/pixmora").c_str(), unpackFrame, size, kFourCCI420,
                                     chosen);
        benchmark::RegisterBenchmark((i420 + "/pixmora_plain").c_str(), unpackFrame, size,
                                     kFourCCI420, SimdLevel::Plain);
        // Registered only when an AVX2 table exists and the chosen level ranks above it; when AVX2
        // is itself the chosen level, the /pixmora entries already run it.
        if (const RowKernels* avx2 = rowKernelsFor(SimdLevel::Avx2);
            avx2 && chosen > SimdLevel::Avx2) {
            benchmark::RegisterBenchmark((yuy2 + "/pixmora_avx2").c_str(), kernelOnly, size,
                                         kFourCCYUY2, *avx2);
            benchmark::RegisterBenchmark((i420 + "/pixmora_avx2").c_str(), kernelOnly, size,
                                         kFourCCI420, *avx2);
        }
        benchmark::RegisterBenchmark((mjpg + "/pixmora").c_str(), unpackFrame, size, kFourCCMJPG,
                                     chosen);
        // 1 and 2 are the only buffer counts turbojpegBare can take.
        benchmark::RegisterBenchmark((mjpg + "/turbojpeg").c_str(), turbojpegBare, size, 1);
        benchmark::RegisterBenchmark((mjpg + "/turbojpeg_2buffers").c_str(), turbojpegBare, size,
                                     2);
#if defined(PIXMORA_HAVE_LIBYUV)
        benchmark::RegisterBenchmark((yuy2 + "/libyuv").c_str(), yuy2Libyuv, size);
        benchmark::RegisterBenchmark((i420 + "/libyuv").c_str(), i420Libyuv, size);
#endif
#if defined(PIXMORA_HAVE_OPENCV)
        benchmark::RegisterBenchmark((yuy2 + "/opencv").c_str(), opencvConvert, size, kFourCCYUY2);
        benchmark::RegisterBenchmark((i420 + "/opencv").c_str(), opencvConvert, size, kFourCCI420);
#endif
    }
    return true;
}();

} // namespace
} // namespace pixmora
