// The streaming thread's share of a frame: the copy into the frame ring (TVideoImage::ReceiveFrame)
// and, for the synthetic camera, drawing and packing or JPEG-compressing its picture.
#include "capture/backends/synthetic/test_pattern.h"
#include "capture/convert/pixel_convert.h"
#include "capture/video_image.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace pixmora;

// Width and height pairs: 480p, 720p and 1080p.
constexpr int kSizes[][2] = {{640, 480}, {1280, 720}, {1920, 1080}};

// Each size becomes one benchmark run, read back as range(0) and range(1).
void sizeArgs(benchmark::internal::Benchmark* b) {
    for (const auto& s : kSizes) {
        b->Args({s[0], s[1]});
    }
}

// A YUY2 frame is 2 bytes a pixel, so 640x480 passes 614400 bytes through ReceiveFrame on each
// iteration.
void BM_ReceiveFrameYuy2(benchmark::State& state) {
    const auto w = static_cast<size_t>(state.range(0));
    const auto h = static_cast<size_t>(state.range(1));
    FrameSourceHooks hooks;
    // A fixed clock and a postNewFrame that does nothing let the frame ring run without a Qt event
    // loop.
    hooks.tickMs = [] { return 5000u; };
    hooks.postNewFrame = [] {};
    TVideoImage image(nullptr, hooks);
    image.AppIdle();
    std::vector<uint8_t> frame(w * h * 2, 128);
    for (auto _ : state) {
        image.ReceiveFrame(frame.data(), static_cast<int32_t>(frame.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_ReceiveFrameYuy2)->Apply(sizeArgs);

// If the pattern rejects the format or size, the run is skipped with the pattern's own error text.
void renderPattern(benchmark::State& state, uint32_t fourCC) {
    TestPattern pattern;
    std::string error;
    if (!pattern.setFormat(fourCC, static_cast<int>(state.range(0)),
                           static_cast<int>(state.range(1)), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The frame counter goes up on every call, so each render is asked for a new frame number.
    uint64_t frame = 0;
    for (auto _ : state) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        pattern.render(frame++, data, size, error);
        benchmark::DoNotOptimize(data);
    }
    // The rate is counted in pixels (width times height), so YUY2 and MJPG runs can be compared
    // whatever their output size.
    state.SetItemsProcessed(
        static_cast<int64_t>(state.iterations() * state.range(0) * state.range(1))); // pixels
}

void BM_SyntheticYuy2(benchmark::State& state) {
    renderPattern(state, kFourCCYUY2);
}
void BM_SyntheticMjpg(benchmark::State& state) {
    renderPattern(state, kFourCCMJPG);
}
BENCHMARK(BM_SyntheticYuy2)->Apply(sizeArgs);
BENCHMARK(BM_SyntheticMjpg)->Apply(sizeArgs);

} // namespace
