/*
 * Makes the platform's capture backend: V4L2 over the real system calls.
 */
#include "capture/backend_factory.h"
#include "capture/backends/v4l2/v4l2_backend.h"

namespace pixmora {

std::shared_ptr<CaptureBackend> createPlatformCaptureBackend() {
    return createV4l2Backend(systemV4l2Io());
}

} // namespace pixmora
