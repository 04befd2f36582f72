#include "imaging/pipeline.h"

#include "imaging/kernels.h"
#include "mylib/band_pool.h"

#include <algorithm>
#include <climits>

namespace pixmora {

ShownPicture RunFramePipeline(Bitmap24& frame, const PipelineSettings& s, ColourRequests& req,
                              PipelineState& st) {

    // Zoom.
    if (s.zoomtrackPosition > 0) {
        ZoomFrame(frame, s.zoomamt, st.tmpbmp, st.scratch, st.pool);
    }

    // Sharpening (amount 2.0); the frame takes the result when SharpenBitmap succeeded.
    if (s.sharpen) {
        if (SharpenBitmap(frame, st.tmpbmp, 2.0f, st.pool)) {
            frame.swap(st.tmpbmp); // the frame takes the sharpened picture without a copy
        }
        st.tmpbmp.resize(0, 0);
    }

    // Motion detection with its highlight.
    if (s.motiondetect && st.motiondetector) {
        TMotionDetect_bmp& md = *st.motiondetector;
        md.setShowMask(s.highlight ? TShowMask::smMotion : TShowMask::smNone);
        if (st.motioninit) {
            md.initialize(frame);
            st.motioninit = false;
        } else if (st.pool) {
            // The compare and then the highlight in row bands; the events on this thread.
            md.feedFrame(frame, *st.pool);
            md.getImage(frame, false, *st.pool);
        } else {
            md.feedFrame(frame);
            md.getImage(frame, false);
        }
    }

    // Colour requests: a group whose values are off neutral is applied.
    const ColourSettings& c = s.colour;
    req.dobrightcont = req.dobrightcont || c.brightnessSetting != 0 || c.contrastSetting != 0;
    req.dorgb = req.dorgb || c.redSetting != 128 || c.greenSetting != 128 || c.blueSetting != 128;
    req.dohsl = req.dohsl || c.huesetting != 0 || c.satsetting != 0 || c.lumsetting != 0;

    // The tables of the colour adjustments, built once per frame on the caller.
    const uint8_t* lutR = nullptr; // null: no table step
    const uint8_t* lutG = nullptr;
    const uint8_t* lutB = nullptr;
    int32_t saturation = 0; // SaturatePixel's amount after the channel tables; 0: none
    if (req.dobrightcont) {
        TLevelsParams p;
        p.Brightness = c.brightnessSetting;
        p.Contrast = c.contrastSetting;
        p.Gamma = 0;
        p.InBlack = 0;
        p.InMid = 127;
        p.InWhite = 255;
        p.OutBlack = 0;
        p.OutWhite = 255;
        BuildLevelsLut(p, st.levels);
    }
    if (req.dorgb) {
        st.colourBalance = ColourBalance{};
        BuildChannelLut(st.red, c.redSetting, st.colourBalance);
        BuildChannelLut(st.green, c.greenSetting, st.colourBalance);
        BuildChannelLut(st.blue, c.blueSetting, st.colourBalance);
        if (st.colourBalance.colbalsaturation != 128) {
            saturation = static_cast<int32_t>(std::max<int64_t>(
                static_cast<int64_t>(st.colourBalance.colbalsaturation) - 128, INT32_MIN));
        }
    }
    if (req.dobrightcont && req.dorgb) {
        // Both table steps in one pass: with a neutral colbalsaturation the channel step is a
        // pure table lookup, so table-after-table equals the composed tables, byte for byte.
        for (int i = 0; i < 256; ++i) {
            const uint8_t l = st.levels[i];
            st.composedRed[i] = st.red[l];
            st.composedGreen[i] = st.green[l];
            st.composedBlue[i] = st.blue[l];
        }
        lutR = st.composedRed.data();
        lutG = st.composedGreen.data();
        lutB = st.composedBlue.data();
    } else if (req.dobrightcont) {
        lutR = lutG = lutB = st.levels.data();
    } else if (req.dorgb) {
        lutR = st.red.data();
        lutG = st.green.data();
        lutB = st.blue.data();
    }
    HslAdjust hsl;
    if (req.dohsl) {
        st.colourBalance = ColourBalance{};
        hsl = MakeHslAdjust(c.huesetting, c.satsetting, c.lumsetting);
    }

    // Grayscale, the 32-bit copy (on every frame), the colour adjustments in their order and the
    // write-back, mirrored or not: each a row operation, so each row goes through all of them at
    // once, in bands on the pool.
    const int w = frame.width();
    const int h = frame.height();
    st.workbmp32.resize(w, h);
    const bool mirror = s.mirror && w > 1; // a picture 1 pixel wide is its own mirror
    if (mirror) {
        MirrorMap(w, st.scratch);
    }
    const int32_t* mirrorMap = st.scratch.map.data();
    const ImagingKernels& k = ActiveImagingKernels();
    const bool grayscale = s.grayscale;
    const bool adjustHsl = req.dohsl;
    auto rows = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* f = frame.row(y);
            uint32_t* d = st.workbmp32.row(y);
            if (grayscale) {
                k.grayscale24Row(f, w);
            }
            k.copy24To32Row(f, d, w);
            if (lutR) {
                k.applyLutsRow(d, d, w, lutR, lutG, lutB);
                if (saturation != 0) {
                    for (int x = 0; x < w; ++x) {
                        const uint32_t px = d[x];
                        d[x] = SaturatePixel(RedOf(px), GreenOf(px), BlueOf(px), saturation);
                    }
                }
            }
            if (adjustHsl) {
                k.adjustHslRow(d, d, w, hsl);
            }
            if (mirror) {
                k.mirror32To24Row(d, f, mirrorMap, w);
            } else {
                k.copy32To24Row(d, f, w);
            }
        }
    };
    if (st.pool) {
        st.pool->ForRows(h, rows);
    } else {
        rows(0, h);
    }
    ShownPicture shown;
    if (w > 0 && h > 0) {
        shown.width = w;
        shown.height = h;
        shown.bgrx32 = !mirror;
        shown.bits = mirror ? frame.data() : reinterpret_cast<const uint8_t*>(st.workbmp32.bits());
        shown.stride = mirror ? frame.stride() : static_cast<int>(st.workbmp32.stride());
    }
    return shown;
}

} // namespace pixmora
