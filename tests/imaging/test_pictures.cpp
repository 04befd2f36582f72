/*
 * Builds seeded test bitmaps, writes and reads them as binary PPM, and compares them byte for byte
 * or by hash. The generators share one xorshift step whose state is a local copy forced odd, so
 * equal seeds give equal pictures. Bitmaps keep each pixel as blue, green, red bytes, and WritePpm
 * and ReadPpm swap them to and from the red-green-blue order on disk. MatchesGolden ties the rest
 * together: it reads the golden file, compares it with SamePixels, and on a mismatch writes the
 * actual picture and a difference picture through WritePpm.
 */
#include "test_pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace pixmora::imgtest {

namespace {
// Xorshift step with shifts 13, 17 and 5 on the caller's state; a zero state stays zero forever,
// so every caller ORs its seed with 1.
uint32_t Next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
} // namespace

Bitmap24 MakeTestPicture(int width, int height, uint32_t seed) {
    Bitmap24 bmp(width, height);
    uint32_t s = seed | 1;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = bmp.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            // The max avoids dividing by zero at width 1, where 0/1 gives 0; at width 320, x = 319
            // gives 319*255/319 = 255.
            int r = (x * 255) / std::max(width - 1, 1);
            int g = (y * 255) / std::max(height - 1, 1);
            int b = ((x + y) * 97) & 255;
            // 4x4 cells whose cell coordinates sum to a multiple of 5 turn gray, overwriting the
            // three ramps.
            if ((x / 4 + y / 4) % 5 == 0) { // gray squares
                r = g = b = (x * 7 + y * 3) & 255;
            }
            // Tested after the gray cells, so the lower-right quadrant stays solid even where a
            // gray cell falls.
            if (x > width / 2 && y > height / 2) { // a hard-edged saturated block
                r = 250, g = 20, b = 40;
            }
            // Noise from -4 to +4, the same for all three channels; clamping keeps 253 + 4 at 255
            // and 2 - 4 at 0. Bytes are stored blue, green, red.
            const int n = static_cast<int>(Next(s) % 9) - 4;
            p[0] = static_cast<uint8_t>(std::clamp(b + n, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + n, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(r + n, 0, 255));
        }
    }
    return bmp;
}

Bitmap24 MakeNoisePicture(int width, int height, uint32_t seed) {
    Bitmap24 bmp(width, height);
    uint32_t s = seed | 1;
    // Covers every byte sizeBytes reports, padding included, with bits 7 to 14 of the state.
    for (size_t i = 0; i < bmp.sizeBytes(); ++i) {
        bmp.data()[i] = static_cast<uint8_t>(Next(s) >> 7);
    }
    return bmp;
}

Bitmap32 MakeNoisePicture32(int width, int height, uint32_t seed) {
    Bitmap32 bmp(width, height);
    uint32_t s = seed | 1;
    for (size_t i = 0; i < bmp.pixelCount(); ++i) {
        bmp.bits()[i] = Next(s);
    }
    return bmp;
}

bool WritePpm(const std::string& path, const Bitmap24& bmp) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        return false;
    }
    out << "P6\n" << bmp.width() << " " << bmp.height() << "\n255\n";
    std::vector<char> line(static_cast<size_t>(bmp.width()) * 3);
    for (int y = 0; y < bmp.height(); ++y) {
        const uint8_t* p = bmp.row(y);
        for (int x = 0; x < bmp.width(); ++x) {
            // Swaps the stored blue-green-red order to red-green-blue on disk.
            line[3 * x] = static_cast<char>(p[3 * x + 2]);
            line[3 * x + 1] = static_cast<char>(p[3 * x + 1]);
            line[3 * x + 2] = static_cast<char>(p[3 * x]);
        }
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    return static_cast<bool>(out);
}

