/*
 * Frame-level operations on 24-bit bitmaps, plus a 32-bit source for mirroring: sharpening,
 * grayscale, centre zoom, nearest-neighbour stretching, a horizontally mirrored 32-to-24 copy, and
 * the letterbox rectangle for drawing. Stretching first builds a column map of source byte offsets
 * in a caller-owned StretchScratch. It then gathers each destination row, optionally in row bands
 * on a BandPool. ZoomFrame chains ZoomCropRect and the stretch, and the mirror builds its map with
 * the same NearestIndex rule. Per-row pixel work goes through the active kernel set.
 */
#include "imaging/frame_ops.h"

#include "imaging/kernels.h"
#include "mylib/band_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace pixmora {

namespace {

// Nearest source index (relative) of destination index d of a stretch from s onto n.
inline int32_t NearestIndex(int64_t d, int64_t s, int64_t n) {
    // Picks the source pixel under the destination pixel's centre, floor((d + 0.5) * s / n); e.g.
    // s = 3 and n = 5 give 0, 0, 1, 2, 2 for d = 0..4.
    return static_cast<int32_t>(((2 * d + 1) * s) / (2 * n));
}

// Halves round to even under the default rounding mode, e.g. 2.5 gives 2.
inline int RoundEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// One destination row of a 24-bit stretch: dst pixel x <- src pixel at byte offset map[x].
void GatherRow24(const uint8_t* srcRow, int srcRowBytes, uint8_t* dst, const int32_t* map, int n) {
    int x = 0;
    // 4-byte copies while both the source's fourth byte lies in the row and the destination's
    // fourth byte is overwritten by the next pixel.
    for (; x + 1 < n; ++x) {
        const int32_t o = map[x];
        if (o + 4 <= srcRowBytes) {
            uint32_t v;
            std::memcpy(&v, srcRow + o, 4);
            std::memcpy(dst + 3 * x, &v, 4);
        } else {
            std::memcpy(dst + 3 * x, srcRow + o, 3);
        }
    }
    // The last pixel copies exactly three bytes, so nothing is written past the row.
    for (; x < n; ++x) {
        std::memcpy(dst + 3 * x, srcRow + map[x], 3);
    }
}

// Runs fn(begin, end) over [0, rows): in bands on the pool, or whole on the caller.
template<class Fn>
void ForRows(BandPool* pool, int rows, const Fn& fn) {
    if (pool) {
        pool->ForRows(rows, fn);
    } else {
        fn(0, rows);
    }
}

} // namespace

void SharpenWeights(float amount, uint32_t& wC, uint32_t& wN) {
    // The weights are 16.16 fixed point: amount 2 gives q = 0.2, wN = 13107 and wC = 131072.
    const float q = static_cast<float>((static_cast<double>(amount) - 1.0) / 5.0);
    wN = static_cast<uint32_t>(std::nearbyint(static_cast<double>(q) * 65536.0));
    wC = static_cast<uint32_t>(std::nearbyint(static_cast<double>(amount) * 65536.0));
}

bool SharpenBitmap(const Bitmap24& source, Bitmap24& target, float amount, BandPool* pool) {
    // Refuses images without an interior pixel, amounts outside (1, 6) including NaN, and in-place
    // use, because each row reads its neighbours from the source.
    if (source.width() < 3 || source.height() < 3 || !(amount > 1.0f && amount < 6.0f) ||
        &source == &target) {
        return false;
    }
    uint32_t wC, wN;
    SharpenWeights(amount, wC, wN);
    const int w = source.width();
    const int h = source.height();
    target.resize(w, h);
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    const ImagingKernels& k = ActiveImagingKernels();
    // Each band writes only its own target rows and reads the unchanged source, so bands need no
    // order between them.
    ForRows(pool, h, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint8_t* s = source.row(y);
            uint8_t* d = target.row(y);
            if (y == 0 || y == h - 1) {
                std::memcpy(d, s, rowBytes); // the first and last rows stay
                continue;
            }
            // The outermost pixel on each side of an interior row is taken from the source as it
            // is.
            std::memcpy(d, s, 3);
            std::memcpy(d + rowBytes - 3, s + rowBytes - 3, 3);
            k.sharpenRow(source.row(y - 1), s, source.row(y + 1), d, w, wC, wN);
        }
    });
    return true;
}

