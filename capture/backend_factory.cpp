/*
 * Picks the capture backend at run time: only the exact value "synthetic" in PIXMORA_CAPTURE
 * selects the synthetic camera, and anything else, unset included, selects the platform one.
 */
#include "capture/backend_factory.h"

#include "capture/backends/synthetic/synthetic_backend.h"

#include <cstdlib>
#include <cstring>

namespace pixmora {

std::shared_ptr<CaptureBackend> createCaptureBackend() {
    const char* choice = std::getenv("PIXMORA_CAPTURE");
    if (choice && std::strcmp(choice, "synthetic") == 0) {
        return createSyntheticBackendFromEnvironment();
    }
    return createPlatformCaptureBackend();
}

} // namespace pixmora
