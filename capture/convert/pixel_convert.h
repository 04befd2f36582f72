#pragma once
// Conversion of raw camera frames (RGB bottom-up, YUY2 family, I420 family, MJPG) into the frame
// bitmap. The frame source owns two: one on the user-interface thread, one on the streaming
// thread that converts each frame ahead.

#include "capture/convert/fourcc.h"
#include "mylib/bitmap24.h"
#include "mylib/simd_choice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pixmora {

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
    // Converts with the row kernels of the widest SIMD level at or below `level` that this build
    // and CPU have (mylib/simd_choice.h); by default the level chosen for the process.
    explicit PixelConverter(SimdLevel level = ChosenSimdLevel());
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

    // After a Converted frame: every pixel of bmp was written from this frame (false for a JPEG
    // of another size, which leaves part of the previous picture).
    bool wholePicture() const;

    // The SIMD level of the row kernels in use.
    SimdLevel simdLevel() const;

private:
    UnpackOutcome unpack(const uint8_t* data, size_t size, int width, int height, uint32_t fourCC,
                         Bitmap24& bmp);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace pixmora
