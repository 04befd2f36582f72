/*
 * Sizes and copies Bitmap32 and converts it to and from the 24-bit frame bitmap. Storage only
 * grows, so the vector can hold more words than pixelCount(), and every loop and copy is bounded
 * by pixelCount() rather than by the vector's size. The conversions go through the active kernel
 * set, one row at a time.
 */
#include "imaging/bitmap32.h"

#include "imaging/kernels.h"

#include <algorithm>
#include <cstring>

namespace pixmora {

void Bitmap32::resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    m_width = width;
    m_height = height;
    const size_t n = pixelCount();
    if (m_data.size() < n) {
        m_data.resize(n); // grows once; shrinking keeps the capacity
    }
}

void Bitmap32::resizeAndFill(int width, int height, uint32_t value) {
    resize(width, height);
    // Fills only pixelCount() words; any spare words past the current size are left alone.
    std::fill_n(m_data.data(), pixelCount(), value);
}

void Bitmap32::assign(const Bitmap32& other) {
    if (this == &other) {
        return;
    }
    resize(other.m_width, other.m_height);
    // Zero pixels need no copy.
    if (pixelCount() > 0) {
        std::memcpy(m_data.data(), other.m_data.data(), pixelCount() * 4);
    }
}

void CopyBitmap24To32(const Bitmap24& src, Bitmap32& dst) {
    dst.resize(src.width(), src.height());
    const ImagingKernels& k = ActiveImagingKernels();
    for (int y = 0; y < src.height(); ++y) {
        k.copy24To32Row(src.row(y), dst.row(y), src.width());
    }
}

void CopyBitmap32To24(const Bitmap32& src, Bitmap24& dst) {
    dst.resize(src.width(), src.height());
    const ImagingKernels& k = ActiveImagingKernels();
    for (int y = 0; y < src.height(); ++y) {
        k.copy32To24Row(src.row(y), dst.row(y), src.width());
    }
}

} // namespace pixmora
