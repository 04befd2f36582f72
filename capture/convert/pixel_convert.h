#pragma once
// Conversion of raw camera frames (RGB bottom-up, YUY2 family, I420 family, MJPG) into the frame
// bitmap. Owned and called by the frame source on the user-interface thread.

#include "mylib/bitmap24.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pixmora {

// Four-character codes: bytes, lowest first, are the characters.
constexpr uint32_t makeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr uint32_t kFourCCRgb = 0;
constexpr uint32_t kFourCCYUY2 = makeFourCC('Y', 'U', 'Y', '2');
constexpr uint32_t kFourCCYUNV = makeFourCC('Y', 'U', 'N', 'V');
constexpr uint32_t kFourCCYUYV = makeFourCC('Y', 'U', 'Y', 'V');
constexpr uint32_t kFourCCI420 = makeFourCC('I', '4', '2', '0');
constexpr uint32_t kFourCCIYUV = makeFourCC('I', 'Y', 'U', 'V');
constexpr uint32_t kFourCCYV12 = makeFourCC('Y', 'V', '1', '2');
constexpr uint32_t kFourCCMJPG = makeFourCC('M', 'J', 'P', 'G');

// What UnpackFrame did with a frame.
enum class UnpackOutcome {
    None = 0,     // no frame (null data), or an unexpected error such as running out of memory
                  // (lastError() tells): the bitmap does not hold the latest frame; try again
    Converted,    // the bitmap holds the converted frame
    Notice,       // "Unknown compression" notice drawn into the bitmap
    KeptPrevious, // a JPEG that failed to decode: the previous picture stays
};

class PixelConverter {
public:
    PixelConverter();
    ~PixelConverter();
    PixelConverter(const PixelConverter&) = delete;
    PixelConverter& operator=(const PixelConverter&) = delete;

    // Converts one raw frame of `size` bytes in the current format (width, height, fourCC) into
    // bmp. bmp must already have the format's size (the frame source sizes it on start and size
    // change); the conversions walk bmp's own width and height (where they differ from the
    // format, only the overlap is converted). Never reads outside [data, data + size) nor writes
    // outside bmp. User-interface thread (any one thread per converter).
    //
    // MJPG: a JPEG of bmp's size is decoded into a second bitmap kept by the converter, which is
    // then exchanged with bmp (no copy); so bmp's pixel memory may change on every call: keep no
    // pointers into it across calls. A JPEG of another size fills bmp from its top-left corner
    // where it fits and leaves the rest. A JPEG that fails to decode leaves bmp untouched
    // (KeptPrevious); lastError() tells why.
    UnpackOutcome UnpackFrame(const uint8_t* data, size_t size, int width, int height,
                              uint32_t fourCC, Bitmap24& bmp);

    // Why the last frame was not converted ("decodeMjpeg(): ..." or "UnpackFrame(): ..."); empty
    // after a conversion.
    const std::string& lastError() const;

    // The instruction set of the row kernels in use: "AVX2" or "C" (see PIXMORA_SIMD).
    const char* kernelIsa() const;

private:
    UnpackOutcome unpack(const uint8_t* data, size_t size, int width, int height, uint32_t fourCC,
                         Bitmap24& bmp);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace pixmora
