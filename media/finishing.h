#pragma once
// Finishing a recording, the parts without Qt: output names in the videos folder, the frame rate
// and the argument list given to FFmpeg, the move of the motion-JPEG file, and the start-up
// recovery of a recording that no finishing step released. Plain C++, any thread (the program
// calls them on the user-interface thread).

#include "media/recording.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pixmora {

// The bit rate the options dialog shows when none is stored; also used for conversion when the
// stored "OutputBitrate" is not a usable rate (-1 until the options were first confirmed).
constexpr int kDefaultOutputBitrate = 2400;

// The rate given to FFmpeg for its output, in frames per second: for outputframerate 1..7 the
// list's rate (1, 5, 10, 15, 25, 30, 60) when the camera delivers at least that many, otherwise
// (and for 0 or an index outside 1..7) currentFps rounded to the nearest whole number, halves to
// even. At least 1.
int FfmpegOutputFrameRate(int outputframerate, double currentFps);

// "output" + ("_motion" when motion) + (".mp4" or ".mjpeg") in videosFolder, made unique with a
// 7-digit counter before the extension: "<videos>/output_motion_0000000.mp4".
std::string OutputVideoFileName(const std::string& videosFolder, bool motion, bool mp4);

struct FfmpegJob {
    std::string input;    // the temporary motion-JPEG file
    std::string output;   // the MP4 file to make
    int bitrateKbps = 0;  // outputbitrate; <= 0 is replaced by kDefaultOutputBitrate
    int outputRate = 0;   // FfmpegOutputFrameRate()
    double inputRate = 0; // RecordingSummary::inputFrameRate(); <= 0: outputRate
};

// FFmpeg's arguments (no shell is involved): the input read as motion-JPEG at the rate its frames
// were recorded (over the time they span), H.264 at the bit rate, the output rate, the output
// file replaced if present, and machine-readable progress on standard output. Paths are passed
// with the "file:" prefix, so a name that starts with "-" or holds ":" is never read as an option
// or a protocol.
std::vector<std::string> FfmpegArguments(const FfmpegJob& job);

// The input rate as FFmpeg reads it ("30", "29.97", "4.99917").
std::string FormatFrameRate(double rate);

struct MoveResult {
    std::string fileName; // where the recording went (empty when it stayed)
    std::string error;    // empty on success
    bool ok() const { return error.empty(); }
};

// Moves the temporary file into the videos folder as "output[_motion]_NNNNNNN.mjpeg" (the folder
// is created when missing; an existing file is never replaced). On failure the file stays where it
// was and the reason is returned (and logged).
MoveResult MoveRecordingToVideos(const std::string& tmpmjpeg, const std::string& videosFolder,
                                 bool motion);

// A recording saved under a name the user gave ("clip.mp4"): its motion-JPEG name, the same name
// with ".mjpeg" in place of ".mp4" ("clip.mjpeg"); any other name stays as it is.
std::string MotionJpegFileFor(const std::string& fileName);

// fileName when nothing of that name exists (a dangling link counts), else the first free name
// numbered beside it ("clip_0000000.mp4").
std::string FreeFileName(const std::string& fileName);

// Moves the temporary file to fileName, or, when that name is taken, to the first free numbered
// name beside it (FreeFileName); an existing file is never replaced. The folder is created when
// missing. On failure the file stays where it was and the reason is returned (and logged).
MoveResult MoveRecordingToFile(const std::string& tmpmjpeg, const std::string& fileName);

// Start-up: a non-empty temporary file means the program ended before a finishing step released
// it (it was killed while recording or converting). The file is cut after its last whole JPEG
// image and moved into the videos folder under the usual name; an empty or unreadable one is
// removed. Returns where it went; fileName empty when there was nothing to recover.
MoveResult RecoverUnreleasedRecording(const std::string& tmpmjpeg, const std::string& videosFolder);

// Length of the whole JPEG images at the start of a motion-JPEG file (MjpegScanner over the file);
// -1 when it cannot be read.
int64_t WholeImagesLength(const std::string& fileName);

} // namespace pixmora
