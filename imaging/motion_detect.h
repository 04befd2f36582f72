#pragma once
// The motion detector: compares each frame with the one before it
// pixel by pixel, counts the pixels whose largest byte difference reaches the sensitivity
// threshold, runs motion periods of at least detectionSecs seconds with the events onMotionBegin
// and onMotionEnd, and paints the changed pixels into the frame on request.
//
// Plain C++: frames are Bitmap24/Bitmap32 or a FrameRef (any row step, any of the pixel formats).
// Time comes from a replaceable monotonic 64-bit millisecond clock. User-interface thread only,
// except compareBand and paintBand (see there); the events run synchronously inside feedFrame,
// endFrame and ForceDetect. Buffers change only when the frame size, pixel format, options or mask
// change; nothing is allocated per frame.
//
// With MotionOptions (imaging/motion_options.h) the detector can instead compare the picture in
// cells of a few pixels: each cell's mean brightness against the previous frame's, after taking
// out a change of the whole picture's light (a straight-line fit of this frame's cell means on the
// previous frame's) and with a threshold raised above the noise learnt from quiet frames. Masked
// regions never count and are never painted, in either way of comparing.

#include "imaging/bitmap32.h"
#include "imaging/motion_options.h"
#include "mylib/bitmap24.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pixmora {

class BandPool;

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

    // The options beyond threshold and tolerance; MotionOptions{} (the default) compares exactly
    // as without them. A change of the way of comparing (pixels or cells) makes the next frame the
    // reference. Values are clamped (ClampMotionOptions).
    void setOptions(const MotionOptions& options);
    const MotionOptions& options() const { return m_options; }
    // Regions that neither count nor get painted; the empty mask ignores nothing.
    void setMask(const MotionMask& mask);
    const MotionMask& mask() const { return m_mask; }
    // The pixels a frame must change to start a motion period: tolerance(), or the share of the
    // picture when options().changedShare is set (at least 10).
    uint32_t triggerPixels() const;
    // The meter: the share of the picture changed in the last compared frame, and the share that
    // starts a motion period, in percent.
    double changedPercent() const;
    double triggerPercent() const;
    // The per-cell threshold in use (the sensitivity, scaled down in a dark picture with the learnt
    // noise floor: by the picture's mean level over 128, at least a quarter; and never below four
    // times the noise), and the
    // noise learnt so far (a standard deviation of a cell's change, in levels); cells only.
    double cellThreshold() const { return m_cellThreshold; }
    double learntNoise() const { return m_noise; }
    // The side of a cell in pixels for a frame width (cells only).
    static int CellSide(int width);

    // One frame's comparison in three steps, for a caller that spreads the rows over threads:
    //   if (md.beginFrame(bmp)) { md.compareBand(bmp, y0, y1) for bands covering 0..height;
    //                             md.endFrame(bmp); }
    // beginFrame runs on the user-interface thread (it may resize the buffers); compareBand may run
    // on several threads at once for bands that do not overlap, each starting at a multiple of
    // bandAlign() (the cell side when comparing cells, else 1); endFrame runs on the
    // user-interface thread after every band has returned (the caller's join orders the bands'
    // writes before it) and fires the events. feedFrame is these three over one band.
    bool beginFrame(const FrameRef& bmp);
    void compareBand(const FrameRef& bmp, int firstRow, int endRow);
    void endFrame(const FrameRef& bmp);
    int bandAlign() const;
    // Paints the highlight into rows firstRow..endRow-1 of bmp (the detector's size and format,
    // else nothing); like compareBand, bands that do not overlap may be painted at once.
    void paintBand(const FrameRef& bmp, int firstRow, int endRow) const;
    // A frame has been or can be compared: size at least 2 x 2 and the buffers there.
    bool comparable() const {
        return fWidth >= 2 && fHeight >= 2 &&
               (m_options.cells() ? !m_cellSums.empty() : !pLastFrame.empty());
    }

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
    // Compares row y of the frame with the previous frame (pixels): the previous frame takes the
    // row, the highlight mask its differences; returns the changed pixels outside the mask.
    uint32_t compareLine(const uint8_t* row, int y);
    // Sums the colour bytes of each cell of cell row cy into the current cell grid (cells).
    void sumCellRow(const FrameRef& bmp, int cy);
    // Starts or ends a motion period after a frame with `value` changed pixels.
    void motionAfterFrame();
    // Fits the light change, counts the changed cells and learns the noise (cells).
    void compareCells();
    // Rebuilds what depends on size, options and mask: the masked runs of each mask row, the
    // cells' grid and their pixel counts.
    void rebuildLayout();
    // Paints rows firstRow..endRow-1 of bmp (size and format checked by the caller).
    void paintRows(const FrameRef& bmp, int firstRow, int endRow) const;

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
    bool m_useMask = false; // the highlight mask takes this frame's differences
    MotionOptions m_options;
    MotionMask m_mask;
    bool m_maskEmpty = true;
    // Per mask row, the pixel columns where masked and unmasked runs begin (alternately, starting
    // with unmasked), ending with the width.
    std::vector<std::vector<int>> m_runs;
    // Cells: the grid's size, each cell's pixel count (0 when masked), the sums of this frame, the
    // means of the previous one and each cell's change for the highlight (0: unchanged).
    int m_cellSide = 0;
    int m_gridW = 0;
    int m_gridH = 0;
    int m_channels = 3; // channels of a cell: 3 (blue, green, red) for colour frames, else 1
    std::vector<uint32_t> m_cellPixels;
    std::vector<uint32_t> m_cellSums;
    std::vector<float> m_prevMeans;
    std::vector<float> m_curMeans;
    std::vector<uint8_t> m_cellChange;
    bool m_haveReference = false; // the previous frame (pixels or cells) may be compared with
    double m_noise = 0;           // learnt noise, 0 until the first quiet frame
    bool m_noiseLearnt = false;
    double m_cellThreshold = 0;
    int m_framesAtLevel = 0; // consecutive frames that reached the trigger level
    std::atomic<uint32_t> m_bandCount{0};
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

    // feedFrame and getImage with the rows compared, then painted, in bands on `pool`: the same
    // bytes, value and events. Everything but the bands runs on the caller, the pool's owner
    // (beginFrame, endFrame with onMotionBegin and onMotionEnd, onFeedFrame, onGetImage); the
    // pool's join orders the bands' writes before endFrame and before the caller's next use.
    bool feedFrame(Bitmap24& bmp, BandPool& pool);
    bool getImage(Bitmap24& bmp, bool rePaint, BandPool& pool);

    // Takes bmp as the new reference without starting motion: init := true; feedFrame; init :=
    // false; reset.
    void initialize(const FrameRef& bmp);
    void initialize(Bitmap24& bmp) { initialize(MakeFrameRef(bmp)); }
    void initialize(Bitmap32& bmp) { initialize(MakeFrameRef(bmp)); }

private:
    // Paints the highlight (on the pool's bands when there is one) and raises onGetImage.
    bool paint(const FrameRef& bmp, BandPool* pool);
};

} // namespace pixmora
