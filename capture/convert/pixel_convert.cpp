#include "capture/convert/pixel_convert.h"

#include "capture/convert/notice.h"
#include "capture/convert/row_kernels.h"
#include "capture/convert/yuv_tables.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace pixmora {

namespace {

// A JPEG larger than the bitmap is decoded whole and cut off; past this many pixels (16 times the
// bitmap, at least a 4K UHD picture) it is refused instead, so that a damaged header cannot make
// us allocate and decode gigabytes.
constexpr int64_t kMinJpegPixelLimit = int64_t{3840} * 2160;

} // namespace

struct PixelConverter::Impl {
    YuvTables tables{};
    const RowKernels& kernels;
    tjhandle jpeg = nullptr;
    Bitmap24 spare;               // next MJPG frame of the bitmap's size, exchanged with it
    std::vector<uint8_t> scratch; // MJPG frame of another size; keeps its capacity
    std::string lastError;
    bool wholePicture = false; // see PixelConverter::wholePicture()

    explicit Impl(SimdLevel level)
        : kernels(WidestKernels(&rowKernelsFor, level)) {
        lastError.reserve(256); // error texts then need no allocation, even without memory
        buildYuvTables(tables);
        jpeg = tjInitDecompress();
    }
    ~Impl() {
        if (jpeg != nullptr) {
            tjDestroy(jpeg);
        }
    }

    // After a failure TurboJPEG 2.1 can leave the handle halfway through a header, and the next
    // header read then reports an image of size 0; a fresh handle avoids that (failures only).
    void resetDecoder() {
        if (jpeg != nullptr) {
            tjDestroy(jpeg);
        }
        jpeg = tjInitDecompress();
    }

    UnpackOutcome notice(size_t size, uint32_t fourCC, Bitmap24& bmp, const char* why) {
        lastError.assign(why); // keeps its capacity: no allocation per frame
        drawUnknownCompressionNotice(bmp, size, fourCC);
        return UnpackOutcome::Notice;
    }

    void copyBottomUp(const uint8_t* data, int width, int height, Bitmap24& bmp) const;
    void convertYuy2(const uint8_t* data, int width, int height, Bitmap24& bmp) const;
    void convertI420(const uint8_t* data, int width, int height, bool uFirst, Bitmap24& bmp) const;
    UnpackOutcome decodeMjpeg(const uint8_t* data, size_t size, Bitmap24& bmp);
    bool decodeInto(const uint8_t* data, size_t size, uint8_t* dst, int width, int pitch,
                    int height);
};

PixelConverter::PixelConverter(SimdLevel level)
    : m_impl(std::make_unique<Impl>(level)) {}

PixelConverter::~PixelConverter() = default;

const std::string& PixelConverter::lastError() const {
    return m_impl->lastError;
}

bool PixelConverter::wholePicture() const {
    return m_impl->wholePicture;
}

SimdLevel PixelConverter::simdLevel() const {
    return m_impl->kernels.level;
}

UnpackOutcome PixelConverter::UnpackFrame(const uint8_t* data, size_t size, int width, int height,
                                          uint32_t fourCC, Bitmap24& bmp) {
    if (data == nullptr) {
        return UnpackOutcome::None;
    }
    // No exception leaves the conversion: the caller runs on the user-interface thread, and a
    // frame that could not be converted is simply tried again on the next request.
    try {
        return unpack(data, size, width, height, fourCC, bmp);
    } catch (const std::exception& e) {
        try { // the message fits the reserved capacity; should it not, it is dropped
            m_impl->lastError.assign("UnpackFrame(): ").append(e.what());
        } catch (const std::exception&) {
            m_impl->lastError.clear();
        }
        return UnpackOutcome::None;
    }
}

