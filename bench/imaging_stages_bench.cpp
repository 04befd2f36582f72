// The imaging stages and the whole pure frame pipeline at 640x480, 1280x720 and 1920x1080,
// single-threaded, each beside OpenCV doing the same work in the same run (<Stage>_<size>/pixmora
// and /opencv); the whole pipeline also at 3840x2160, and on the row pool with one thread per
// core (AllStages_<size>/pixmora_pool). Frames are B,G,R bytes (OpenCV's CV_8UC3, libyuv's RGB24).
// Every AllStages variant runs one frame before the clock starts, so it is measured in the steady
// state (at 2160p, faulting in fresh buffers would otherwise weigh on the few timed frames).
// The pixmora runs use the kernels chosen for the process, named in their label; for the plain
// kernels run the benchmarks with PIXMORA_SIMD=plain.
#include "imaging/bitmap32.h"
#include "imaging/colour_adjust.h"
#include "imaging/frame_ops.h"
#include "imaging/kernels.h"
#include "imaging/motion_detect.h"
#include "imaging/pipeline.h"
#include "mylib/band_pool.h"
#include "mylib/bitmap24.h"

#include <benchmark/benchmark.h>

#if defined(PIXMORA_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace pixmora;

namespace {

// The frame size of the benchmark that runs; set by the registration wrapper below.
int kW = 1920;
int kH = 1080;

// A camera-like picture: gradients, edges and a little noise (so that tables and branches see
// realistic data).
Bitmap24 MakeFrame(uint32_t seed) {
    Bitmap24 b(kW, kH);
    uint32_t s = seed | 1;
    for (int y = 0; y < kH; ++y) {
        uint8_t* p = b.row(y);
        for (int x = 0; x < kW; ++x, p += 3) {
            s ^= s << 13, s ^= s >> 17, s ^= s << 5;
            const int n = static_cast<int>(s & 7);
            p[0] = static_cast<uint8_t>(((x + y) / 8 + n) & 255);
            p[1] = static_cast<uint8_t>((y * 255 / kH + n) & 255);
            p[2] = static_cast<uint8_t>(((x / 4) ^ (y / 32)) + n);
        }
    }
    return b;
}

// Two different frames per size, made once.
const Bitmap24& Frame(int i) {
    static std::map<std::pair<int, int>, std::pair<Bitmap24, Bitmap24>> frames;
    auto it = frames.find({kW, kH});
    if (it == frames.end()) {
        it = frames.emplace(std::make_pair(kW, kH), std::make_pair(MakeFrame(1), MakeFrame(2)))
                 .first;
    }
    return i ? it->second.second : it->second.first;
}

struct FrameSize {
    int width;
    int height;
    const char* name;
};
constexpr FrameSize kSizes[] = {{640, 480, "480p"}, {1280, 720, "720p"}, {1920, 1080, "1080p"}};
constexpr FrameSize k2160p{3840, 2160, "2160p"};

// Registers fn under <stage>_<size>/<implementation> for every size (and 2160p when asked).
// Runs on several threads are timed by the clock on the wall (their rates too): the CPU time
// counts the calling thread only.
template<typename Fn>
void RegisterAtEverySize(const char* stage, const char* implementation, Fn fn,
                         bool with2160p = false, bool wallClock = false) {
    std::vector<FrameSize> sizes(std::begin(kSizes), std::end(kSizes));
    if (with2160p) {
        sizes.push_back(k2160p);
    }
    for (const FrameSize& size : sizes) {
        const std::string name = std::string(stage) + "_" + size.name + "/" + implementation;
        auto* b = benchmark::RegisterBenchmark(name.c_str(), [size, fn](benchmark::State& state) {
            kW = size.width;
            kH = size.height;
            fn(state);
        });
        b->Unit(benchmark::kMillisecond);
        if (wallClock) {
            b->UseRealTime();
        }
    }
}

void SetPixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kW * kH);
    state.SetBytesProcessed(state.iterations() * kW * kH * 3);
}

// SetPixels, and the SIMD level of the kernels as the label.
void SetPixelsAndLevel(benchmark::State& state) {
    SetPixels(state);
    state.SetLabel(SimdLevelName(ActiveImagingKernels().level));
}

// ---- pixmora ----

