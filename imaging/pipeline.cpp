#include "imaging/pipeline.h"

#include "imaging/kernels.h"

namespace pixmora {

void RunFramePipeline(Bitmap24& frame, const PipelineSettings& s, ColourRequests& req,
                      PipelineState& st) {

    // Zoom.
    if (s.zoomtrackPosition > 0) {
        ZoomFrame(frame, s.zoomamt, st.tmpbmp, st.scratch);
    }

    // Sharpening (amount 2.0); the frame takes the result when SharpenBitmap succeeded.
    if (s.sharpen) {
        if (SharpenBitmap(frame, st.tmpbmp, 2.0f)) {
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

    // Grayscale.
    if (s.grayscale) {
        GrayscaleBitmap(frame);
    }

    // The 32-bit copy, on every frame.
    CopyBitmap24To32(frame, st.workbmp32);

    // Colour adjustments, each in place on workbmp32 and on the result of the one before.
    if (req.dobrightcont || req.dorgb || req.dohsl) {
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
        }
        if (req.dobrightcont && req.dorgb) {
            // Both table steps in one pass: with a neutral colbalsaturation the channel step is a
            // pure table lookup, so table-after-table equals the composed tables, byte for byte.
            TLut8 red, green, blue;
            for (int i = 0; i < 256; ++i) {
                const uint8_t l = st.levels[i];
                red[i] = st.red[l];
                green[i] = st.green[l];
                blue[i] = st.blue[l];
            }
            ApplyChannelLuts(st.workbmp32, st.workbmp32, red, green, blue, st.colourBalance);
        } else if (req.dobrightcont) {
            ApplyLut(st.workbmp32, st.workbmp32, st.levels, false);
        } else if (req.dorgb) {
            ApplyChannelLuts(st.workbmp32, st.workbmp32, st.red, st.green, st.blue,
                             st.colourBalance);
        }
        if (req.dohsl) {
            st.colourBalance = ColourBalance{};
            AdjustHsl(st.workbmp32, st.workbmp32, c.huesetting, c.satsetting, c.lumsetting);
        }
    }

    // Write back, mirrored or not.
    if (s.mirror) {
        MirrorStretch32To24(st.workbmp32, frame, st.scratch);
    } else {
        CopyBitmap32To24(st.workbmp32, frame);
    }
}

} // namespace pixmora