UnpackOutcome PixelConverter::unpack(const uint8_t* data, size_t size, int width, int height,
                                     uint32_t fourCC, Bitmap24& bmp) {
    Impl& d = *m_impl;
    d.lastError.clear();
    // Raw frames are converted over the whole bitmap, which has the format's size; a JPEG only
    // when it has the bitmap's size (below).
    d.wholePicture = fourCC != kFourCCMJPG && bmp.width() == width && bmp.height() == height;
    if (fourCC == kFourCCMJPG) {
        return d.decodeMjpeg(data, size, bmp);
    }
    if (width < 0 || height < 0) {
        return d.notice(size, fourCC, bmp, "UnpackFrame(): negative frame size");
    }
    // 64-bit: no product of two int sizes overflows.
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    const uint64_t n = size;

    switch (fourCC) {
    case kFourCCRgb:
        if (n == w * h * 3) {
            d.copyBottomUp(data, width, height, bmp);
            return UnpackOutcome::Converted;
        }
        break;
    case kFourCCYUY2:
    case kFourCCYUNV:
    case kFourCCYUYV:
        // Some drivers deliver the frame in a buffer padded to a multiple of 4 rows (1080 in
        // 1088); only the first height rows are read.
        if (n == w * h * 2 || (w > 0 && n > w * h * 2 && (n / (2 * w)) % 4 == 0)) {
            d.convertYuy2(data, width, height, bmp);
            return UnpackOutcome::Converted;
        }
        break;
    case kFourCCI420:
    case kFourCCIYUV:
    case kFourCCYV12:
        if (n == (w * h * 3) / 2) {
            // With an odd height the last chroma row lies partly past the frame's end; such a
            // frame is refused rather than read out of bounds.
            const uint64_t chromaEnd = w * h + (w * h) / 4 + (w / 2) * ((h + 1) / 2);
            if (chromaEnd > n) {
                return d.notice(size, fourCC, bmp, "UnpackFrame(): planar frame of odd height");
            }
            d.convertI420(data, width, height, fourCC != kFourCCYV12, bmp);
            return UnpackOutcome::Converted;
        }
        break;
    default:
        return d.notice(size, fourCC, bmp, "UnpackFrame(): unknown compression");
    }
    return d.notice(size, fourCC, bmp, "UnpackFrame(): byte count does not fit the format");
}

void PixelConverter::Impl::copyBottomUp(const uint8_t* data, int width, int height,
                                        Bitmap24& bmp) const {
    // The source is bottom-up without padding; the bitmap is top-down with padded rows, so rows
    // are flipped one by one to keep the picture upright.
    const int rows = std::min(height, bmp.height());
    const size_t rowBytes = static_cast<size_t>(std::min(width, bmp.width())) * 3;
    const size_t srcStride = static_cast<size_t>(width) * 3;
    if (rowBytes == 0) {
        return; // an empty bitmap has no rows to write
    }
    for (int r = 0; r < rows; ++r) {
        std::memcpy(bmp.row(r), data + static_cast<size_t>(height - 1 - r) * srcStride, rowBytes);
    }
}

void PixelConverter::Impl::convertYuy2(const uint8_t* data, int width, int height,
                                       Bitmap24& bmp) const {
    const int rows = std::min(height, bmp.height());
    const int cols = std::min(width, bmp.width());
    const size_t srcStride = static_cast<size_t>(width / 2) * 4;
    if (rows <= 0 || cols <= 0) {
        return;
    }
    if (cols == width && width % 2 == 0 && bmp.stride() == width * 3) {
        // Source and bitmap rows are both gapless: one long row.
        kernels.yuy2ToBgr24(data, bmp.row(0), width * rows, tables);
        return;
    }
    for (int r = 0; r < rows; ++r) {
        kernels.yuy2ToBgr24(data + static_cast<size_t>(r) * srcStride, bmp.row(r), cols, tables);
    }
}

void PixelConverter::Impl::convertI420(const uint8_t* data, int width, int height, bool uFirst,
                                       Bitmap24& bmp) const {
    const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    const uint8_t* plane1 = data + lumaBytes;
    const uint8_t* plane2 = plane1 + lumaBytes / 4;
    const uint8_t* planeU = uFirst ? plane1 : plane2;
    const uint8_t* planeV = uFirst ? plane2 : plane1;
    const size_t chromaStride = static_cast<size_t>(width / 2);
    const int rows = std::min(height, bmp.height());
    const int cols = std::min(width, bmp.width());
    if (rows <= 0 || cols <= 0) {
        return;
    }
    for (int r = 0; r < rows; ++r) {
        const size_t chromaRow = chromaStride * static_cast<size_t>(r / 2);
        kernels.i420ToBgr24(data + static_cast<size_t>(r) * width, planeU + chromaRow,
                            planeV + chromaRow, bmp.row(r), cols, tables);
    }
}

