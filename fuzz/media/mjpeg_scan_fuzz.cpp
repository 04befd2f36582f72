// MjpegScanner over any bytes, fed in pieces whose sizes come from the input: it must never read
// outside what it is given, and the whole images it reports must lie within the stream and not
// depend on how the stream was cut into pieces.
#include "media/mjpeg_scan.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t piece = 1 + data[0] % 61;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;

    pixmora::MjpegScanner whole;
    whole.feed(stream, length);
    pixmora::MjpegScanner pieces;
    for (size_t at = 0; at < length; at += piece) {
        pieces.feed(stream + at, piece < length - at ? piece : length - at);
    }
    if (whole.wholeImagesLength() > length ||
        whole.wholeImagesLength() != pieces.wholeImagesLength() ||
        whole.wholeImages() != pieces.wholeImages() || whole.broken() != pieces.broken()) {
        std::abort();
    }
    return 0;
}
