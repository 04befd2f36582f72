#pragma once
// The pure pixel operations of the frame pipeline and DrawScaled's rectangle
// arithmetic: sharpening, grayscale, the zoom crop and its stretch back over the
// frame, the mirrored write-back of the colour stage, the recording resize. No Qt; nothing
// allocates once sizes are stable (the scratch vectors and bitmaps keep their capacity).
//
// Stretching is nearest-neighbour on pixel centres: destination column dx of a stretch from sw
// source columns onto dw columns takes source column floor((2 dx + 1) sw / (2 dw)) (rows alike).

#include "imaging/bitmap32.h"
#include "mylib/bitmap24.h"

#include <cstdint>
#include <vector>

namespace pixmora {

class BandPool;

struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

// Reusable per-caller scratch of the stretches (column map).
struct StretchScratch {
    std::vector<int32_t> map;
};

// SharpenBitmap. Returns false and changes nothing when the source is narrower or lower
// than 3 pixels, when amount is not strictly between 1 and 6 (NaN included), or when source and
// target are the same bitmap. Otherwise the target takes the source's size; row 0, the last row
// and each row's first and last pixel are copied; every other byte becomes
// ((C wC + 32767) >> 16) - ((S wN + 32767) >> 16), clamped, with wN = Round(single((amount-1)/5)
// * 65536), wC = Round(amount * 65536), C the byte and S the sum of it and its four neighbours.
// With a pool, the rows are shared out in bands (same bytes).
bool SharpenBitmap(const Bitmap24& source, Bitmap24& target, float amount,
                   BandPool* pool = nullptr);
// The weights of SharpenBitmap (exposed for tests).
void SharpenWeights(float amount, uint32_t& wC, uint32_t& wN);

// GrayscaleBitmap: 24 bits, Round(0.299 R + 0.587 G + 0.114 B) in extended precision;
// 32 bits, (54 R + 184 G + 18 B) >> 8 with alpha kept.
void GrayscaleBitmap(Bitmap24& bmp);
void GrayscaleBitmap(Bitmap32& bmp);

// The crop rectangle of the digital zoom of a W x H frame. cw = Round(W /
// zoom), ch = Round(H / zoom), left = Round(W/2 - cw/2), top = Round(H/2 - ch/2) (ties to even).
// zoom outside 1.0..3.0 is clamped to that range; NaN or an empty frame gives an empty rectangle.
IntRect ZoomCropRect(int width, int height, float zoomamt);

// The digital zoom: the crop of ZoomCropRect stretched back over the frame. tmpbmp is the
// scratch picture; it is left 0 x 0 (its capacity kept). Does nothing for an empty rectangle.
void ZoomFrame(Bitmap24& frame, float zoomamt, Bitmap24& tmpbmp, StretchScratch& scratch,
               BandPool* pool = nullptr);

// Nearest-neighbour stretch of srcRect of src onto the whole of dst, which is sized dstWidth x
// dstHeight first (the recording resize, and the zoom's enlargement). srcRect is
// clipped to src; an empty rectangle leaves dst sized but unpainted. src and dst must differ.
// With a pool, the destination rows are shared out in bands (same bytes).
void StretchBitmap24(const Bitmap24& src, IntRect srcRect, Bitmap24& dst, int dstWidth,
                     int dstHeight, StretchScratch& scratch, BandPool* pool = nullptr);
// The whole of src onto dst of the given size.
void StretchBitmap24(const Bitmap24& src, Bitmap24& dst, int dstWidth, int dstHeight,
                     StretchScratch& scratch);

// The mirrored write-back of the colour stage: the stretching copy of the horizontally reversed
// source rectangle left W-1, right 0 (W-1 columns: W-1, W-2, ..., 1; column 0 is not shown) onto
// the W x H frame. dst takes src's size. A picture 1 pixel wide is copied unmirrored (its mirror is
// itself).
void MirrorStretch32To24(const Bitmap32& src, Bitmap24& dst, StretchScratch& scratch);
// The same in two steps, for callers that write back row by row: the column map of a picture
// `width` pixels wide (width >= 2), then one row through it.
void MirrorMap(int width, StretchScratch& scratch);
void MirrorRow32To24(const uint32_t* src, uint8_t* dst, const int32_t* map, int width);

// The rectangle of DrawScaled into which a width x height picture is drawn
// inside target, aspect kept, centred. Throws std::invalid_argument with "DrawScaled: width cannot
// be negative" / "DrawScaled: height cannot be negative" when width or height is not above 0.
// An empty target gives an empty rectangle (nothing is drawn).
IntRect DrawScaledRect(const IntRect& target, int width, int height);

} // namespace pixmora
