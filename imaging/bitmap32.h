#pragma once
// The 32-bit picture of the colour stage (Graphics32's TBitmap32 in shape): one 32-bit word
// 0xAARRGGBB per pixel (blue in the lowest byte), rows top to bottom without padding.
// Not thread-safe; owned by one thread.

#include "mylib/bitmap24.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixmora {

class Bitmap32 {
public:
    Bitmap32() = default;
    Bitmap32(int width, int height) { resize(width, height); }

    // Sets the size; keeps the allocation when it is large enough, so resizing between frames of
    // a stable size never allocates. Pixel contents are unspecified afterwards except that words
    // kept from before stay. Negative sizes count as 0.
    void resize(int width, int height);
    // resize() and fill every pixel with value.
    void resizeAndFill(int width, int height, uint32_t value);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width == 0 || m_height == 0; }
    size_t pixelCount() const {
        return static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    }
    // Bytes from one row to the next (no padding).
    ptrdiff_t stride() const { return static_cast<ptrdiff_t>(m_width) * 4; }

    uint32_t* bits() { return m_data.data(); }
    const uint32_t* bits() const { return m_data.data(); }
    uint32_t* row(int y) {
        return m_data.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width);
    }
    const uint32_t* row(int y) const {
        return m_data.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width);
    }
    uint32_t pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, uint32_t value) { row(y)[x] = value; }

    // Copies size and pixels from other, reusing this bitmap's allocation.
    void assign(const Bitmap32& other);

private:
    std::vector<uint32_t> m_data;
    int m_width = 0;
    int m_height = 0;
};

// Colour word helpers.
constexpr uint32_t Color32(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr uint8_t RedOf(uint32_t c) {
    return static_cast<uint8_t>(c >> 16);
}
constexpr uint8_t GreenOf(uint32_t c) {
    return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t BlueOf(uint32_t c) {
    return static_cast<uint8_t>(c);
}
constexpr uint8_t AlphaOf(uint32_t c) {
    return static_cast<uint8_t>(c >> 24);
}

// Exact copies between the frame bitmap and the 32-bit picture: the three colour bytes are kept,
// alpha becomes 255 on the way to 32 bits and is dropped on the way back. The target takes the
// source's size (no allocation once sizes are stable).
void CopyBitmap24To32(const Bitmap24& src, Bitmap32& dst);
void CopyBitmap32To24(const Bitmap32& src, Bitmap24& dst);

} // namespace pixmora
