/*
 * Resizes, fills and copies a 24-bit bitmap whose buffer never shrinks: resize clamps and stores
 * the size and stride and grows the vector only when sizeBytes exceeds it, so filling and copying
 * touch exactly sizeBytes bytes.
 */
#include "mylib/bitmap24.h"

#include <algorithm>
#include <cstring>

namespace pixmora {

void Bitmap24::resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    m_width = width;
    m_height = height;
    m_stride = strideFor(width);
    const size_t bytes = sizeBytes();
    if (m_data.size() < bytes) {
        m_data.resize(bytes); // grows once; shrinking keeps the capacity
    }
}

void Bitmap24::resizeAndFill(int width, int height, uint8_t value) {
    resize(width, height);
    std::fill_n(m_data.data(), sizeBytes(), value);
}

void Bitmap24::assign(const Bitmap24& other) {
    if (this == &other) {
        return;
    }
    resize(other.m_width, other.m_height);
    if (sizeBytes() > 0) {
        std::memcpy(m_data.data(), other.m_data.data(), sizeBytes());
    }
}

} // namespace pixmora
