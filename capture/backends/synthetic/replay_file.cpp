/*
 * Turns outside input into a replay clip: parses a format string such as "YUY2:640x480", reads a
 * file in 64 KiB chunks up to 2 GiB, and cuts its bytes into frames. Raw formats are cut into
 * equal slices of the natural frame size; motion-JPEG bytes are walked marker by marker, so each
 * image's end is found without decoding it. loadReplayClip reads the file and hands it to
 * makeReplayClip, which takes ownership of the bytes and uses splitMjpeg for motion-JPEG. Every
 * function reports failure by returning false with a message in error.
 */
#include "capture/backends/synthetic/replay_file.h"

#include "capture/backends/synthetic/test_pattern.h"
#include "capture/convert/pixel_convert.h"
#include "mylib/system_error.h"

#include <turbojpeg.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pixmora {

namespace {

bool parsePositive(const std::string& text, int& value) {
    // More than five characters is rejected before accumulating, which keeps v far from int
    // overflow; the 16384 cap then narrows the range.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        // Digits only, so signs, spaces and "0x" fail: "640" builds 6, 64, 640.
        v = v * 10 + (c - '0');
    }
    // Zero, written as "0" or "00000", is rejected.
    if (v <= 0 || v > 16384) {
        return false;
    }
    value = v;
    return true;
}

std::string at(size_t offset) {
    return " at byte " + std::to_string(offset);
}

// Offset just past the JPEG image that starts at `start`, or 0 with `error`.
size_t endOfJpeg(const uint8_t* data, size_t size, size_t start, std::string& error) {
    // Callers pass start < size, so size - start cannot wrap; fewer than two bytes cannot hold the
    // FF D8 start marker.
    if (size - start < 2 || data[start] != 0xFF || data[start + 1] != 0xD8) {
        error = "splitMjpeg(): no JPEG start marker" + at(start);
        return 0;
    }
    size_t pos = start + 2;
    for (;;) {
        // A marker: 0xFF (fill bytes allowed), then its code.
        if (pos >= size || data[pos] != 0xFF) {
            error =
                "splitMjpeg(): " + std::string(pos >= size ? "truncated JPEG" : "corrupt data") +
                at(pos);
            return 0;
        }
        // Skips the FF and any fill FFs before the code, so FF FF FF C0 reads the code C0.
        while (pos < size && data[pos] == 0xFF) {
            ++pos;
        }
        if (pos >= size) {
            error = "splitMjpeg(): truncated JPEG" + at(pos);
            return 0;
        }
        const uint8_t code = data[pos++];
        // D9 ends the image; the returned offset is just past it, where the next image must start.
        if (code == 0xD9) {
            return pos;
        }
        // These codes carry no length field, so the next byte must begin another marker.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            continue; // markers without a length
        }
        // 00 is not a marker outside scan data, and D8 would be a second image start inside this
        // one.
        if (code == 0x00 || code == 0xD8) {
            error = "splitMjpeg(): unexpected marker" + at(pos - 1);
            return 0;
        }
        if (size - pos < 2) {
            error = "splitMjpeg(): truncated segment" + at(pos);
            return 0;
        }
        // A big-endian length that counts its own two bytes, so pos += length lands just past the
        // segment: a length of 0x0011 covers the 2 length bytes and 15 payload bytes.
        const size_t length = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
        if (length < 2 || length > size - pos) {
            error = "splitMjpeg(): bad segment length" + at(pos);
            return 0;
        }
        pos += length;
        // Only the scan (code DA) is followed by entropy-coded data; every other segment ends at
        // its length.
        if (code != 0xDA) {
            continue;
        }
        // Entropy-coded data follows the scan header: it ends at the first 0xFF that is followed
        // by neither a stuffed 0 nor a restart marker.
        for (;;) {
            const void* hit = std::memchr(data + pos, 0xFF, size - pos);
            if (!hit) {
                error = "splitMjpeg(): truncated scan" + at(size);
                return 0;
            }
            pos = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
            if (pos + 1 >= size) {
                error = "splitMjpeg(): truncated scan" + at(pos);
                return 0;
            }
            const uint8_t next = data[pos + 1];
            // FF 00 is a stuffed data byte and FF D0..D7 a restart marker, both skipped by 2; FF
            // FF is a fill byte, skipped by 1 so that the second FF is examined again as a
            // possible marker start.
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                pos += (next == 0xFF) ? 1 : 2;
                continue;
            }
            break; // pos is at the next marker
        }
    }
}

} // namespace

