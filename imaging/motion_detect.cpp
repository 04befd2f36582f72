#include "imaging/motion_detect.h"

#include "imaging/kernels.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace pixmora {

FrameRef MakeFrameRef(Bitmap24& bmp) {
    return FrameRef{bmp.data(), bmp.width(), bmp.height(), bmp.stride(), TPixelFormat::pf24bit};
}

FrameRef MakeFrameRef(Bitmap32& bmp) {
    return FrameRef{reinterpret_cast<uint8_t*>(bmp.bits()), bmp.width(), bmp.height(), bmp.stride(),
                    TPixelFormat::pf32bit};
}

int BytesPerPixel(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf8bit:
        return 1;
    case TPixelFormat::pf16bit:
        return 2;
    case TPixelFormat::pf24bit:
        return 3;
    case TPixelFormat::pf32bit:
        return 4;
    default:
        return 0;
    }
}

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TMotionDetect::TMotionDetect() = default;
TMotionDetect::~TMotionDetect() = default;

void TMotionDetect::reset() {
    hasMotion = false;
    value = 0;
}

void TMotionDetect::setSize(uint16_t w, uint16_t h) {
    reset();
    fWidth = w;
    fHeight = h;
    const size_t pixels = static_cast<size_t>(w) * h;
    try {
        pMotionMask.assign(pixels, 0);
    } catch (const std::bad_alloc&) {
        pMotionMask.clear();
        pMotionMask.shrink_to_fit();
    }
    try {
        pLastFrame.assign(pixels * res, 0);
    } catch (const std::bad_alloc&) {
        pLastFrame.clear();
        pLastFrame.shrink_to_fit();
    }
}

void TMotionDetect::ForceDetect() {
    hasMotion = false;
    doMotionBegin();
}

void TMotionDetect::setDetectionSecs(uint8_t secs) {
    fDetectionSecs = std::clamp<uint8_t>(secs, 1, 5);
}

void TMotionDetect::setTolerance(uint32_t pixels) {
    fTolerance = std::clamp<uint32_t>(pixels, 10, 2147483647u);
}

void TMotionDetect::setSensivity(uint8_t threshold) {
    fSensivity = std::max<uint8_t>(threshold, 1);
}

void TMotionDetect::setPixelFormat(TPixelFormat format) {
    if (BytesPerPixel(format) == 0) {
        format = TPixelFormat::pf24bit;
    }
    fPixelFormat = format;
    res = static_cast<uint8_t>(BytesPerPixel(format));
    setSize(fWidth, fHeight);
}

void TMotionDetect::doMotionBegin() {
    if (!hasMotion && !init) {
        hasMotion = true;
        endTick = now() + static_cast<int64_t>(fDetectionSecs) * 1000;
        if (onMotionBegin) {
            onMotionBegin(this);
        }
    }
}

void TMotionDetect::doMotionEnd() {
    if (hasMotion) {
        hasMotion = false;
        if (onMotionEnd) {
            onMotionEnd(this);
        }
    }
}

void TMotionDetect::compareLine(const uint8_t* row, int width) {
    vl += ActiveImagingKernels().compareRow(row, m_lastCursor, m_maskCursor, width, res, fSensivity,
                                            fShowMask == TShowMask::smMotionNew);
    m_lastCursor += static_cast<size_t>(width) * res;
    if (m_maskCursor) {
        m_maskCursor += width;
    }
}

bool TMotionDetect::compareFrame(const FrameRef& bmp) {
    const size_t pixels = static_cast<size_t>(fWidth) * fHeight;
    if (fWidth < 2 || fHeight < 2 || bmp.bits == nullptr || bmp.width < fWidth ||
        bmp.height < fHeight || pLastFrame.size() != pixels * res) {
        return false;
    }
    const bool useMask = fShowMask != TShowMask::smNone && pMotionMask.size() == pixels;
    m_lastCursor = pLastFrame.data();
    m_maskCursor = useMask ? pMotionMask.data() : nullptr;
    vl = 0;
    for (int y = 0; y < fHeight; ++y) {
        compareLine(bmp.bits + static_cast<ptrdiff_t>(y) * bmp.rowStep, fWidth);
    }
    m_lastCursor = nullptr;
    m_maskCursor = nullptr;
    value = vl;
    if (!hasMotion && value >= fTolerance) {
        doMotionBegin();
    }
    if (hasMotion && value < fTolerance && now() > endTick) {
        doMotionEnd();
    }
    return true;
}

bool TMotionDetect_bmp::feedFrame(const FrameRef& bmp) {
    if (bmp.width != fWidth || bmp.height != fHeight) {
        // The size fields are 16-bit (width() and height()); a wider frame is compared on its first
        // (width mod 65536) columns. A negative size counts as 0.
        setSize(static_cast<uint16_t>(std::max(bmp.width, 0)),
                static_cast<uint16_t>(std::max(bmp.height, 0)));
    }
    if (bmp.pixelFormat != fPixelFormat || bmp.width < 2 || bmp.height < 2) {
        return false;
    }
    if (!compareFrame(bmp)) {
        return false;
    }
    if (onFeedFrame) {
        onFeedFrame(this, bmp);
    }
    return true;
}

bool TMotionDetect_bmp::paint(const FrameRef& bmp) {
    const size_t pixels = static_cast<size_t>(fWidth) * fHeight;
    if (fShowMask != TShowMask::smNone && (res == 3 || res == 4) && pMotionMask.size() == pixels) {
        const ImagingKernels& k = ActiveImagingKernels();
        const bool fullMask = fShowMask == TShowMask::smFullMask;
        for (int y = 0; y < fHeight; ++y) {
            k.paintMaskRow(bmp.bits + static_cast<ptrdiff_t>(y) * bmp.rowStep,
                           pMotionMask.data() + static_cast<size_t>(y) * fWidth, fWidth, res,
                           fSensivity, fullMask);
        }
    }
    if (onGetImage) {
        onGetImage(this, bmp);
    }
    return true;
}

bool TMotionDetect_bmp::getImage(const FrameRef& bmp, bool /*rePaint*/) {
    if (fWidth < 2 || fHeight < 2 || pLastFrame.empty()) {
        return false;
    }
    if (bmp.pixelFormat != fPixelFormat || bmp.width != fWidth || bmp.height != fHeight ||
        bmp.bits == nullptr) {
        return false;
    }
    return paint(bmp);
}

bool TMotionDetect_bmp::getImage(Bitmap24& bmp, bool rePaint) {
    if (fWidth < 2 || fHeight < 2 || pLastFrame.empty() || fPixelFormat != TPixelFormat::pf24bit) {
        return false;
    }
    bmp.resize(fWidth, fHeight);
    return getImage(MakeFrameRef(bmp), rePaint);
}

bool TMotionDetect_bmp::getImage(Bitmap32& bmp, bool rePaint) {
    if (fWidth < 2 || fHeight < 2 || pLastFrame.empty() || fPixelFormat != TPixelFormat::pf32bit) {
        return false;
    }
    bmp.resize(fWidth, fHeight);
    return getImage(MakeFrameRef(bmp), rePaint);
}

void TMotionDetect_bmp::initialize(const FrameRef& bmp) {
    struct InitGuard {
        bool& flag;
        ~InitGuard() { flag = false; }
    } guard{init};
    init = true;
    feedFrame(bmp);
    init = false;
    reset();
}

} // namespace pixmora
