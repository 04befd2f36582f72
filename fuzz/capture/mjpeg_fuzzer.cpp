// The MJPG path of UnpackFrame: any bytes as a JPEG frame into a bitmap of one of a few sizes
// (equal to, smaller or larger than the image). Input: size index, then the frame.
#include "capture/convert/pixel_convert.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Size {
    int width;
    int height;
};
constexpr Size kBitmapSizes[] = {{16, 16}, {64, 48}, {17, 13}, {320, 240}, {1, 1}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const Size s = kBitmapSizes[data[0] % std::size(kBitmapSizes)];
    static pixmora::PixelConverter converter; // kept across inputs, as across frames
    static pixmora::Bitmap24 bmp;
    bmp.resize(s.width, s.height);
    converter.UnpackFrame(data + 1, size - 1, s.width, s.height, pixmora::kFourCCMJPG, bmp);
    // Twice: the second frame goes into the bitmap exchanged by the first.
    converter.UnpackFrame(data + 1, size - 1, s.width, s.height, pixmora::kFourCCMJPG, bmp);
    return 0;
}