void LevelsLutPixmora(benchmark::State& state) {
    Bitmap32 work;
    CopyBitmap24To32(Frame(0), work);
    TLevelsParams p;
    p.Brightness = 12;
    p.Contrast = 25;
    TLut8 lut{};
    for (auto _ : state) {
        BuildLevelsLut(p, lut);
        ApplyLut(work, work, lut, false);
        benchmark::ClobberMemory();
    }
    SetPixelsAndLevel(state);
}

void ChannelLutsPixmora(benchmark::State& state) {
    Bitmap32 work;
    CopyBitmap24To32(Frame(0), work);
    TLut8 r{}, g{}, b{};
    const ColourBalance neutral;
    for (auto _ : state) {
        BuildChannelLut(r, 150, neutral);
        BuildChannelLut(g, 120, neutral);
        BuildChannelLut(b, 100, neutral);
        ApplyChannelLuts(work, work, r, g, b, neutral);
        benchmark::ClobberMemory();
    }
    SetPixelsAndLevel(state);
}

void AdjustHslPixmora(benchmark::State& state) {
    Bitmap32 src, dst;
    CopyBitmap24To32(Frame(0), src);
    for (auto _ : state) {
        AdjustHsl(dst, src, 20, 30, -10);
        benchmark::ClobberMemory();
    }
    SetPixelsAndLevel(state);
}

void SharpenPixmora(benchmark::State& state) {
    Bitmap24 dst;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SharpenBitmap(Frame(0), dst, 2.0f));
        benchmark::ClobberMemory();
    }
    SetPixelsAndLevel(state);
}

void MotionComparePixmora(benchmark::State& state) {
    TMotionDetect_bmp md;
    Bitmap24 a, b;
    a.assign(Frame(0));
    b.assign(Frame(1));
    md.initialize(a);
    int i = 0;
    for (auto _ : state) {
        md.feedFrame((i++ & 1) ? a : b);
        benchmark::DoNotOptimize(md.value);
    }
    SetPixelsAndLevel(state);
}

void GrayscalePixmora(benchmark::State& state) {
    Bitmap24 frame;
    frame.assign(Frame(0));
    for (auto _ : state) {
        GrayscaleBitmap(frame);
        benchmark::ClobberMemory();
    }
    SetPixelsAndLevel(state);
}

void ZoomStretchPixmora(benchmark::State& state) {
    Bitmap24 frame, tmp;
    frame.assign(Frame(0));
    StretchScratch scratch;
    for (auto _ : state) {
        ZoomFrame(frame, 1.1f, tmp, scratch);
        benchmark::ClobberMemory();
    }
    SetPixelsAndLevel(state);
}

void MirrorPixmora(benchmark::State& state) {
    Bitmap32 work;
    CopyBitmap24To32(Frame(0), work);
    Bitmap24 frame(kW, kH);
    StretchScratch scratch;
    for (auto _ : state) {
        MirrorStretch32To24(work, frame, scratch);
        benchmark::ClobberMemory();
    }
    SetPixelsAndLevel(state);
}

PipelineSettings EveryStageOn() {
    PipelineSettings s;
    s.zoomtrackPosition = 1;
    s.zoomamt = 1.1f;
    s.sharpen = true;
    s.motiondetect = true;
    s.highlight = true;
    s.grayscale = true;
    s.mirror = true;
    s.colour = ColourSettings{12, 25, 150, 120, 100, 20, 30, -10};
    return s;
}

void AllStagesOnPool(benchmark::State& state, BandPool* pool) {
    TMotionDetect_bmp md;
    PipelineState st;
    st.motiondetector = &md;
    st.pool = pool;
    const PipelineSettings s = EveryStageOn();
    Frame(0), Frame(1); // made before the clock runs
    Bitmap24 frame;
    int i = 0;
    auto oneFrame = [&] {
        ColourRequests req;
        RunFramePipeline(frame, s, req, st);
        benchmark::ClobberMemory();
    };
    // One frame before the clock runs, so that the timed frames find every buffer (the frame, the
    // scratch pictures, the detector's) allocated and its pages mapped: the steady state.
    frame.assign(Frame(i++ & 1));
    oneFrame();
    for (auto _ : state) {
        // A fresh frame, outside the clock: the window gets each picture by exchange, not a copy.
        state.PauseTiming();
        frame.assign(Frame(i++ & 1));
        state.ResumeTiming();
        oneFrame();
    }
    SetPixelsAndLevel(state);
}

