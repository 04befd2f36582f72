#pragma once
// Test and benchmark fixtures: packed B,G,R pixels (no row padding) encoded as one JPEG with
// TurboJPEG. Returns an empty vector when encoding fails.

#include <turbojpeg.h>

#include <cstdint>
#include <vector>

namespace pixmora::test_support {

inline std::vector<uint8_t> EncodeBgrJpeg(const std::vector<uint8_t>& bgr, int width, int height,
                                          int subsampling, int quality) {
    tjhandle handle = tjInitCompress();
    if (!handle) {
        return {};
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    if (tjCompress2(handle, bgr.data(), width, 0, height, TJPF_BGR, &jpeg, &size, subsampling,
                    quality, 0) == 0) {
        out.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

} // namespace pixmora::test_support
