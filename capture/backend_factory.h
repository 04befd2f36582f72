#pragma once
// Which capture backend the program uses. Apart from the seam (capture/capture_backend.h) so
// that the seam knows no backend; the callers that choose one include this.

#include "capture/capture_backend.h"

#include <memory>

namespace pixmora {

// The backend the program uses: the synthetic test camera when the environment variable
// PIXMORA_CAPTURE is "synthetic", else the platform's capture framework.
std::shared_ptr<CaptureBackend> createCaptureBackend();

// The platform's own backend (V4L2 on Linux); defined by the platform's backend files.
std::shared_ptr<CaptureBackend> createPlatformCaptureBackend();

} // namespace pixmora
