#pragma once
// The one Qt seam of the capture layer: a frame source whose new-frame calls reach the Qt
// user-interface thread. A receiver QObject lives on the thread that calls createVideoImage();
// the streaming thread posts to it with QMetaObject::invokeMethod(..., Qt::QueuedConnection), so
// the calls run in posting order, and calls still queued when the frame source is destroyed die
// with the receiver. QAbstractEventDispatcher::aboutToBlock ("the event loop is about to wait")
// feeds the frame source's idle gate; a timer calls WatchStream() twice a second; the clock is the
// monotonic steady clock.
//
//   auto backend = createCaptureBackend();               // V4L2, or PIXMORA_CAPTURE=synthetic
//   std::vector<std::string> names;
//   TVideoImage::GetListOfDevices(backend, names);        // no frame source needed
//   auto videoimage = createVideoImage(backend);
//   videoimage->OnNewVideoFrame = [&](TVideoImage* s, int32_t w, int32_t h, const uint8_t*) {
//       s->GetBitmap(frame);                              // UI thread; converts once per frame
//   };
//   if (videoimage->VideoStart(names.at(0)) == 0) { ... GetListOfSupportedVideoSizes ... }
//   videoimage->VideoStop();

#include "capture/capture_backend.h"
#include "capture/video_image.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pixmora {

// UI thread, with a QCoreApplication running. `backend` defaults to createCaptureBackend(),
// `tickMs` to monotonicTickMs() (tests pass a fake clock).
std::unique_ptr<TVideoImage> createVideoImage(std::shared_ptr<CaptureBackend> backend = {},
                                              std::function<uint32_t()> tickMs = {});

// The monotonic millisecond tick the Qt program uses (wraps at 2^32).
uint32_t monotonicTickMs();

} // namespace pixmora
