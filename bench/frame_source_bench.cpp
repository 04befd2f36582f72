// The synthetic camera at 30 frames a second through the whole frame source on the real clock:
// streaming thread, frame ring, queued calls to the Qt event loop, the idle gate and conversion.
// Counters: frames handled per second of wall time, the rate the frame source measured itself
// (median of its readings), and the frames it dropped. On an idle machine both rates are 30.
#include "capture/backends/synthetic/synthetic_backend.h"
#include "capture/qt/video_image_qt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace pixmora;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "pixmora_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_SyntheticCameraAt30FpsThroughTheEventLoop(benchmark::State& state) {
    application();
    const auto seconds = static_cast<int>(state.range(0));
    SyntheticConfig config;
    config.devices.push_back(defaultSyntheticDevice()); // 640x480 YUY2, 30 frames a second
    int frames = 0;
    int skipped = 0;
    std::vector<double> readings;
    double elapsed = 0;
    for (auto _ : state) {
        auto image = createVideoImage(createSyntheticBackend(config));
        Bitmap24 bmp;
        image->OnNewVideoFrame = [&](TVideoImage* sender, int32_t, int32_t, const uint8_t*) {
            ++frames;
            sender->GetBitmap(bmp);
        };
        QTimer reader; // the rate as the status bar would show it, four times a second
        QObject::connect(&reader, &QTimer::timeout, [&] {
            if (image->FramesPerSecond() > 0) {
                readings.push_back(image->FramesPerSecond());
            }
        });
        const auto start = std::chrono::steady_clock::now();
        if (image->VideoStart("") != 0) {
            state.SkipWithError("the synthetic camera did not start");
            return;
        }
        reader.start(250);
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        skipped += image->FramesSkipped();
        image->VideoStop();
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::sort(readings.begin(), readings.end());
    state.counters["handled_per_s"] = elapsed > 0 ? frames / elapsed : 0;
    state.counters["measured_fps"] = readings.empty() ? 0 : readings[readings.size() / 2];
    state.counters["skipped"] = skipped;
}
// One run of a few seconds: the rate is read after 60 frames, then every 30.
BENCHMARK(BM_SyntheticCameraAt30FpsThroughTheEventLoop)
    ->Arg(5)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace
