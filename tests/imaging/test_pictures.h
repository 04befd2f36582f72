#pragma once
// Helpers of the imaging tests: deterministic pictures, PPM files and golden comparisons.
#include "imaging/bitmap32.h"
#include "mylib/bitmap24.h"

#include <cstdint>
#include <string>

namespace pixmora::imgtest {

// A deterministic picture with gradients, hard edges, grays and noise (seeded).
Bitmap24 MakeTestPicture(int width, int height, uint32_t seed);
// Random bytes everywhere (seeded), padding included.
Bitmap24 MakeNoisePicture(int width, int height, uint32_t seed);
Bitmap32 MakeNoisePicture32(int width, int height, uint32_t seed);

// Binary PPM (P6, RGB order on disk) of a frame bitmap.
bool WritePpm(const std::string& path, const Bitmap24& bmp);
bool ReadPpm(const std::string& path, Bitmap24& bmp);

// Pixels equal (padding ignored).
bool SamePixels(const Bitmap24& a, const Bitmap24& b);

// Compares actual with the golden PPM at tests/data/imaging/<name>.ppm. On mismatch (or when the
// golden file is missing) writes <name>.actual.ppm and <name>.diff.ppm (white where the pixels
// differ, the actual picture darkened elsewhere) into the test output folder, prints their paths
// and returns false. With PIXMORA_UPDATE_GOLDEN=1 the golden file is (re)written instead.
bool MatchesGolden(const std::string& name, const Bitmap24& actual);

// FNV-1a over the pixel bytes (padding excluded) and the size.
uint64_t PixelHash(const Bitmap24& bmp);

} // namespace pixmora::imgtest