void AllStagesPixmora(benchmark::State& state) {
    AllStagesOnPool(state, nullptr);
}

// The pipeline on the window's pool: one thread per core, the caller included.
void AllStagesPool(benchmark::State& state) {
    static BandPool pool;
    AllStagesOnPool(state, &pool);
    state.SetLabel(std::string(SimdLevelName(ActiveImagingKernels().level)) + ", " +
                   std::to_string(pool.threads()) + " threads");
}

#define PIXMORA_BENCH(Stage)                                                                       \
    const bool Stage##PixmoraRegistered = [] {                                                     \
        RegisterAtEverySize(#Stage, "pixmora", &Stage##Pixmora);                                   \
        return true;                                                                               \
    }();

PIXMORA_BENCH(LevelsLut)
PIXMORA_BENCH(ChannelLuts)
PIXMORA_BENCH(AdjustHsl)
PIXMORA_BENCH(Sharpen)
PIXMORA_BENCH(MotionCompare)
PIXMORA_BENCH(Grayscale)
PIXMORA_BENCH(ZoomStretch)
PIXMORA_BENCH(Mirror)
const bool AllStagesRegistered = [] {
    RegisterAtEverySize("AllStages", "pixmora", &AllStagesPixmora, true);
    RegisterAtEverySize("AllStages", "pixmora_pool", &AllStagesPool, true, true);
    return true;
}();

// ---- OpenCV ----
#if defined(PIXMORA_HAVE_OPENCV)

struct OneThread {
    OneThread() { cv::setNumThreads(1); }
};

cv::Mat AsMat(const Bitmap24& b) {
    return cv::Mat(b.height(), b.width(), CV_8UC3, const_cast<uint8_t*>(b.data()),
                   static_cast<size_t>(b.stride()));
}

cv::Mat Bgr(int i) {
    cv::Mat m;
    AsMat(Frame(i)).copyTo(m);
    return m;
}

cv::Mat Bgra(int i) {
    cv::Mat m;
    cv::cvtColor(AsMat(Frame(i)), m, cv::COLOR_BGR2BGRA);
    return m;
}

