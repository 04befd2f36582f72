#pragma once
// The frame bitmap shared by capture, imaging, snapshots and recording.
//
// Pixel layout: 3 bytes per pixel in the order B, G, R (libyuv calls this "RGB24"), rows padded to
// a multiple of 4 bytes, row 0 at the top of the picture. Not thread-safe; owned by one thread.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pixmora {

class Bitmap24 {
public:
    Bitmap24() = default;
    Bitmap24(int width, int height) { resize(width, height); }

    // Bytes per row for a width: 3 per pixel, rounded up to a multiple of 4.
    static constexpr int strideFor(int width) { return (width * 3 + 3) & ~3; }

    // Sets the size. Keeps the allocation when it is large enough (no allocation per frame once
    // sizes are stable); pixel contents are unspecified afterwards except that bytes kept from
    // before stay. Negative sizes count as 0.
    void resize(int width, int height);
    // resize() and fill every byte with value.
    void resizeAndFill(int width, int height, uint8_t value);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    bool empty() const { return m_width == 0 || m_height == 0; }
    size_t sizeBytes() const {
        return static_cast<size_t>(m_stride) * static_cast<size_t>(m_height);
    }

    uint8_t* data() { return m_data.data(); }
    const uint8_t* data() const { return m_data.data(); }
    uint8_t* row(int y) { return m_data.data() + static_cast<size_t>(y) * m_stride; }
    const uint8_t* row(int y) const { return m_data.data() + static_cast<size_t>(y) * m_stride; }

    // Copies size and pixels from other, reusing this bitmap's allocation.
    void assign(const Bitmap24& other);
    // Exchanges size, pixels and allocations with other (no copy, no allocation).
    void swap(Bitmap24& other) noexcept {
        m_data.swap(other.m_data);
        std::swap(m_width, other.m_width);
        std::swap(m_height, other.m_height);
        std::swap(m_stride, other.m_stride);
    }

private:
    std::vector<uint8_t> m_data;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
};

} // namespace pixmora
