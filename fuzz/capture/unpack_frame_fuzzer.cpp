// UnpackFrame with any code, format size, bitmap size and bytes. Input: code index, width,
// height, bitmap size offsets, then the frame's bytes.
#include "capture/convert/pixel_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr uint32_t kCodes[] = {
    pixmora::kFourCCRgb,  pixmora::kFourCCYUY2, pixmora::kFourCCYUNV,
    pixmora::kFourCCYUYV, pixmora::kFourCCI420, pixmora::kFourCCIYUV,
    pixmora::kFourCCYV12, pixmora::kFourCCMJPG, pixmora::makeFourCC('N', 'V', '1', '2'),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    const uint32_t code = kCodes[data[0] % std::size(kCodes)];
    const int width = data[1];
    const int height = data[2];
    // Mostly the format's size; sometimes a bitmap up to 2 pixels smaller or larger.
    const int bmpWidth = std::max(0, width + data[3] % 5 - 2);
    const int bmpHeight = std::max(0, height + (data[3] / 5) % 5 - 2);
    static pixmora::PixelConverter converter; // kept across inputs, as across frames
    pixmora::Bitmap24 bmp;
    bmp.resizeAndFill(bmpWidth, bmpHeight, 0x80);
    // An exact-size copy, so ASan sees any read past the frame's end.
    const size_t frameSize = size - 4;
    uint8_t* frame = new uint8_t[frameSize == 0 ? 1 : frameSize];
    std::copy(data + 4, data + size, frame);
    converter.UnpackFrame(frame, frameSize, width, height, code, bmp);
    delete[] frame;
    return 0;
}
