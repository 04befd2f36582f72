#pragma once
// Four-character codes of capture formats: 32-bit values whose bytes, lowest first, are the four
// characters; 0 stands for uncompressed 24-bit RGB.

#include <cstdint>
#include <string>

namespace pixmora {

constexpr uint32_t makeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr uint32_t kFourCCRgb = 0;
constexpr uint32_t kFourCCYUY2 = makeFourCC('Y', 'U', 'Y', '2');
constexpr uint32_t kFourCCYUNV = makeFourCC('Y', 'U', 'N', 'V');
constexpr uint32_t kFourCCYUYV = makeFourCC('Y', 'U', 'Y', 'V');
constexpr uint32_t kFourCCI420 = makeFourCC('I', '4', '2', '0');
constexpr uint32_t kFourCCIYUV = makeFourCC('I', 'Y', 'U', 'V');
constexpr uint32_t kFourCCYV12 = makeFourCC('Y', 'V', '1', '2');
constexpr uint32_t kFourCCMJPG = makeFourCC('M', 'J', 'P', 'G');

// The code's four characters, lowest byte first, "RGB " for 0; a byte outside printable ASCII
// shows as '?'. The format list shows this; the "Unknown compression" notice writes "RGB" for 0.
std::string fourCCText(uint32_t fourCC);

} // namespace pixmora
