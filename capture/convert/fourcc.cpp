/*
 * Renders a 32-bit format code as four display characters, lowest byte first.
 */
#include "capture/convert/fourcc.h"

namespace pixmora {

std::string fourCCText(uint32_t fourCC) {
    if (fourCC == kFourCCRgb) {
        return "RGB ";
    }
    std::string text(4, '?');
    for (size_t i = 0; i < 4; ++i) {
        // Byte i sits in bits 8i to 8i+7.
        const auto c = static_cast<char>((fourCC >> (8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F) {
            text[i] = c;
        }
    }
    return text;
}

} // namespace pixmora
