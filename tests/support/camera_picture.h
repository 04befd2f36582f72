#pragma once
// A camera-like test picture for snapshot and recording tests and benchmarks: smooth gradients and
// a few soft shapes with sensor noise of about +-6 levels, so that encoders meet what a webcam
// gives (not flat colour, not pure noise). Deterministic for a seed.

#include "mylib/bitmap24.h"

#include <cstdint>

namespace pixmora::test_support {

inline Bitmap24 MakeCameraPicture(int width, int height, uint32_t seed = 1) {
    Bitmap24 bmp(width, height);
    uint32_t state = seed * 2654435761u + 1;
    auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % 13) - 6;
    };
    auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bmp.row(y);
        for (int x = 0; x < width; ++x) {
            const int gx = width > 1 ? x * 255 / (width - 1) : 0;
            const int gy = height > 1 ? y * 255 / (height - 1) : 0;
            const int dx = x - width / 3;
            const int dy = y - height / 2;
            const bool disc = dx * dx + dy * dy < (height / 4) * (height / 4);
            const bool band = (x / 97 + y / 61) % 5 == 0;
            int b = 60 + gy / 2 + (disc ? 70 : 0);
            int g = 40 + (gx + gy) / 4 + (band ? 40 : 0);
            int r = 30 + gx / 2 + (disc ? -20 : 30);
            row[3 * x] = clamp(b + noise());
            row[3 * x + 1] = clamp(g + noise());
            row[3 * x + 2] = clamp(r + noise());
        }
    }
    return bmp;
}

} // namespace pixmora::test_support
