/*
 * Draws a synthetic camera picture into I420 planes and packs it into the format the stream asks
 * for. setFormat() must succeed first: it checks the size, sizes the planes and output buffers
 * once and, for MJPG, starts a TurboJPEG compressor that is kept for later formats. render() then
 * calls draw() for the frame number and applies the brightness table to luma. It converts the
 * planes by code: a JPEG of stretched full-range planes, YUY2-style interleaving, a plane copy for
 * the 4:2:0 codes, bottom-up BGR, or a raw copy. The bytes it hands out live in m_packed and are
 * overwritten by the next render().
 */
#include "capture/backends/synthetic/test_pattern.h"

#include "capture/capture_backend.h"
#include "capture/convert/pixel_convert.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

namespace pixmora {

namespace {

// One colour as limited-range Y, U and V bytes.
struct Yuv {
    uint8_t y, u, v;
};

// The eight classic 75% colour bars, BT.601 limited range.
constexpr Yuv kBars[8] = {
    {180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
    {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128},
};

// 3x5 digit glyphs, one bit per cell, rows top to bottom, bit 2 = left column.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// The codes render() writes as three whole planes, Y then both chroma planes; only YV12 swaps the
// order of the chroma planes there.
bool isPlanar420(uint32_t fourCC) {
    return fourCC == kFourCCI420 || fourCC == kFourCCIYUV || fourCC == kFourCCYV12 ||
           fourCC == makeFourCC('N', 'V', '1', '2');
}

// The codes render() writes as Y,U,Y,V per pixel pair, two bytes a pixel.
bool isPacked422(uint32_t fourCC) {
    return fourCC == kFourCCYUY2 || fourCC == kFourCCYUNV || fourCC == kFourCCYUYV;
}

uint8_t clampByte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Video range to full range, as JPEG's YCbCr is defined: luma 16..235 and chroma 16..240 (centre
// 128) stretched over 0..255, rounded to nearest and clamped.
struct FullRangeTables {
    uint8_t luma[256];
    uint8_t chroma[256];
    // Built once as a function-local static on the first MJPG render. Luma maps 16..235 to 0..255
    // as (v-16)*255/219 rounded (235 gives 255, 16 gives 0, below 16 gives 0). Chroma maps 16..240
    // around 128 as (v-128)*255/224 rounded half away from zero (240 gives 256, clamped to 255; 16
    // gives 0).
    FullRangeTables() {
        for (int v = 0; v < 256; ++v) {
            luma[v] = clampByte(v < 16 ? 0 : ((v - 16) * 510 + 219) / 438);
            const int c = (v - 128) * 255;
            chroma[v] = clampByte(128 + (c >= 0 ? (2 * c + 224) / 448 : -((-2 * c + 224) / 448)));
        }
    }
};

} // namespace

TestPattern::TestPattern() = default;

// The compressor exists only once an MJPG format has been set, so it is freed only then.
TestPattern::~TestPattern() {
    if (m_jpeg) {
        tjDestroy(static_cast<tjhandle>(m_jpeg));
    }
}

// On a failed size check nothing is changed, so an earlier format stays usable. Chroma sizes round
// up: 641x481 gives 321x241 chroma planes, so an odd last column or row still has a chroma sample.
bool TestPattern::setFormat(uint32_t fourCC, int width, int height, std::string& error) {
    constexpr int kMaxSide = 16384;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        error = "TestPattern::setFormat(): unusable size " + std::to_string(width) + "x" +
                std::to_string(height);
        return false;
    }
    m_fourCC = fourCC;
    m_width = width;
    m_height = height;
    m_chromaWidth = (width + 1) / 2;
    m_chromaHeight = (height + 1) / 2;
    const size_t lumaSize = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t chromaSize =
        static_cast<size_t>(m_chromaWidth) * static_cast<size_t>(m_chromaHeight);
    // Holds Y (width*height), then U, then V (chroma width*height each), zeroed.
    m_yuv.assign(lumaSize + 2 * chromaSize, 0);
    if (fourCC == kFourCCMJPG) {
        if (!m_jpeg) {
            m_jpeg = tjInitCompress();
            if (!m_jpeg) {
                error = std::string("tjInitCompress(): ") + tjGetErrorStr2(nullptr);
                return false;
            }
        }
        // tjBufSize() gives the worst-case JPEG size, which is what lets render() compress with
        // TJFLAG_NOREALLOC into this fixed buffer.
        m_packed.assign(tjBufSize(width, height, TJSAMP_420), 0);
        m_fullRange.assign(m_yuv.size(), 0);
    } else {
        // A code with no known frame size (size 0) gets two bytes a pixel instead.
        size_t size = naturalFrameSize(fourCC, width, height);
        if (size == 0) {
            size = lumaSize * 2; // an unknown code: luma-ish bytes of a plausible size
        }
        m_packed.assign(size, 0);
    }
    return true;
}

void TestPattern::draw(uint64_t frame) {
    const int w = m_width;
    const int h = m_height;
    uint8_t* yPlane = m_yuv.data();
    uint8_t* uPlane = yPlane + static_cast<size_t>(w) * h;
    uint8_t* vPlane = uPlane + static_cast<size_t>(m_chromaWidth) * m_chromaHeight;

    // Bars scroll left by 4 pixels a frame.
    const int barWidth = std::max(1, w / 8);
    // The scroll offset wraps at the width: width 640 and frame 200 give 800 % 640 = 160.
    const int shift = static_cast<int>((frame * 4) % static_cast<uint64_t>(w));
    // One row of each plane, then copied down: the bars are vertical.
    for (int x = 0; x < w; ++x) {
        // With width 640 (bar width 80) and shift 160, x = 0 reads bar 2. The % 8 folds the
        // leftover columns when the width is not a multiple of 8: width 643 gives bar width 80,
        // and x 640..642 would be bar 8, so they show bar 0.
        const Yuv& c = kBars[((x + shift) % w) / barWidth % 8];
        yPlane[x] = c.y;
        // Chroma takes the colour of each even column; for an odd width the last column is even,
        // so its chroma sample is written too.
        if ((x & 1) == 0) {
            uPlane[x / 2] = c.u;
            vPlane[x / 2] = c.v;
        }
    }
    for (int y = 1; y < h; ++y) {
        std::memcpy(yPlane + static_cast<size_t>(y) * w, yPlane, static_cast<size_t>(w));
    }
    for (int y = 1; y < m_chromaHeight; ++y) {
        std::memcpy(uPlane + static_cast<size_t>(y) * m_chromaWidth, uPlane,
                    static_cast<size_t>(m_chromaWidth));
        std::memcpy(vPlane + static_cast<size_t>(y) * m_chromaWidth, vPlane,
                    static_cast<size_t>(m_chromaWidth));
    }

    // A white box bouncing across the lower half.
    const int box = std::max(2, std::min(w, h) / 8) & ~1;
    const int travelX = std::max(1, w - box);
    const int travelY = std::max(1, h / 2 - box);
    // A triangle wave from 0 to travel and back: travel 100 and p 150 give q 150, so 200-150 = 50.
    const auto bounce = [](uint64_t p, int travel) {
        const auto period = static_cast<uint64_t>(travel) * 2;
        const auto q = static_cast<int>(p % period);
        return q < travel ? q : 2 * travel - q;
    };
    // Both box coordinates and the box size are kept even so the box covers whole 2x2 chroma
    // cells.
    const int bx = bounce(frame * 6, travelX) & ~1;
    const int by = (h / 2 + bounce(frame * 3, travelY)) & ~1;
    // Rows and the row length are clipped to the picture, so a box larger than the free space
    // still stays inside the plane.
    for (int y = by; y < std::min(h, by + box); ++y) {
        std::memset(yPlane + static_cast<size_t>(y) * w + bx, 235,
                    static_cast<size_t>(std::min(box, w - bx)));
    }
    for (int y = by / 2; y < std::min(m_chromaHeight, (by + box) / 2); ++y) {
        for (int x = bx / 2; x < std::min(m_chromaWidth, (bx + box) / 2); ++x) {
            uPlane[static_cast<size_t>(y) * m_chromaWidth + x] = 128;
            vPlane[static_cast<size_t>(y) * m_chromaWidth + x] = 128;
        }
    }

    // The frame counter: black digits on white in the top-left corner, luma only.
    const int cell = std::max(1, h / 60);
    const std::string digits = std::to_string(frame);
    const int textWidth = static_cast<int>(digits.size()) * 4 * cell + cell;
    const int textHeight = 7 * cell;
    for (int y = 0; y < std::min(h, textHeight); ++y) {
        for (int x = 0; x < std::min(w, textWidth); ++x) {
            // gx and gy are offset by the one-cell margin. gx / 4 picks the digit, and gx % 4 == 3
            // is the gap column, left blank.
            const int gx = x / cell - 1;
            const int gy = y / cell - 1;
            bool ink = false;
            if (gx >= 0 && gy >= 0 && gy < 5 && gx / 4 < static_cast<int>(digits.size()) &&
                gx % 4 < 3) {
                const int digit = digits[static_cast<size_t>(gx / 4)] - '0';
                // Column 0 of a glyph reads bit 2 and column 2 reads bit 0, so 7 (binary 111) inks
                // a full row.
                ink = (kDigits[digit][gy] >> (2 - gx % 4)) & 1;
            }
            yPlane[static_cast<size_t>(y) * w + x] = ink ? 16 : 235;
        }
    }
    // Chroma under the counter is set to neutral 128, rounded up to cover an odd edge, so the
    // digits stay black and white over the bars.
    for (int y = 0; y < std::min(m_chromaHeight, (textHeight + 1) / 2); ++y) {
        for (int x = 0; x < std::min(m_chromaWidth, (textWidth + 1) / 2); ++x) {
            uPlane[static_cast<size_t>(y) * m_chromaWidth + x] = 128;
            vPlane[static_cast<size_t>(y) * m_chromaWidth + x] = 128;
        }
    }
}

// The table is rebuilt only when the offset changes. Results are clamped to 16..235: with offset
// 30, 220 becomes 235 and 16 becomes 46.
void TestPattern::setBrightness(int offset) {
    if (offset == m_brightness) {
        return;
    }
    m_brightness = offset;
    for (int v = 0; v < 256; ++v) {
        m_lumaShift[v] = static_cast<uint8_t>(std::clamp(v + offset, 16, 235));
    }
}

// The outputs are cleared first so a failure never leaves a stale pointer. m_width stays 0 until a
// setFormat() call passes its size check.
bool TestPattern::render(uint64_t frame, const uint8_t*& data, size_t& size, std::string& error) {
    data = nullptr;
    size = 0;
    if (m_width == 0) {
        error = "TestPattern::render(): no format";
        return false;
    }
    draw(frame);
    // draw() repaints every byte of the planes each frame, so applying the shift here affects each
    // pixel once. It touches luma only, the counter included.
    if (m_brightness != 0) {
        const size_t lumaSize = static_cast<size_t>(m_width) * m_height;
        for (size_t i = 0; i < lumaSize; ++i) {
            m_yuv[i] = m_lumaShift[m_yuv[i]];
        }
    }
    const int w = m_width;
    const int h = m_height;
    const uint8_t* yPlane = m_yuv.data();
    const uint8_t* uPlane = yPlane + static_cast<size_t>(w) * h;
    const uint8_t* vPlane = uPlane + static_cast<size_t>(m_chromaWidth) * m_chromaHeight;
    const size_t chromaSize = static_cast<size_t>(m_chromaWidth) * m_chromaHeight;

    if (m_fourCC == kFourCCMJPG) {
        static const FullRangeTables tables;
        const size_t lumaSize = static_cast<size_t>(w) * h;
        for (size_t i = 0; i < lumaSize; ++i) {
            m_fullRange[i] = tables.luma[m_yuv[i]];
        }
        for (size_t i = lumaSize; i < m_yuv.size(); ++i) {
            m_fullRange[i] = tables.chroma[m_yuv[i]];
        }
        const uint8_t* full = m_fullRange.data();
        // Strides equal the plane widths because the planes are stored unpadded. jpegSize goes in
        // as the buffer's capacity and comes back as the JPEG's length, at quality 85.
        const unsigned char* planes[3] = {full, full + lumaSize, full + lumaSize + chromaSize};
        int strides[3] = {w, m_chromaWidth, m_chromaWidth};
        unsigned char* out = m_packed.data();
        unsigned long jpegSize = static_cast<unsigned long>(m_packed.size());
        if (tjCompressFromYUVPlanes(static_cast<tjhandle>(m_jpeg), planes, w, strides, h,
                                    TJSAMP_420, &out, &jpegSize, 85,
                                    TJFLAG_NOREALLOC | TJFLAG_FASTDCT) != 0) {
            error = std::string("tjCompressFromYUVPlanes(): ") +
                    tjGetErrorStr2(static_cast<tjhandle>(m_jpeg));
            return false;
        }
        data = m_packed.data();
        size = jpegSize;
        return true;
    }
    uint8_t* out = m_packed.data();
    if (isPacked422(m_fourCC)) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* ys = yPlane + static_cast<size_t>(y) * w;
            // Row y uses chroma row y/2, so each 4:2:0 chroma row is repeated on two rows of the
            // 4:2:2 output.
            const uint8_t* us = uPlane + static_cast<size_t>(y / 2) * m_chromaWidth;
            const uint8_t* vs = vPlane + static_cast<size_t>(y / 2) * m_chromaWidth;
            uint8_t* row = out + static_cast<size_t>(y) * w * 2;
            for (int x = 0; x < w; ++x) {
                row[2 * x] = ys[x];
                // Even bytes carry luma, and odd bytes alternate U (even x) and V (odd x), giving
                // Y0 U Y1 V for each pair.
                row[2 * x + 1] = (x & 1) ? vs[x / 2] : us[x / 2];
            }
        }
    } else if (isPlanar420(m_fourCC)) {
        const size_t lumaSize = static_cast<size_t>(w) * h;
        std::memcpy(out, yPlane, lumaSize);
        const bool swapped = m_fourCC == kFourCCYV12;
        std::memcpy(out + lumaSize, swapped ? vPlane : uPlane, chromaSize);
        std::memcpy(out + lumaSize + chromaSize, swapped ? uPlane : vPlane, chromaSize);
    } else if (m_fourCC == kFourCCRgb) {
        // BT.601 limited range to B,G,R, rows bottom-up as the RGB code expects.
        for (int y = 0; y < h; ++y) {
            // Picture row y goes to output row h-1-y, and each pixel is stored as B, G, R.
            uint8_t* row = out + static_cast<size_t>(h - 1 - y) * w * 3;
            for (int x = 0; x < w; ++x) {
                // Fixed-point BT.601 with coefficients scaled by 256 and +128 for rounding: Y 235
                // with neutral chroma gives (298*219+128)>>8 = 255, and Y 16 gives 0.
                const int c = 298 * (yPlane[static_cast<size_t>(y) * w + x] - 16);
                const int d = uPlane[static_cast<size_t>(y / 2) * m_chromaWidth + x / 2] - 128;
                const int e = vPlane[static_cast<size_t>(y / 2) * m_chromaWidth + x / 2] - 128;
                row[3 * x] = clampByte((c + 516 * d + 128) >> 8);
                row[3 * x + 1] = clampByte((c - 100 * d - 208 * e + 128) >> 8);
                row[3 * x + 2] = clampByte((c + 409 * e + 128) >> 8);
            }
        }
    } else {
        // An unknown code gets the raw planes, cut to whichever buffer is smaller; lumaSize*2
        // exceeds the I420 size, so the tail stays zero.
        const size_t n = std::min(m_packed.size(), m_yuv.size());
        std::memcpy(out, m_yuv.data(), n);
    }
    data = m_packed.data();
    size = m_packed.size();
    return true;
}

} // namespace pixmora
