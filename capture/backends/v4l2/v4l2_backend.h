#pragma once
// The V4L2 capture backend: /dev/video* nodes that can capture video, in node order, named by the
// driver's card name. Its parts, one job each: v4l2_formats (formats, sizes, frame intervals,
// the device's identity), v4l2_stream (mmap streaming on a thread named "pixmora-v4l2" that
// waits in poll()), v4l2_controls (the camera's controls, cached at open and kept current by
// control events; the amplifier operations are views of that cache); v4l2_backend.cpp puts
// them together as one device and lists the nodes. Every system call goes through V4l2Io.
// V4L2 pixel formats map onto our codes: YUYV -> YUY2, YU12 -> I420, YV12, MJPG/JPEG -> MJPG,
// BGR24 -> 0 (delivered bottom-up); other formats keep their V4L2 code.
//
// Threads: as capture_backend.h. A camera unplugged while streaming ends its stream by itself.

#include "capture/backends/v4l2/v4l2_io.h"
#include "capture/capture_backend.h"

#include <memory>

namespace pixmora {

std::shared_ptr<CaptureBackend> createV4l2Backend(std::shared_ptr<V4l2Io> io);

} // namespace pixmora
