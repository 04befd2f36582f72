#pragma once
// The V4L2 capture backend: /dev/video* nodes that can capture video, in node order, named by the
// driver's card name; formats from VIDIOC_ENUM_FMT x VIDIOC_ENUM_FRAMESIZES; mmap streaming on a
// thread named "pixmora-v4l2" that waits in poll(); the amplifier operations on V4L2 controls.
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