bool parseReplayFormat(const std::string& text, ReplayFormat& format, std::string& error) {
    // Reset first, so width and height stay 0 when no size is given.
    format = ReplayFormat{};
    const size_t colon = text.find(':');
    // With no colon, npos makes code the whole text.
    const std::string code = text.substr(0, colon);
    if (code == "RGB") {
        // Only the literal "RGB" is taken as three letters; any other four characters become a
        // FourCC here, and makeReplayClip later rejects those with no known frame layout.
        format.fourCC = kFourCCRgb;
    } else if (code.size() == 4) {
        format.fourCC = makeFourCC(code[0], code[1], code[2], code[3]);
    } else {
        error = "parseReplayFormat(): \"" + text + "\": expected a FourCC such as YUY2, or RGB";
        return false;
    }
    if (colon == std::string::npos) {
        // Only MJPG may omit the size, since its images carry their own.
        if (format.fourCC != kFourCCMJPG) {
            error = "parseReplayFormat(): \"" + text + "\": raw frames need a size, e.g. " + code +
                    ":640x480";
            return false;
        }
        return true;
    }
    const std::string dims = text.substr(colon + 1);
    // Splits at the first x: "640x480" gives "640" and "480", while "640x" or "x480" fails
    // parsePositive on the empty half.
    const size_t x = dims.find('x');
    if (x == std::string::npos || !parsePositive(dims.substr(0, x), format.width) ||
        !parsePositive(dims.substr(x + 1), format.height)) {
        error = "parseReplayFormat(): \"" + text + "\": size must be WIDTHxHEIGHT, 1 to 16384";
        return false;
    }
    return true;
}

bool splitMjpeg(const uint8_t* data, size_t size, std::vector<std::pair<size_t, size_t>>& frames,
                std::string& error) {
    frames.clear();
    size_t pos = 0;
    // Images must follow one another with no gap: each search starts exactly where the last image
    // ended, so stray bytes between or after images fail the whole stream.
    while (pos < size) {
        const size_t end = endOfJpeg(data, size, pos, error);
        if (end == 0) {
            frames.clear();
            return false;
        }
        frames.emplace_back(pos, end - pos);
        pos = end;
    }
    // Reached only for empty input, since each pass of the loop either adds an image or fails.
    if (frames.empty()) {
        error = "splitMjpeg(): no JPEG images";
        return false;
    }
    return true;
}

bool makeReplayClip(std::vector<uint8_t> bytes, const ReplayFormat& format, ReplayClip& clip,
                    std::string& error) {
    clip = ReplayClip{};
    clip.format.fourCC = format.fourCC;
    clip.format.width = format.width;
    clip.format.height = format.height;
    if (format.fourCC == kFourCCMJPG) {
        if (!splitMjpeg(bytes.data(), bytes.size(), clip.frames, error)) {
            return false;
        }
        // Width 0 means no size was given; the first image's header supplies it, and later images
        // are not checked against it.
        if (format.width == 0) {
            // The handle is freed by tjDestroy on every return path.
            std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
            int w = 0, h = 0, subsamp = 0, colorspace = 0;
            if (!tj || tjDecompressHeader3(tj.get(), bytes.data() + clip.frames[0].first,
                                           static_cast<unsigned long>(clip.frames[0].second), &w,
                                           &h, &subsamp, &colorspace) != 0) {
                error = std::string("tjDecompressHeader3(): ") + tjGetErrorStr2(tj.get()) +
                        " in the first image";
                return false;
            }
            clip.format.width = w;
            clip.format.height = h;
        }
        // Two bytes per pixel of the clip's size: 640x480 gives 614400.
        clip.format.sampleSize = static_cast<uint32_t>(static_cast<size_t>(clip.format.width) *
                                                       static_cast<size_t>(clip.format.height) * 2);
    } else {
        const size_t frameSize = naturalFrameSize(format.fourCC, format.width, format.height);
        if (frameSize == 0) {
            error = "makeReplayClip(): unknown frame layout for " + fourCCText(format.fourCC);
            return false;
        }
        // Integer division drops a trailing partial frame: 1000000 bytes with 614400-byte frames
        // gives one frame.
        const size_t count = bytes.size() / frameSize;
        if (count == 0) {
            error = "makeReplayClip(): the file holds less than one frame of " +
                    std::to_string(frameSize) + " bytes";
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            clip.frames.emplace_back(i * frameSize, frameSize);
        }
        clip.format.sampleSize = static_cast<uint32_t>(frameSize);
    }
    // Frames hold offsets, not pointers, so moving the vector into the clip leaves them valid.
    clip.bytes = std::move(bytes);
    return true;
}

bool loadReplayClip(const std::string& path, const ReplayFormat& format, ReplayClip& clip,
                    std::string& error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = SystemErrorText("fopen(" + path + ")", errno);
        return false;
    }
    // 2 << 30 bytes is 2 GiB.
    constexpr long long kMaxBytes = 2LL << 30;
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Checked after each 64 KiB append, so an oversized file is rejected once it passes the
        // cap rather than read in full.
        if (static_cast<long long>(bytes.size()) > kMaxBytes) {
            error = "loadReplayClip(" + path + "): file larger than 2 GiB";
            return false;
        }
        // A short read means end of file or an error; ferror tells the two apart, and at end of
        // file the loop stops with every byte read.
        if (n < sizeof chunk) {
            if (std::ferror(file.get())) {
                error = SystemErrorText("fread(" + path + ")", errno);
                return false;
            }
            break;
        }
    }
    if (!makeReplayClip(std::move(bytes), format, clip, error)) {
        // Prefixes the path so the message names the file.
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace pixmora
