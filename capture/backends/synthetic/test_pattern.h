#pragma once
// The synthetic camera's picture: moving colour bars, a moving box and a frame counter, drawn as
// planar YUV 4:2:0 and packed into the format the camera streams (YUY2, I420 family, 24-bit RGB
// bottom-up, or a JPEG made with TurboJPEG). The picture is drawn in video range (black 16, white
// 235) as cameras send YUV; a JPEG carries full range (0..255), so its planes are stretched
// first. One object per streaming thread; buffers are sized once per format, so nothing
// allocates per frame.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pixmora {

class TestPattern {
public:
    TestPattern();
    ~TestPattern();
    TestPattern(const TestPattern&) = delete;
    TestPattern& operator=(const TestPattern&) = delete;

    // Prepares buffers for frames of this code and size. False with `error` when the size is
    // unusable or the JPEG compressor cannot start.
    bool setFormat(uint32_t fourCC, int width, int height, std::string& error);
    // Draws frame number `frame` and packs it; the result stays valid until the next call.
    bool render(uint64_t frame, const uint8_t*& data, size_t& size, std::string& error);

    // Shifts the luma of the pictures drawn from now on by `offset` (the camera's brightness),
    // kept within video range.
    void setBrightness(int offset);

    // The planes of the last drawn picture (I420 layout), for tests.
    const std::vector<uint8_t>& yuv() const { return m_yuv; }

private:
    void draw(uint64_t frame);

    uint32_t m_fourCC = 0;
    int m_width = 0;
    int m_height = 0;
    int m_chromaWidth = 0;
    int m_chromaHeight = 0;
    std::vector<uint8_t> m_yuv;       // Y plane, then U, then V
    std::vector<uint8_t> m_packed;    // the delivered bytes
    std::vector<uint8_t> m_fullRange; // MJPG: the planes in the full range JPEG carries
    void* m_jpeg = nullptr;           // tjhandle
    int m_brightness = 0;
    uint8_t m_lumaShift[256] = {}; // luma with the brightness applied, built per change
};

} // namespace pixmora
