#pragma once
// The motion detector: compares each frame with the one before it
// pixel by pixel, counts the pixels whose largest byte difference reaches the sensitivity
// threshold, runs motion periods of at least detectionSecs seconds with the events onMotionBegin
// and onMotionEnd, and paints the changed pixels into the frame on request.
//
// Plain C++: frames are Bitmap24/Bitmap32 or a FrameRef (any row step, any of the pixel formats).
// Time comes from a replaceable monotonic 64-bit millisecond clock. User-interface thread only;
// the events run synchronously inside feedFrame and ForceDetect. Buffers change only when the
// frame size or pixel format changes; nothing is allocated per frame.

#include "imaging/bitmap32.h"
#include "mylib/bitmap24.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pixmora {

// What the highlight shows.
enum class TShowMask : uint8_t {
    smNone = 0,     // nothing
    smFullMask = 1, // changed pixels red, all others green by their difference
    smMotion = 2,   // changed pixels red
    smMotionNew =
        3, // like smMotion, but a pixel already changed in the previous frame is not painted
};

// Pixel formats a frame may have; the detector keeps 8, 16, 24 and 32 bits.
enum class TPixelFormat : uint8_t {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};

// A frame as the detector sees it: rows of width pixels of the format's size, rowStep bytes from
// one row to the next (negative for bottom-up pictures).
struct FrameRef {
    uint8_t* bits = nullptr; // row 0
    int width = 0;
    int height = 0;
    ptrdiff_t rowStep = 0;
    TPixelFormat pixelFormat = TPixelFormat::pf24bit;
};
FrameRef MakeFrameRef(Bitmap24& bmp);
FrameRef MakeFrameRef(Bitmap32& bmp);

// Bytes per pixel of a format the detector keeps (8, 16, 24, 32 bits), else 0.
int BytesPerPixel(TPixelFormat format);

// The default clock: std::chrono::steady_clock in milliseconds.
int64_t SteadyMilliseconds();

class TMotionDetect {
public:
    // Events and the clock are std::function, the one callback type of the core: the Qt layer
    // binds lambdas that capture the window, and an event is assigned once and then only called,
    // which allocates nothing, so frames stay free of allocation. Empty means not called.
    using TNotifyEvent = std::function<void(TMotionDetect* sender)>;
    using Clock = std::function<int64_t()>;

    TMotionDetect();
    virtual ~TMotionDetect();
    TMotionDetect(const TMotionDetect&) = delete;
    TMotionDetect& operator=(const TMotionDetect&) = delete;

    // hasMotion := false, value := 0.
    void reset();
    // reset; store the size; mask w x h bytes and previous frame w x h x res bytes, zeroed; a
    // buffer that cannot be obtained becomes empty.
    virtual void setSize(uint16_t w, uint16_t h);
    // hasMotion := false, then doMotionBegin: a new motion period at once, also during one.
    void ForceDetect();

    // Properties.
    TNotifyEvent onMotionBegin;
    TNotifyEvent onMotionEnd;
    uint8_t detectionSecs() const { return fDetectionSecs; }
    void setDetectionSecs(uint8_t secs); // clamps to 1..5
    uint16_t width() const { return fWidth; }
    uint16_t height() const { return fHeight; }
    uint32_t tolerance() const { return fTolerance; }
    void setTolerance(uint32_t pixels); // clamps to 10..2147483647
    uint8_t sensivity() const { return fSensivity; }
    void setSensivity(uint8_t threshold); // clamps to 1..255
    TShowMask showMask() const { return fShowMask; }
    void setShowMask(TShowMask mask) { fShowMask = mask; }
    TPixelFormat pixelFormat() const { return fPixelFormat; }
    // 8, 16, 24 and 32 bits are kept, any other format becomes 24 bits; then setSize with the
    // current size (buffers rebuilt and zeroed).
    void setPixelFormat(TPixelFormat format);
    bool hasMotion = false;
    uint32_t value = 0; // changed pixels in the last compared frame

    // The clock (tests replace it); an empty function restores the default.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    int64_t now() const { return m_clock ? m_clock() : SteadyMilliseconds(); }

    // Buffers (read-only views for tests and the highlight).
    const std::vector<uint8_t>& lastFrame() const { return pLastFrame; }
    const std::vector<uint8_t>& motionMask() const { return pMotionMask; }
    int64_t endTickValue() const { return endTick; }

protected:
    virtual void doMotionBegin();
    virtual void doMotionEnd();
    // Compares one row with the previous frame at the buffer cursors, which then advance.
    virtual void compareLine(const uint8_t* row, int width);

    // The comparison part of feedFrame on a frame of the detector's size and format: compares
    // every row, stores value, and starts or ends a motion period. Returns false, doing nothing,
    // when the frame is too small or a needed buffer is empty.
    bool compareFrame(const FrameRef& bmp);

    uint8_t res = 3;     // bytes per pixel of pixelFormat
    int64_t endTick = 0; // a motion period lasts at least until this time of the clock
    uint32_t vl = 0;     // changed pixels counted so far in the frame being compared
    bool init = false;   // initialize() runs: a comparison then starts no motion period
    uint8_t fDetectionSecs = 3;
    std::vector<uint8_t> pLastFrame;  // the previous frame, width x height x res bytes
    std::vector<uint8_t> pMotionMask; // per pixel its largest byte difference, for the highlight
    uint16_t fWidth = 0;
    uint16_t fHeight = 0;
    uint32_t fTolerance = 1000;
    uint8_t fSensivity = 32;
    TShowMask fShowMask = TShowMask::smMotion;
    TPixelFormat fPixelFormat = TPixelFormat::pf24bit;

private:
    Clock m_clock;
    uint8_t* m_lastCursor = nullptr;
    uint8_t* m_maskCursor = nullptr; // null while the mask is not used
};

class TMotionDetect_bmp : public TMotionDetect {
public:
    using TMotionEventBmp = std::function<void(TMotionDetect_bmp* sender, const FrameRef& bmp)>;

    TMotionEventBmp onFeedFrame; // after a frame was compared
    TMotionEventBmp onGetImage;  // after the highlight was painted

    // Compares bmp with the previous frame and stores it as the new previous frame; true when the
    // comparison was made. A size change first runs setSize; a frame in another pixel format,
    // below 2 x 2, or with an empty buffer is not compared (false).
    virtual bool feedFrame(const FrameRef& bmp);
    bool feedFrame(Bitmap24& bmp) { return feedFrame(MakeFrameRef(bmp)); }
    bool feedFrame(Bitmap32& bmp) { return feedFrame(MakeFrameRef(bmp)); }

    // Paints the highlight into bmp; true when done. False when the detector's size is below
    // 2 x 2 or the previous-frame buffer is empty. The bitmap overloads set bmp to the detector's
    // size; a bitmap (or FrameRef) of another pixel format, or a FrameRef of another size, is left
    // unpainted and gives false. rePaint is accepted and ignored (the program passes false).
    virtual bool getImage(const FrameRef& bmp, bool rePaint);
    bool getImage(Bitmap24& bmp, bool rePaint);
    bool getImage(Bitmap32& bmp, bool rePaint);

    // Takes bmp as the new reference without starting motion: init := true; feedFrame; init :=
    // false; reset.
    void initialize(const FrameRef& bmp);
    void initialize(Bitmap24& bmp) { initialize(MakeFrameRef(bmp)); }
    void initialize(Bitmap32& bmp) { initialize(MakeFrameRef(bmp)); }

private:
    bool paint(const FrameRef& bmp);
};

} // namespace pixmora