void GrayscaleBitmap(Bitmap24& bmp) {
    const ImagingKernels& k = ActiveImagingKernels();
    for (int y = 0; y < bmp.height(); ++y) {
        k.grayscale24Row(bmp.row(y), bmp.width());
    }
}

void GrayscaleBitmap(Bitmap32& bmp) {
    const ImagingKernels& k = ActiveImagingKernels();
    for (int y = 0; y < bmp.height(); ++y) {
        k.grayscale32Row(bmp.row(y), bmp.width());
    }
}

IntRect ZoomCropRect(int width, int height, float zoomamt) {
    // Empty sizes and a NaN zoom give an empty rectangle, which ZoomFrame treats as no zoom.
    if (width <= 0 || height <= 0 || std::isnan(zoomamt)) {
        return {};
    }
    // The zoom is limited to 1..3; e.g. 640x480 at 2 gives a 320x240 crop with left 160 and top
    // 120, so {160, 120, 480, 360}.
    const double z = std::clamp(static_cast<double>(zoomamt), 1.0, 3.0);
    int cw = RoundEven(width / z);
    int ch = RoundEven(height / z);
    cw = std::clamp(cw, 1, width);
    ch = std::clamp(ch, 1, height);
    int left = RoundEven(width / 2.0 - cw / 2.0);
    int top = RoundEven(height / 2.0 - ch / 2.0);
    // Keeps the crop inside the frame when rounding pushes it past an edge.
    left = std::clamp(left, 0, width - cw);
    top = std::clamp(top, 0, height - ch);
    return {left, top, left + cw, top + ch};
}

void StretchBitmap24(const Bitmap24& src, IntRect r, Bitmap24& dst, int dstWidth, int dstHeight,
                     StretchScratch& scratch, BandPool* pool) {
    dst.resize(dstWidth, dstHeight);
    // The rectangle is clipped to the source after dst has already taken its new size.
    r.left = std::clamp(r.left, 0, src.width());
    r.right = std::clamp(r.right, 0, src.width());
    r.top = std::clamp(r.top, 0, src.height());
    r.bottom = std::clamp(r.bottom, 0, src.height());
    // In place, rows would be read after being overwritten, so that case and empty areas return at
    // once.
    if (&src == &dst || r.isEmpty() || dst.empty()) {
        return;
    }
    const int dw = dst.width();
    const int dh = dst.height();
    const int sw = r.width();
    const int sh = r.height();
    scratch.map.resize(static_cast<size_t>(dw));
    int32_t* map = scratch.map.data();
    for (int x = 0; x < dw; ++x) {
        // Byte offsets, three bytes per pixel, that already include the rectangle's left edge.
        map[x] = (r.left + NearestIndex(x, sw, dw)) * 3;
    }
    const int srcRowBytes = src.width() * 3;
    const size_t dstRowBytes = static_cast<size_t>(dw) * 3;
    ForRows(pool, dh, [&](int begin, int end) {
        int lastSy = -1; // a band's first row is always gathered
        for (int y = begin; y < end; ++y) {
            const int sy = r.top + NearestIndex(y, sh, dh);
            // When enlarging, consecutive destination rows often share a source row, and the
            // previous output row is copied instead. Starting lastSy at -1 makes sure row y - 1
            // belongs to the same band.
            if (sy == lastSy) {
                std::memcpy(dst.row(y), dst.row(y - 1), dstRowBytes);
            } else {
                GatherRow24(src.row(sy), srcRowBytes, dst.row(y), map, dw);
                lastSy = sy;
            }
        }
    });
}

void StretchBitmap24(const Bitmap24& src, Bitmap24& dst, int dstWidth, int dstHeight,
                     StretchScratch& scratch) {
    StretchBitmap24(src, IntRect{0, 0, src.width(), src.height()}, dst, dstWidth, dstHeight,
                    scratch);
}

