#pragma once
// Footage for the synthetic camera to replay: a file of raw frames back to back (code and size
// given, e.g. "YUY2:640x480") or a motion-JPEG file (complete JPEG images back to back, as
// FFmpeg's "-f mjpeg" writes them). Everything here parses outside input: it fails with a clear
// error and never reads outside the given bytes.

#include "capture/capture_backend.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pixmora {

// A parsed PIXMORA_SYNTHETIC_FORMAT value: "YUY2:640x480", "I420:1280x720", "RGB:320x240",
// "MJPG" or "MJPG:640x480". Width and height are 0 when not given.
struct ReplayFormat {
    uint32_t fourCC = 0;
    int width = 0;
    int height = 0;
};
bool parseReplayFormat(const std::string& text, ReplayFormat& format, std::string& error);

// Offsets and lengths of the JPEG images in a motion-JPEG stream.
bool splitMjpeg(const uint8_t* data, size_t size, std::vector<std::pair<size_t, size_t>>& frames,
                std::string& error);

// Frames held in memory, looped by the synthetic camera.
struct ReplayClip {
    CaptureCapability format; // what the camera offers: the clip's code, size and frame size
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, size_t>> frames; // offset, length within bytes
};

// Builds a clip from a file's bytes; raw frames need the code and size, a motion-JPEG file
// takes its size from the first image when none is given. A trailing partial raw frame is
// dropped.
bool makeReplayClip(std::vector<uint8_t> bytes, const ReplayFormat& format, ReplayClip& clip,
                    std::string& error);
// Reads the file (at most 2 GiB) and builds the clip.
bool loadReplayClip(const std::string& path, const ReplayFormat& format, ReplayClip& clip,
                    std::string& error);

} // namespace pixmora