void LevelsLutOpenCv(benchmark::State& state) {
    OneThread one;
    cv::Mat work = Bgra(0);
    cv::Mat lut(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) {
        lut.at<uint8_t>(i) = static_cast<uint8_t>(std::min(255, i + 20));
    }
    for (auto _ : state) {
        cv::LUT(work, lut, work);
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void ChannelLutsOpenCv(benchmark::State& state) {
    OneThread one;
    cv::Mat work = Bgra(0);
    cv::Mat lut(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i) {
        lut.at<cv::Vec4b>(i) =
            cv::Vec4b(static_cast<uint8_t>(i * 100 / 128 > 255 ? 255 : i * 100 / 128),
                      static_cast<uint8_t>(i * 120 / 128),
                      static_cast<uint8_t>(std::min(255, i * 150 / 128)), 255);
    }
    for (auto _ : state) {
        cv::LUT(work, lut, work);
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void AdjustHslOpenCv(benchmark::State& state) {
    OneThread one;
    cv::Mat src = Bgr(0), hls, dst;
    for (auto _ : state) {
        cv::cvtColor(src, hls, cv::COLOR_BGR2HLS);
        cv::cvtColor(hls, dst, cv::COLOR_HLS2BGR);
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

cv::Mat SharpenKernel() {
    // 2 C - (C + 4 neighbours) / 5
    return (cv::Mat_<float>(3, 3) << 0, -0.2f, 0, -0.2f, 1.8f, -0.2f, 0, -0.2f, 0);
}

void SharpenOpenCv(benchmark::State& state) {
    OneThread one;
    cv::Mat src = Bgr(0), dst;
    const cv::Mat k = SharpenKernel();
    for (auto _ : state) {
        cv::filter2D(src, dst, -1, k);
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

// absdiff, the largest difference over the channels, threshold, count; and the current frame
// kept as the next reference, as the detector does.
struct OpenCvMotion {
    cv::Mat prev, diff, m, mask;
    cv::Mat ch[3];
    int compare(const cv::Mat& cur, int sens) {
        cv::absdiff(cur, prev, diff);
        cv::split(diff, ch);
        cv::max(ch[0], ch[1], m);
        cv::max(m, ch[2], m);
        cv::threshold(m, mask, sens - 1, 255, cv::THRESH_BINARY);
        cur.copyTo(prev);
        return cv::countNonZero(mask);
    }
};

void MotionCompareOpenCv(benchmark::State& state) {
    OneThread one;
    cv::Mat a = Bgr(0), b = Bgr(1);
    OpenCvMotion motion;
    a.copyTo(motion.prev);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(motion.compare((i++ & 1) ? a : b, 32));
    }
    SetPixels(state);
}

void GrayscaleOpenCv(benchmark::State& state) {
    OneThread one;
    cv::Mat frame = Bgr(0), gray;
    for (auto _ : state) {
        cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
        cv::cvtColor(gray, frame, cv::COLOR_GRAY2BGR);
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void ZoomStretchOpenCv(benchmark::State& state) {
    OneThread one;
    cv::Mat frame = Bgr(0), dst;
    const IntRect r = ZoomCropRect(kW, kH, 1.1f);
    for (auto _ : state) {
        cv::resize(frame(cv::Rect(r.left, r.top, r.width(), r.height())), dst, cv::Size(kW, kH), 0,
                   0, cv::INTER_NEAREST);
        cv::swap(frame, dst);
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void MirrorOpenCv(benchmark::State& state) {
    OneThread one;
    cv::Mat frame = Bgr(0), dst;
    for (auto _ : state) {
        cv::flip(frame, dst, 1);
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void AllStagesOpenCv(benchmark::State& state) {
    OneThread one;
    const cv::Mat src[2] = {Bgr(0), Bgr(1)};
    cv::Mat frame, tmp, gray, work, hls, lut1(1, 256, CV_8UC1), lut4(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i) {
        lut1.at<uint8_t>(i) = static_cast<uint8_t>(std::min(255, i + 20));
        lut4.at<cv::Vec4b>(i) =
            cv::Vec4b(static_cast<uint8_t>(i * 100 / 128), static_cast<uint8_t>(i * 120 / 128),
                      static_cast<uint8_t>(std::min(255, i * 150 / 128)), 255);
    }
    const cv::Mat k = SharpenKernel();
    const IntRect r = ZoomCropRect(kW, kH, 1.1f);
    OpenCvMotion motion;
    src[0].copyTo(motion.prev);
    int i = 0;
    auto oneFrame = [&] {
        cv::resize(frame(cv::Rect(r.left, r.top, r.width(), r.height())), tmp, cv::Size(kW, kH), 0,
                   0, cv::INTER_NEAREST);
        cv::filter2D(tmp, frame, -1, k);
        benchmark::DoNotOptimize(motion.compare(frame, 32));
        frame.setTo(cv::Scalar(0, 0, 255), motion.mask);
        cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
        cv::cvtColor(gray, work, cv::COLOR_GRAY2BGRA);
        cv::LUT(work, lut1, work);
        cv::LUT(work, lut4, work);
        cv::cvtColor(work, frame, cv::COLOR_BGRA2BGR);
        cv::cvtColor(frame, hls, cv::COLOR_BGR2HLS);
        cv::cvtColor(hls, tmp, cv::COLOR_HLS2BGR);
        cv::flip(tmp, frame, 1);
        benchmark::ClobberMemory();
    };
    src[i++ & 1].copyTo(frame);
    oneFrame(); // before the clock runs, as the pipeline's variants: every Mat allocated
    for (auto _ : state) {
        state.PauseTiming(); // a fresh frame outside the clock, as the pipeline's variants
        src[i++ & 1].copyTo(frame);
        state.ResumeTiming();
        oneFrame();
    }
    SetPixels(state);
}

#define OPENCV_BENCH(Stage)                                                                        \
    const bool Stage##OpenCvRegistered = [] {                                                      \
        RegisterAtEverySize(#Stage, "opencv", &Stage##OpenCv);                                     \
        return true;                                                                               \
    }();

OPENCV_BENCH(LevelsLut)
OPENCV_BENCH(ChannelLuts)
OPENCV_BENCH(AdjustHsl)
OPENCV_BENCH(Sharpen)
OPENCV_BENCH(MotionCompare)
OPENCV_BENCH(Grayscale)
OPENCV_BENCH(ZoomStretch)
OPENCV_BENCH(Mirror)
const bool AllStagesOpenCvRegistered = [] {
    RegisterAtEverySize("AllStages", "opencv", &AllStagesOpenCv, true);
    return true;
}();

#endif

} // namespace
