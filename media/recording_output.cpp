/*
 * Looks up a recorded picture's size, quality and timer interval by list index, treating any index
 * outside the tables as index 0, and scales a frame to that size for recording.
 */
#include "media/recording_output.h"

namespace pixmora {

namespace {

constexpr OutputFrameFormat kFormats[kLastOutputIndex + 1] = {
    {0, 0, 80},       {896, 504, 85},   {960, 540, 80},   {1280, 720, 75},
    {1920, 1080, 70}, {2560, 1440, 65}, {3840, 2160, 60}, {5120, 2880, 65},
};

constexpr int kIntervalsMs[kLastOutputIndex + 1] = {0, 1000, 200, 100, 66, 40, 33, 16};

bool InRange(int index) {
    return index >= 0 && index <= kLastOutputIndex;
}

} // namespace

OutputFrameFormat OutputFrameFormatFor(int outputframesize) {
    return kFormats[InRange(outputframesize) ? outputframesize : 0];
}

int RecordingIntervalMs(int outputframerate) {
    return kIntervalsMs[InRange(outputframerate) ? outputframerate : 0];
}

void ScaleFrameForRecording(const Bitmap24& frame, const OutputFrameFormat& format, Bitmap24& out,
                            StretchScratch& scratch) {
    // A size of zero is the "Same as input" entry of index 0: the frame is copied at its own size
    // instead of being stretched.
    if (format.width <= 0 || format.height <= 0) {
        out.assign(frame);
        return;
    }
    StretchBitmap24(frame, out, format.width, format.height, scratch);
}

} // namespace pixmora
