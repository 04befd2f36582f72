/*
 * Encodes a processed frame as PNG (libpng writing into a growing byte vector), as JPEG (TurboJPEG
 * writing into a buffer sized for its worst case) or as a BMP header followed by the bitmap's own
 * rows, and saves it under a unique counted name. SaveSnapshot creates the folder and picks the
 * name, then WriteSnapshotFile encodes and hands the bytes to WriteFileAtomically as one or more
 * pieces. Errors travel as strings: empty means success, anything else is the reason, which
 * SaveSnapshot also logs.
 */
#include "media/snapshot.h"

#include "media/file_ops.h"
#include "mylib/log.h"
#include "mylib/paths.h"

#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace pixmora {

namespace {

// Given to libpng as its io pointer; PngWrite gets the output vector back from it.
struct PngSink {
    std::vector<uint8_t>* out;
};

// libpng calls this for each piece of compressed output in order, so the vector ends up holding
// the whole file.
void PngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + size);
}

// There is nothing to flush, because the bytes are already in memory.
void PngFlush(png_structp) {}

// The error pointer is the caller's 256-byte errorText. The message is copied into it, truncated
// to fit, and the longjmp returns to the setjmp in WritePngRows, which then returns false.
void PngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, 256, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are ignored and do not stop the write.
void PngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: this function holds only trivially destructible locals, so
// jumping out of the library back into it skips no destructor.
bool WritePngRows(const Bitmap24& bmp, PngSink* sink, char* errorText) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, errorText, PngError, PngWarning);
    if (!png) {
        std::snprintf(errorText, 256, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when PngError jumps back here. A null info struct takes the same
    // path, and both structs are freed before returning false.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bmp.width()),
                 static_cast<png_uint_32>(bmp.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, kSnapshotPngLevel);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    // The rows are read as blue-green-red, the same order EncodeJpeg passes to TurboJPEG as
    // TJPF_BGR, so no row is converted.
    png_set_bgr(png);
    for (int y = 0; y < bmp.height(); ++y) {
        png_write_row(png, const_cast<png_bytep>(bmp.row(y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::string EncodePng(const Bitmap24& bmp, std::vector<uint8_t>& out) {
    out.clear();
    if (bmp.empty()) {
        return "EncodePng(): the picture is empty";
    }
    // Camera pictures compress to about half their raw size at this level.
    out.reserve(bmp.sizeBytes() / 2 + 1024);
    PngSink sink{&out};
    char errorText[256] = {};
    // On failure, bytes already appended are dropped, so out is empty with every error.
    if (!WritePngRows(bmp, &sink, errorText)) {
        out.clear();
        return std::string("EncodePng(): ") + errorText;
    }
    return {};
}

std::string EncodeJpeg(const Bitmap24& bmp, int quality, std::vector<uint8_t>& out) {
    out.clear();
    if (bmp.empty()) {
        return "EncodeJpeg(): the picture is empty";
    }
    // tjDestroy frees the compressor on every return path.
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
    if (!handle) {
        // With no handle, the error string comes from the failed initialisation.
        return std::string("EncodeJpeg(): ") + tjGetErrorStr2(nullptr);
    }
    // tjBufSize is the largest JPEG these dimensions can give at 4:2:0. With TJFLAG_NOREALLOC the
    // library writes into out in place, then size holds the bytes actually used and out is shrunk
    // to that.
    out.resize(tjBufSize(bmp.width(), bmp.height(), TJSAMP_420));
    unsigned char* dst = out.data();
    unsigned long size = out.size();
    if (tjCompress2(handle.get(), bmp.data(), bmp.width(), bmp.stride(), bmp.height(), TJPF_BGR,
                    &dst, &size, TJSAMP_420, quality, TJFLAG_NOREALLOC) != 0) {
        // The reason is copied out while the handle is still alive.
        const std::string reason = tjGetErrorStr2(handle.get());
        out.clear();
        return "EncodeJpeg(): " + reason;
    }
    out.resize(size);
    return {};
}

std::vector<uint8_t> BmpHeader(int width, int height) {
    std::vector<uint8_t> h(54, 0);
    // The pixel data is the padded row length times the height. For example, width 1001 gives 3003
    // bytes of pixels per row, padded to 3004.
    const uint32_t imageSize =
        static_cast<uint32_t>(Bitmap24::strideFor(width)) * static_cast<uint32_t>(height);
    // The header fields are little-endian: lowest byte first.
    auto put16 = [&](size_t at, uint16_t v) {
        h[at] = static_cast<uint8_t>(v);
        h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    h[0] = 'B';
    h[1] = 'M';
    put32(2, 54 + imageSize); // file size
    put32(10, 54);            // offset of the pixels
    put32(14, 40);            // BITMAPINFOHEADER
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height)); // positive: rows bottom-up
    put16(26, 1);                             // planes
    put16(28, 24);                            // bits per pixel
    put32(30, 0);                             // BI_RGB
    put32(34, imageSize);
    put32(38, 3780); // 96 dots per inch, in pixels per metre
    put32(42, 3780);
    return h;
}

std::string SnapshotExtension(int saveAsType) {
    switch (saveAsType) {
    case 0:
        return ".png";
    case 1:
        return ".jpg";
    case 2:
        return ".bmp";
    default:
        return {};
    }
}

std::string SnapshotFileName(const std::string& picturesFolder, int saveAsType, bool detection) {
    const std::string extension = SnapshotExtension(saveAsType);
    if (extension.empty()) {
        return {};
    }
    const std::string base =
        std::string("Camera Capture") + (detection ? " motion" : "") + extension;
    return UniqueFileName(JoinPath(picturesFolder, base), "", 8, true);
}

std::string WriteSnapshotFile(const Bitmap24& bmp, SnapshotType type, const std::string& fileName) {
    std::vector<uint8_t> encoded;
    std::string error;
    switch (type) {
    case SnapshotType::Png:
        error = EncodePng(bmp, encoded);
        break;
    case SnapshotType::Jpeg:
        error = EncodeJpeg(bmp, kSnapshotJpegQuality, encoded);
        break;
    case SnapshotType::Bmp: {
        if (bmp.empty()) {
            return "WriteSnapshotFile(): the picture is empty";
        }
        // Header and rows go to the file straight from the bitmap, last row first.
        const std::vector<uint8_t> header = BmpHeader(bmp.width(), bmp.height());
        std::vector<ByteSpan> pieces;
        // One piece holds the header and one piece each row. The pieces point into header and bmp,
        // both of which outlive the write.
        pieces.reserve(static_cast<size_t>(bmp.height()) + 1);
        pieces.push_back({header.data(), header.size()});
        for (int y = bmp.height() - 1; y >= 0; --y) {
            pieces.push_back({bmp.row(y), static_cast<size_t>(bmp.stride())});
        }
        // BMP returns here; PNG and JPEG fall through to the shared single-piece write below.
        return WriteFileAtomically(fileName, pieces);
    }
    }
    if (!error.empty()) {
        return error;
    }
    const ByteSpan piece{encoded.data(), encoded.size()};
    return WriteFileAtomically(fileName, std::span<const ByteSpan>(&piece, 1));
}

SnapshotResult SaveSnapshot(const Bitmap24& bmp, const std::string& picturesFolder, int saveAsType,
                            bool detection) {
    SnapshotResult result;
    // An unknown type returns with both fields empty: no name, no error and no file.
    if (SnapshotExtension(saveAsType).empty()) {
        return result;
    }
    result.error = EnsureFolder(picturesFolder);
    // The name is chosen even when the folder could not be made, so the caller has a name to show
    // with the error.
    result.fileName = SnapshotFileName(picturesFolder, saveAsType, detection);
    if (result.error.empty()) {
        // The cast is in range because the type was checked to be 0..2 above.
        result.error =
            WriteSnapshotFile(bmp, static_cast<SnapshotType>(saveAsType), result.fileName);
    }
    if (!result.error.empty()) {
        Log(LogLevel::Error, LogArea::Media, "Snapshot not saved: " + result.error);
    }
    return result;
}

} // namespace pixmora
