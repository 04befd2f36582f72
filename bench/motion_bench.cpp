// The motion detector's cost per frame at 1920x1080: the comparison as it is without options
// (pixels), and with the options' defaults (cells: light fit, noise floor), with and without a
// mask; the highlight of each; pixels and cells also in bands on the row pool. Two camera-like
// frames (a gradient scene with a little noise) alternate. The scene set's detection figures are
// bench/motion_scenes. Also the cost of keeping a frame for the seconds before a motion start, the
// keeping thread's and the user-interface thread's.
#include "imaging/motion_detect.h"
#include "media/pretrigger_ring.h"
#include "mylib/band_pool.h"
#include "mylib/bitmap24.h"
#include "settings/motion_settings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

using namespace pixmora;

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

Bitmap24 Scene(uint32_t seed) {
    Bitmap24 b(kW, kH);
    uint32_t s = seed | 1;
    for (int y = 0; y < kH; ++y) {
        uint8_t* p = b.row(y);
        for (int x = 0; x < kW; ++x, p += 3) {
            s ^= s << 13, s ^= s >> 17, s ^= s << 5;
            const int n = static_cast<int>(s & 7);
            p[0] = static_cast<uint8_t>(60 + x / 16 + n);
            p[1] = static_cast<uint8_t>(40 + y / 8 + n);
            p[2] = static_cast<uint8_t>(((x / 64) ^ (y / 64)) * 8 + n);
        }
    }
    return b;
}

// With a pool, the compare and the highlight run in its row bands (the pipeline's way).
void Run(benchmark::State& state, const MotionSettings* settings, bool highlight,
         BandPool* pool = nullptr) {
    TMotionDetect_bmp md;
    if (settings) {
        ApplyMotionSettings(md, *settings);
    }
    md.setShowMask(highlight ? TShowMask::smMotion : TShowMask::smNone);
    Bitmap24 a = Scene(1);
    Bitmap24 b = Scene(2);
    md.initialize(a);
    int i = 0;
    for (auto _ : state) {
        Bitmap24& f = (i++ & 1) ? a : b;
        if (pool) {
            md.feedFrame(f, *pool);
            if (highlight) {
                md.getImage(f, false, *pool);
            }
        } else {
            md.feedFrame(f);
            if (highlight) {
                md.getImage(f, false);
            }
        }
        benchmark::DoNotOptimize(md.value);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}

void MotionPixels1080p(benchmark::State& state) {
    Run(state, nullptr, state.range(0) != 0);
}

void MotionCells1080p(benchmark::State& state) {
    const MotionSettings settings;
    Run(state, &settings, state.range(0) != 0);
}

// On a pool with one thread per core, the caller included (timed on the wall clock).
BandPool& Pool() {
    static BandPool pool;
    return pool;
}

void MotionPixels1080pPool(benchmark::State& state) {
    Run(state, nullptr, state.range(0) != 0, &Pool());
    state.SetLabel(std::to_string(Pool().threads()) + " threads");
}

void MotionCells1080pPool(benchmark::State& state) {
    const MotionSettings settings;
    Run(state, &settings, state.range(0) != 0, &Pool());
    state.SetLabel(std::to_string(Pool().threads()) + " threads");
}

void MotionCellsMasked1080p(benchmark::State& state) {
    MotionSettings settings;
    settings.mask.paint(1500, 200, 300, kW, kH, true);
    Run(state, &settings, state.range(0) != 0);
}

// Keeping a frame for the seconds before a motion start (the keeping thread's work per frame):
// scaled to the output size and JPEG-encoded. Output size index 2 (960 x 540, the default) and 0
// (the frame's own size).
void KeepBeforeTrigger1080p(benchmark::State& state) {
    PreTriggerRing ring;
    ring.setSeconds(2);
    const Bitmap24 frame = Scene(1);
    int64_t timeUs = 0;
    for (auto _ : state) {
        ring.keep(frame, static_cast<int>(state.range(0)), 0, timeUs);
        timeUs += 33'333;
    }
    state.counters["kept"] = static_cast<double>(ring.count());
    state.counters["MiB"] = static_cast<double>(ring.bytes()) / (1 << 20);
}

// The user-interface thread's part of keeping a frame with the recorder's keeping thread: the
// copy into a free slot, with the worker done with the previous frame (its work is not timed).
void KeepBeforeTriggerHandOver1080p(benchmark::State& state) {
    PreTriggerWorker worker;
    worker.setSeconds(2);
    const Bitmap24 frame = Scene(1);
    int64_t timeUs = 0;
    for (auto _ : state) {
        worker.keep(frame, static_cast<int>(state.range(0)), 0, timeUs);
        timeUs += 33'333;
        state.PauseTiming();
        worker.flush();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(KeepBeforeTrigger1080p)
    ->ArgName("outputsize")
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KeepBeforeTriggerHandOver1080p)
    ->ArgName("outputsize")
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MotionPixels1080p)->ArgName("highlight")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MotionCells1080p)->ArgName("highlight")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MotionPixels1080pPool)
    ->ArgName("highlight")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MotionCells1080pPool)
    ->ArgName("highlight")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MotionCellsMasked1080p)->Arg(0)->Unit(benchmark::kMillisecond);
