#pragma once
// The pixel work of ProcessFrame as one function over a small settings record, so that it runs in
// tests and benchmarks without a window: zoom, sharpening, motion detection, grayscale, colour
// adjustments and mirroring. TForm1::ProcessFrame adds around it the frame counter and message
// processing before, and the recording hand-off, lastbmp and clearing the request flags after.
// Nothing allocates per frame once sizes are stable. With a pool (PipelineState::pool) the
// per-pixel stages, the motion compare and its highlight included, run in row bands on its threads,
// with the same bytes as without; the motion detector's events run on the caller.

#include "imaging/bitmap32.h"
#include "imaging/colour_adjust.h"
#include "imaging/frame_ops.h"
#include "imaging/motion_detect.h"
#include "mylib/bitmap24.h"

#include <cstdint>

namespace pixmora {

class BandPool;

// The eight values of the colour corrections dialog.
struct ColourSettings {
    int32_t brightnessSetting = 0; // -100..100
    int32_t contrastSetting = 0;   // -100..100
    int32_t redSetting = 128;      // 0..255
    int32_t greenSetting = 128;
    int32_t blueSetting = 128;
    int32_t huesetting = 0; // hue offset, -128..128
    int32_t satsetting = 0; // saturation change, -128..128
    int32_t lumsetting = 0; // lightness change, -128..128
};

// The dialog's request flags; the pipeline ORs into them whether a group's values are off neutral,
// and the caller clears them after the frame.
struct ColourRequests {
    bool dobrightcont = false; // apply brightness and contrast (the levels table)
    bool dorgb = false;        // apply the colour balance (the channel tables)
    bool dohsl = false;        // apply hue, saturation and lightness
};

// What the pipeline reads from the main window on every frame.
struct PipelineSettings {
    int zoomtrackPosition = 0; // 0 = zoom off, whatever zoomamt holds
    float zoomamt = 1.0f;      // zoom factor, 1.0..3.0
    bool sharpen = false;      // sharpencb checked: sharpen the frame
    bool motiondetect = false; // motiondetectcb checked: run the motion detector
    bool highlight = false;    // highlightcb checked: paint the moving pixels
    bool grayscale = false;    // grayscalecb checked
    bool mirror = false;       // mirrorcb checked: mirror left to right
    ColourSettings colour;
};

// The objects the pipeline keeps between frames and its reusable scratch.
struct PipelineState {
    BandPool* pool = nullptr; // the threads of the per-pixel stages; null: all on the caller
    Bitmap24 tmpbmp;    // scratch picture of the zoom crop and the sharpening, 0 x 0 between uses
    Bitmap32 workbmp32; // the 32-bit copy of the frame that the colour adjustments work on
    TMotionDetect_bmp* motiondetector = nullptr; // may be empty (camera or resolution change)
    bool motioninit = true; // the next frame becomes the detector's reference, not compared
    // 0 at program start; set to neutral before the channel tables or AdjustHsl are used.
    ColourBalance colourBalance{0, 0, 0};
    StretchScratch scratch;
    TLut8 levels{};
    TLut8 red{}, green{}, blue{};
    TLut8 composedRed{}, composedGreen{}, composedBlue{}; // levels then channel, in one table
};

// The finished picture as a display should read it. Not mirrored, the 32-bit work picture holds
// exactly the finished frame (a 32-bit picture scales fastest); mirrored, only the frame does.
// Valid until the next run or until the frame's bitmap changes size (an exchange of bitmaps keeps
// the bytes where they are).
struct ShownPicture {
    const uint8_t* bits = nullptr; // null: nothing to show (an empty frame)
    int width = 0;
    int height = 0;
    int stride = 0;      // bytes per row
    bool bgrx32 = false; // B,G,R,255 per pixel; else B,G,R
};

// ProcessFrame's pixel work on the frame, in place: zoom, sharpening, motion detection with its
// highlight, colour requests, grayscale, the copy into workbmp32, the colour adjustments and the
// write-back (mirrored or not). Sets state.colourBalance to neutral when a colour-balance or HSL
// adjustment runs. Returns the picture to show.
ShownPicture RunFramePipeline(Bitmap24& frame, const PipelineSettings& settings,
                              ColourRequests& requests, PipelineState& state);

} // namespace pixmora
