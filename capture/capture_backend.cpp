#include "capture/capture_backend.h"

#include "capture/backends/synthetic/synthetic_backend.h"
#include "capture/convert/pixel_convert.h"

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

size_t naturalFrameSize(uint32_t fourCC, int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const auto w = static_cast<size_t>(width);
    const auto h = static_cast<size_t>(height);
    if (fourCC == kFourCCRgb) {
        return w * h * 3;
    }
    if (fourCC == kFourCCYUY2 || fourCC == kFourCCYUNV || fourCC == kFourCCYUYV) {
        return w * h * 2;
    }
    if (fourCC == kFourCCI420 || fourCC == kFourCCIYUV || fourCC == kFourCCYV12 ||
        fourCC == makeFourCC('N', 'V', '1', '2')) {
        return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    }
    return 0;
}

bool canShowFourCC(uint32_t fourCC) {
    switch (fourCC) {
    case kFourCCRgb:
    case kFourCCYUY2:
    case kFourCCYUNV:
    case kFourCCYUYV:
    case kFourCCI420:
    case kFourCCIYUV:
    case kFourCCYV12:
    case kFourCCMJPG:
        return true;
    default:
        return false;
    }
}

} // namespace pixmora

namespace pixmora {

std::string formatText(int32_t width, int32_t height, uint32_t fourCC) {
    return std::to_string(width) + "*" + std::to_string(height) + " (" + fourCCText(fourCC) + ")";
}

} // namespace pixmora
