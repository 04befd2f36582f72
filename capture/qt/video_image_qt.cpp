#include "capture/qt/video_image_qt.h"

#include "capture/backend_factory.h"
#include <QAbstractEventDispatcher>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "mylib/log.h"

#include <chrono>

namespace pixmora {

namespace {

// Lives on the UI thread; receives the queued new-frame calls and the idle notification.
class FrameReceiver final : public QObject {
    Q_OBJECT
public:
    TVideoImage* target = nullptr;

    Q_INVOKABLE void onNewFrame() {
        if (target) {
            target->FrameMessageProc();
        }
    }
    void onAboutToBlock() {
        if (target) {
            target->AppIdle();
        }
    }
    void onWatchTimer() {
        if (target) {
            target->WatchStream();
        }
    }
};

// How often the frame source looks for a stream that ended or stalled.
constexpr int kWatchIntervalMs = 500;

} // namespace

uint32_t monotonicTickMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::unique_ptr<TVideoImage> createVideoImage(std::shared_ptr<CaptureBackend> backend,
                                              std::function<uint32_t()> tickMs) {
    if (!backend) {
        backend = createCaptureBackend();
    }
    auto* receiver = new FrameReceiver;
    FrameSourceHooks hooks;
    // Cross-thread handoff (streaming -> UI): a queued call to the receiver. The receiver is
    // deleted only after the frame source has joined its streaming thread (keepAlive is released
    // last), and deleting it discards the calls still queued. The call is named rather than a
    // functor so that nothing of ours is shared with the UI thread besides the receiver itself.
    hooks.postNewFrame = [receiver] {
        QMetaObject::invokeMethod(receiver, "onNewFrame", Qt::QueuedConnection);
    };
    hooks.tickMs = tickMs ? std::move(tickMs) : std::function<uint32_t()>(&monotonicTickMs);
    hooks.keepAlive = std::shared_ptr<FrameReceiver>(receiver, [](FrameReceiver* r) { delete r; });
    auto image = std::make_unique<TVideoImage>(std::move(backend), std::move(hooks));
    receiver->target = image.get();
    auto* watch = new QTimer(receiver);
    QObject::connect(watch, &QTimer::timeout, receiver, &FrameReceiver::onWatchTimer);
    watch->start(kWatchIntervalMs);
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, receiver,
                         &FrameReceiver::onAboutToBlock);
    } else {
        // Without an event loop the idle gate never opens and every frame would vanish unseen.
        Log(LogLevel::Error, LogArea::Capture,
            "The frame source was made on a thread without an event loop: no frame will reach it");
    }
    return image;
}

} // namespace pixmora

#include "video_image_qt.moc"