bool ReadPpm(const std::string& path, Bitmap24& bmp) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxv = 0;
    // Only 8-bit P6 passes; a missing file also fails here, before bmp is touched.
    if (!(in >> magic >> w >> h >> maxv) || magic != "P6" || maxv != 255 || w < 0 || h < 0) {
        return false;
    }
    // Skips the one whitespace byte after the maximum value; otherwise the first pixel would begin
    // with it.
    in.get();
    // Resized before any row is read, so a file cut short returns false with bmp resized and
    // partly filled.
    bmp.resize(w, h);
    std::vector<char> line(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        if (!in.read(line.data(), static_cast<std::streamsize>(line.size()))) {
            return false;
        }
        uint8_t* p = bmp.row(y);
        for (int x = 0; x < w; ++x) {
            p[3 * x + 2] = static_cast<uint8_t>(line[3 * x]);
            p[3 * x + 1] = static_cast<uint8_t>(line[3 * x + 1]);
            p[3 * x] = static_cast<uint8_t>(line[3 * x + 2]);
        }
    }
    return true;
}

bool SamePixels(const Bitmap24& a, const Bitmap24& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return false;
    }
    if (a.empty()) {
        return true;
    }
    for (int y = 0; y < a.height(); ++y) {
        // Only width*3 bytes per row are compared, so padding never counts.
        if (std::memcmp(a.row(y), b.row(y), static_cast<size_t>(a.width()) * 3) != 0) {
            return false;
        }
    }
    return true;
}

uint64_t PixelHash(const Bitmap24& bmp) {
    // FNV-1a 64-bit offset basis; the multiplier below is its prime.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint8_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    // Width and height enter as four bytes each, lowest first and interleaved, so a 2x3 and a 3x2
    // bitmap with the same bytes hash apart.
    for (int i = 0; i < 4; ++i) {
        mix(static_cast<uint8_t>(bmp.width() >> (8 * i)));
        mix(static_cast<uint8_t>(bmp.height() >> (8 * i)));
    }
    for (int y = 0; y < bmp.height(); ++y) {
        const uint8_t* p = bmp.row(y);
        for (int x = 0; x < bmp.width() * 3; ++x) {
            mix(p[x]);
        }
    }
    return h;
}

bool MatchesGolden(const std::string& name, const Bitmap24& actual) {
    const std::string golden = std::string(PIXMORA_TEST_DATA_DIR) + "/imaging/" + name + ".ppm";
    const char* update = std::getenv("PIXMORA_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites the golden, and true is then returned without any
    // comparison.
    if (update && std::strcmp(update, "1") == 0) {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        WritePpm(golden, actual);
        std::cout << "golden written: " << golden << "\n";
        return true;
    }
    Bitmap24 expected;
    // A missing or unreadable golden leaves have false and still produces the output files below.
    const bool have = ReadPpm(golden, expected);
    if (have && SamePixels(expected, actual)) {
        return true;
    }
    const std::filesystem::path outDir =
        std::filesystem::current_path() / "imaging_golden_failures";
    std::filesystem::create_directories(outDir);
    const std::string actualPath = (outDir / (name + ".actual.ppm")).string();
    const std::string diffPath = (outDir / (name + ".diff.ppm")).string();
    WritePpm(actualPath, actual);
    Bitmap24 diff(actual.width(), actual.height());
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const uint8_t* a = actual.row(y) + 3 * x;
            uint8_t* d = diff.row(y) + 3 * x;
            // A pixel differs when there is no golden, when it lies outside the golden's size, or
            // when any of its three bytes differ.
            bool differs = !have || y >= expected.height() || x >= expected.width() ||
                           std::memcmp(a, expected.row(y) + 3 * x, 3) != 0;
            for (int c = 0; c < 3; ++c) {
                // Differing pixels go white; the others keep a quarter of each byte, 200 becoming
                // 50, so the white stands out.
                d[c] = differs ? 255 : static_cast<uint8_t>(a[c] / 4);
            }
        }
    }
    WritePpm(diffPath, diff);
    std::cout << "golden mismatch for " << name
              << (have ? "" : " (golden file missing: " + golden + ")")
              << "\n  actual: " << actualPath << "\n  difference: " << diffPath << "\n";
    return false;
}

} // namespace pixmora::imgtest