void ZoomFrame(Bitmap24& frame, float zoomamt, Bitmap24& tmpbmp, StretchScratch& scratch,
               BandPool* pool) {
    const IntRect crop = ZoomCropRect(frame.width(), frame.height(), zoomamt);
    if (!crop.isEmpty()) {
        // Equivalent to copying the crop 1:1 into tmpbmp and stretching tmpbmp over the frame:
        // the crop is stretched straight into tmpbmp at the frame's size, which then becomes the
        // frame (the allocations are exchanged, nothing is copied twice).
        StretchBitmap24(frame, crop, tmpbmp, frame.width(), frame.height(), scratch, pool);
        frame.swap(tmpbmp);
    }
    // tmpbmp is emptied either way; after a swap it held the old frame's pixels.
    tmpbmp.resize(0, 0);
}

void MirrorMap(int width, StretchScratch& scratch) {
    scratch.map.resize(static_cast<size_t>(width));
    int32_t* map = scratch.map.data();
    const int sw = width - 1; // the reversed rectangle from left W-1 to right 0
    for (int x = 0; x < width; ++x) {
        // Destination columns count from the right; e.g. width 4: sw = 3, NearestIndex gives 0, 1,
        // 1, 2, so the map is 3, 2, 2, 1.
        map[x] = (width - 1) - NearestIndex(x, sw, width);
    }
}

// The map holds pixel indices here, not the byte offsets of the 24-bit map, and w must be at least
// 1.
void MirrorRow32To24(const uint32_t* s, uint8_t* d, const int32_t* map, int w) {
    int x = 0;
    for (; x + 1 < w; ++x) {
        const uint32_t v = s[map[x]];
        std::memcpy(d + 3 * x, &v, 4); // the fourth byte is overwritten by the next pixel
    }
    const uint32_t v = s[map[x]];
    std::memcpy(d + 3 * x, &v, 3); // little-endian: B, G, R
}

void MirrorStretch32To24(const Bitmap32& src, Bitmap24& dst, StretchScratch& scratch) {
    const int w = src.width();
    const int h = src.height();
    dst.resize(w, h);
    if (w == 0 || h == 0) {
        return;
    }
    // With one column, sw would be 0 and every map entry 0, which is the same as a plain copy.
    if (w == 1) {
        CopyBitmap32To24(src, dst);
        return;
    }
    MirrorMap(w, scratch);
    const ImagingKernels& k = ActiveImagingKernels();
    for (int y = 0; y < h; ++y) {
        k.mirror32To24Row(src.row(y), dst.row(y), scratch.map.data(), w);
    }
}

IntRect DrawScaledRect(const IntRect& target, int width, int height) {
    if (width <= 0) {
        throw std::invalid_argument("DrawScaled: width cannot be negative");
    }
    if (height <= 0) {
        throw std::invalid_argument("DrawScaled: height cannot be negative");
    }
    const int rw = target.width();
    const int rh = target.height();
    // An empty or inverted target gives an empty rectangle at its top-left corner.
    if (rw <= 0 || rh <= 0) {
        return {target.left, target.top, target.left, target.top};
    }
    const double a = static_cast<double>(width) / height;
    const double r = static_cast<double>(rw) / rh;
    int dw, dh, x, y;
    // When the target is relatively wider, the height fills it and the width is centred; e.g.
    // 640x480 into 1000x500: dw = round(666.67) = 667, x = left + 166.
    if (r >= a) {
        dh = rh;
        dw = RoundEven(a * rh);
        x = target.left + (rw - dw) / 2;
        y = target.top;
    } else {
        // Otherwise the width fills and the picture is centred vertically; halving truncates, so
        // an odd leftover pixel goes below.
        dw = rw;
        dh = RoundEven(rw / a);
        x = target.left;
        y = target.top + (rh - dh) / 2;
    }
    return {x, y, x + dw, y + dh};
}

} // namespace pixmora
