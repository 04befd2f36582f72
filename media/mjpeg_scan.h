#pragma once
// Finds the whole JPEG images at the start of a motion-JPEG stream (JPEG images back to back), fed
// in pieces of any size: what a recording killed mid-write left behind ends in part of an image,
// which recovery cuts off. Plain C++, no allocation; parses outside input (the temporary file of
// an earlier run), so it never reads past what it is given and stops at the first byte that does
// not fit. One thread at a time.

#include <cstddef>
#include <cstdint>

namespace pixmora {

class MjpegScanner {
public:
    // Feeds the next bytes of the stream.
    void feed(const uint8_t* data, size_t size);
    // Bytes from the stream's start to the end of the last whole image (0 when there is none).
    uint64_t wholeImagesLength() const { return m_lastEnd; }
    int64_t wholeImages() const { return m_images; }
    // The stream held something that is not a JPEG image where one should start or continue;
    // nothing after that point is counted.
    bool broken() const { return m_state == State::Broken; }

private:
    enum class State {
        Soi0,       // expecting FF of an image's SOI
        Soi1,       // expecting D8
        Marker0,    // expecting FF of a header marker
        MarkerCode, // the marker's code
        Length0,    // high byte of a segment length
        Length1,    // low byte
        Skip,       // segment payload
        Entropy,    // entropy-coded data after SOS
        EntropyFF,  // FF inside entropy-coded data
        Broken,
    };
    void onMarker(uint8_t code);

    State m_state = State::Soi0;
    uint64_t m_offset = 0;
    uint64_t m_lastEnd = 0;
    int64_t m_images = 0;
    uint32_t m_skip = 0;
    uint8_t m_lengthHigh = 0;
    bool m_segmentIsSos = false;
};

} // namespace pixmora
