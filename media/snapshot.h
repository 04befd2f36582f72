#pragma once
// Still pictures of the processed frame (lastbmp): PNG, JPEG at quality 92, Windows BMP; their
// names in the pictures folder; the save that never leaves a partial file. Plain C++ (libpng,
// TurboJPEG). Any thread; each call is independent (no shared state).

#include "mylib/bitmap24.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pixmora {

// saveastypecb's indices.
enum class SnapshotType { Png = 0, Jpeg = 1, Bmp = 2 };

constexpr int kSnapshotJpegQuality = 92;
// PNG settings: filter "Sub" on every row, zlib level 1 with the run-length strategy. On camera
// pictures this is as fast as the other fast choices and within a few percent of their size;
// bench/media_bench.cpp compares it with OpenCV's PNG writer.
constexpr int kSnapshotPngLevel = 1;

// Each encoder appends nothing: out is replaced by the complete file's bytes. An empty bitmap or a
// library failure returns the reason ("EncodePng(): ..."), success an empty string.
std::string EncodePng(const Bitmap24& bmp, std::vector<uint8_t>& out);
// Baseline JPEG, 4:2:0 chroma subsampling, quality 1..100.
std::string EncodeJpeg(const Bitmap24& bmp, int quality, std::vector<uint8_t>& out);
// The 54-byte header of a bottom-up 24-bit BI_RGB Windows bitmap of bmp's size (its pixel rows
// are bmp's rows, last row first, each padded to 4 bytes as Bitmap24 already is).
std::vector<uint8_t> BmpHeader(int width, int height);

// The extension of a save type (".png", ".jpg", ".bmp"); empty for an index outside 0..2.
std::string SnapshotExtension(int saveAsType);
// "Camera Capture" + (" motion" when detection) + extension, in folder, made unique with an 8-digit
// counter before the extension: "<folder>/Camera Capture motion_00000000.jpg". Empty for an index
// outside 0..2.
std::string SnapshotFileName(const std::string& picturesFolder, int saveAsType, bool detection);

struct SnapshotResult {
    std::string fileName; // the name chosen (also when saving failed)
    std::string error;    // empty on success
    bool ok() const { return error.empty(); }
};

// Encodes bmp as saveAsType and writes it under SnapshotFileName(). The pictures folder is created
// when missing. Writes to a temporary name in the same folder and renames it, so a failure leaves
// no partial file. Logs the failure (area Media); the caller shows "Could not save file" with
// fileName as detail. An index outside 0..2 saves nothing and returns an empty result.
SnapshotResult SaveSnapshot(const Bitmap24& bmp, const std::string& picturesFolder, int saveAsType,
                            bool detection);

// Encodes and writes bmp to exactly fileName (which must not exist), as SaveSnapshot does.
std::string WriteSnapshotFile(const Bitmap24& bmp, SnapshotType type, const std::string& fileName);

} // namespace pixmora
