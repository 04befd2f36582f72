#pragma once
// A recorded picture's size, JPEG quality and rate: the tables of the options dialog's lists,
// and the scaling of a frame for recording. Used by the recorder and by the pictures kept before
// a motion start. Plain C++; any thread.

#include "imaging/frame_ops.h"
#include "mylib/bitmap24.h"

namespace pixmora {

// Highest index of the frame-size and frame-rate lists ("5120 x 2880 (5k, 16:9)", "60 fps").
constexpr int kLastOutputIndex = 7;

// A recorded picture's size and JPEG quality for outputframesize. Index 0 ("Same as input") gives
// width = height = 0 (the frame's own size) and quality 80. An index outside 0..7 (only from a
// hand-edited settings file) is treated as 0.
struct OutputFrameFormat {
    int width = 0;
    int height = 0;
    int quality = 80;
};
OutputFrameFormat OutputFrameFormatFor(int outputframesize);

// frameratetimer's interval in milliseconds for outputframerate: 1000, 200, 100, 66, 40, 33, 16 for
// indices 1..7; 0 for index 0 (no timer: every processed frame is recorded) and, as for index 0,
// for an index outside 0..7.
int RecordingIntervalMs(int outputframerate);

// Scales a copy of frame for recording into out (nearest neighbour, stretched over the whole
// area: the aspect ratio is not kept), or copies it unchanged for "Same as input". out keeps its
// allocation when it is large enough.
void ScaleFrameForRecording(const Bitmap24& frame, const OutputFrameFormat& format, Bitmap24& out,
                            StretchScratch& scratch);

} // namespace pixmora
