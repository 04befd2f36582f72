// Runs a few frames of arbitrary sizes, pixels and settings (colour values outside their ranges,
// odd zoom factors, detector settings) through the frame pipeline; it must never crash or touch
// memory outside the pictures. The input: a 40-byte settings header, then pixel bytes.
#include "imaging/pipeline.h"

#include <cstdint>
#include <cstring>

using namespace pixmora;

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (n == 0) {
            return 0;
        }
        --n;
        return *p++;
    }
    int32_t int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        }
        return static_cast<int32_t>(v);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const uint8_t flags = in.byte();
    PipelineSettings s;
    s.zoomtrackPosition = flags & 1;
    s.sharpen = flags & 2;
    s.motiondetect = flags & 4;
    s.highlight = flags & 8;
    s.grayscale = flags & 16;
    s.mirror = flags & 32;
    const int32_t zoomBits = in.int32();
    std::memcpy(&s.zoomamt, &zoomBits, 4); // any float, NaN and infinities included
    const bool wildColours = flags & 64;
    int32_t colour[8];
    for (int32_t& c : colour) {
        c = wildColours ? in.int32() : static_cast<int8_t>(in.byte());
    }
    s.colour = ColourSettings{colour[0], colour[1], colour[2], colour[3],
                              colour[4], colour[5], colour[6], colour[7]};
    TMotionDetect_bmp md;
    md.setSensivity(in.byte());
    md.setTolerance(in.byte());
    md.setShowMask(static_cast<TShowMask>(in.byte() & 3));
    PipelineState st;
    st.motiondetector = &md;
    ColourRequests req;
    req.dobrightcont = flags & 128;
    Bitmap24 frame;
    for (int i = 0; i < 3; ++i) {
        const int w = in.byte() % 48;
        const int h = in.byte() % 32;
        frame.resize(w, h);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = frame.row(y);
            for (int x = 0; x < w * 3; ++x) {
                row[x] = in.n ? in.byte() : static_cast<uint8_t>(x * 7 + y);
            }
        }
        RunFramePipeline(frame, s, req, st);
        if (frame.width() != w || frame.height() != h) {
            __builtin_trap();
        }
    }
    return 0;
}