bool PixelConverter::Impl::decodeInto(const uint8_t* data, size_t size, uint8_t* dst, int width,
                                      int pitch, int height) {
    if (tjDecompress2(jpeg, data, static_cast<unsigned long>(size), dst, width, pitch, height,
                      TJPF_BGR, TJFLAG_LIMITSCANS) == 0) {
        return true;
    }
    const char* message = tjGetErrorStr2(jpeg);
    // Many cameras pad their frames after the image; the picture is whole, so it is shown.
    // Every other warning (a truncated or damaged frame) leaves a partly grey picture: refused.
    if (tjGetErrorCode(jpeg) == TJERR_WARNING && std::strstr(message, "extraneous bytes")) {
        return true;
    }
    lastError.assign("decodeMjpeg(): ").append(message);
    resetDecoder();
    return false;
}

UnpackOutcome PixelConverter::Impl::decodeMjpeg(const uint8_t* data, size_t size, Bitmap24& bmp) {
    if (jpeg == nullptr) {
        resetDecoder();
    }
    if (jpeg == nullptr) {
        lastError.assign("decodeMjpeg(): no JPEG decoder");
        return UnpackOutcome::KeptPrevious;
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (size == 0 || size > 0xFFFFFFFFu ||
        tjDecompressHeader3(jpeg, data, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colorspace) != 0) {
        lastError.assign("decodeMjpeg(): ")
            .append(size == 0 ? "empty frame" : tjGetErrorStr2(jpeg));
        if (size != 0) {
            resetDecoder();
        }
        return UnpackOutcome::KeptPrevious;
    }
    if (width <= 0 || height <= 0 || bmp.empty()) {
        lastError.assign("decodeMjpeg(): nothing to draw");
        return UnpackOutcome::KeptPrevious;
    }

    if (width == bmp.width() && height == bmp.height()) {
        // The usual case: decode straight into a whole frame bitmap, then exchange it with bmp,
        // so a frame that fails halfway leaves bmp's picture untouched at no copying cost.
        spare.resize(width, height);
        if (!decodeInto(data, size, spare.data(), width, spare.stride(), height)) {
            return UnpackOutcome::KeptPrevious;
        }
        std::swap(bmp, spare);
        wholePicture = true;
        return UnpackOutcome::Converted;
    }

    const int64_t pixels = int64_t{width} * height;
    const int64_t limit =
        std::max(kMinJpegPixelLimit, int64_t{16} * bmp.width() * int64_t{bmp.height()});
    if (pixels > limit) {
        lastError = "decodeMjpeg(): image of " + std::to_string(width) + "x" +
                    std::to_string(height) + " is too large for the frame";
        return UnpackOutcome::KeptPrevious;
    }
    // Another size: the bitmap keeps its size, so the image fills it from the top-left corner
    // where it fits; a smaller one leaves the rest of the previous picture, a larger one is cut
    // off. TurboJPEG cannot crop, so the image goes through a scratch buffer.
    const size_t pitch = static_cast<size_t>(width) * 3;
    if (scratch.size() < pitch * static_cast<size_t>(height)) {
        scratch.resize(pitch * static_cast<size_t>(height));
    }
    if (!decodeInto(data, size, scratch.data(), width, static_cast<int>(pitch), height)) {
        return UnpackOutcome::KeptPrevious;
    }
    const int rows = std::min(height, bmp.height());
    const size_t rowBytes = static_cast<size_t>(std::min(width, bmp.width())) * 3;
    for (int r = 0; r < rows; ++r) {
        std::memcpy(bmp.row(r), scratch.data() + static_cast<size_t>(r) * pitch, rowBytes);
    }
    return UnpackOutcome::Converted;
}

} // namespace pixmora
