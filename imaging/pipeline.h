#pragma once
// The frame pipeline's pixel work (ProcessFrame steps 2 to 9) as one function over a
// small settings record, so that it runs in tests and benchmarks without a window.
// TForm1::ProcessFrame adds around it the frame counter and message processing (step 1), the
// recording hand-off (step 10), lastbmp (step 11) and clearing the request flags (step 12).
// Nothing allocates per frame once sizes are stable.

#include "imaging/bitmap32.h"
#include "imaging/frame_ops.h"
#include "imaging/gr32functions.h"
#include "imaging/motiondetect.h"
#include "mylib/bitmap24.h"

#include <cstdint>

namespace pixmora {

// The eight values of the colour corrections dialog.
struct ColourSettings {
    int32_t brightnessSetting = 0; // -100..100
    int32_t contrastSetting = 0;   // -100..100
    int32_t redSetting = 128;      // 0..255
    int32_t greenSetting = 128;
    int32_t blueSetting = 128;
    int32_t huesetting = 0; // -128..128
    int32_t satsetting = 0;
    int32_t lumsetting = 0;
};

// The dialog's request flags; the pipeline ORs into them (step 5) and the caller clears them
// after the frame (step 12).
struct ColourRequests {
    bool dobrightcont = false;
    bool dorgb = false;
    bool dohsl = false;
};

// What the pipeline reads from the main window on every frame.
struct PipelineSettings {
    int zoomtrackPosition = 0; // 0 = zoom off, whatever zoomamt holds
    float zoomamt = 1.0f;      // 1.0..3.0
    bool sharpen = false;      // sharpencb
    bool motiondetect = false; // motiondetectcb
    bool highlight = false;    // highlightcb
    bool grayscale = false;    // grayscalecb
    bool mirror = false;       // mirrorcb
    ColourSettings colour;
};

// The objects the pipeline keeps between frames (the design's unit-level tmpbmp, workbmp32,
// motiondetector and motioninit) and its reusable scratch.
struct PipelineState {
    Bitmap24 tmpbmp;
    Bitmap32 workbmp32;
    TMotionDetect_bmp* motiondetector = nullptr; // may be empty (camera or resolution change)
    bool motioninit = true;
    StretchScratch scratch;
    TLut8 levels{};
    TLut8 red{}, green{}, blue{};
};

// Steps 2 to 9 of ProcessFrame on the frame, in place: zoom, sharpening, motion detection with
// its highlight, colour requests, grayscale, the copy into workbmp32, the colour adjustments and
// the write-back (mirrored or not). Sets colbalcontrast, colbalbrightness and colbalsaturation to
// 128 when a colour-balance or HSL step runs, as designed.
void RunFramePipeline(Bitmap24& frame, const PipelineSettings& settings, ColourRequests& requests,
                      PipelineState& state);

} // namespace pixmora
