/*
 * Turns capture-layer result codes into log text, gives the byte size of uncompressed frames by
 * their format code, tells which codes the frame source can show, and names formats for messages.
 * It also sorts camera controls so that automatic modes are written before the values they govern,
 * and turns a control refusal into words for the user. The functions share no state and work only
 * on their arguments.
 */
#include "capture/capture_backend.h"

#include "capture/convert/pixel_convert.h"
#include "mylib/system_error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace pixmora {

// Known codes get a name. A code with 0x8007 in its high half gets the text of the errno in its
// low half, so hresultFromErrno(16) gives "0x80070010 (" + ErrnoText(16) + ")". Other codes are
// given as hex alone. errnoText lives outside the switch so that `name` still points at live text
// when the result is built.
std::string hresultText(HResult hr) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(hr));
    const char* name = nullptr;
    std::string errnoText;
    switch (hr) {
    case kS_OK:
        name = "S_OK";
        break;
    case kS_FALSE:
        name = "S_FALSE";
        break;
    case kE_POINTER:
        name = "E_POINTER";
        break;
    case kE_FAIL:
        name = "E_FAIL";
        break;
    case kE_BUILD:
        name = "error while building the stream";
        break;
    default:
        if ((static_cast<uint32_t>(hr) & 0xFFFF0000u) == 0x80070000u) {
            errnoText = ErrnoText(static_cast<int>(static_cast<uint32_t>(hr) & 0xFFFFu));
            name = errnoText.c_str();
        }
        break;
    }
    return name ? std::string(hex) + " (" + name + ")" : std::string(hex);
}

// Packed YUV at 640*480 gives 614400 bytes. The planar codes add two chroma planes with each half
// rounded up: at 5*3 that is 15 + 2*3*2 = 27.
size_t naturalFrameSize(uint32_t fourCC, int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const auto w = static_cast<size_t>(width);
    const auto h = static_cast<size_t>(height);
    if (fourCC == kFourCCRgb) {
        return w * h * 3;
    }
    if (fourCC == kFourCCYUY2 || fourCC == kFourCCYUNV || fourCC == kFourCCYUYV) {
        return w * h * 2;
    }
    if (fourCC == kFourCCI420 || fourCC == kFourCCIYUV || fourCC == kFourCCYV12 ||
        fourCC == makeFourCC('N', 'V', '1', '2')) {
        return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    }
    return 0;
}

bool canShowFourCC(uint32_t fourCC) {
    switch (fourCC) {
    case kFourCCRgb:
    case kFourCCYUY2:
    case kFourCCYUNV:
    case kFourCCYUYV:
    case kFourCCI420:
    case kFourCCIYUV:
    case kFourCCYV12:
    case kFourCCMJPG:
        return true;
    default:
        return false;
    }
}

} // namespace pixmora

namespace pixmora {

std::string formatText(int32_t width, int32_t height, uint32_t fourCC) {
    return std::to_string(width) + "*" + std::to_string(height) + " (" + fourCCText(fourCC) + ")";
}

} // namespace pixmora

namespace pixmora {

// Splits the key at each '_' and tests each word. The loop runs while start <= size, so the last
// word is tested too. Empty words from "__" or a trailing '_' match nothing.
// "white_balance_automatic" yields "automatic" and is a mode; "exposure_time_absolute" is not.
bool isAutomaticMode(const std::string& key, ControlType type) {
    if (type != ControlType::Boolean && type != ControlType::Menu) {
        return false;
    }
    // Whole words only: "auto" inside another word names no mode.
    size_t start = 0;
    while (start <= key.size()) {
        const size_t end = std::min(key.find('_', start), key.size());
        const std::string_view word(key.data() + start, end - start);
        if (word.substr(0, 4) == "auto" || word == "agc") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool isAutomaticMode(const ControlInfo& control) {
    return isAutomaticMode(control.key, control.type);
}

// Two passes keep each group in its given order, as OrderForApplying does for profile writes.
std::vector<uint32_t> controlWriteOrder(const std::vector<ControlInfo>& controls) {
    std::vector<uint32_t> order;
    for (const ControlInfo& c : controls) {
        if (isAutomaticMode(c)) {
            order.push_back(c.id);
        }
    }
    for (const ControlInfo& c : controls) {
        if (!isAutomaticMode(c)) {
            order.push_back(c.id);
        }
    }
    return order;
}

std::string controlRefusalText(ControlRefusal why, const std::string& governor) {
    switch (why) {
    case ControlRefusal::OutOfRange:
        return "The camera refused this value: it is outside the range it accepts.";
    case ControlRefusal::NotAccepted:
        return "The camera refused this value: it is not one it accepts.";
    case ControlRefusal::ReadOnly:
        return "This setting cannot be changed: the camera only reports it.";
    // With no governor the sentence ends in "."; with "Auto Exposure" it ends in " (Auto
    // Exposure).".
    case ControlRefusal::Governed:
        return "This setting cannot be changed now: another setting governs it" +
               (governor.empty() ? std::string(".") : " (" + governor + ").");
    case ControlRefusal::NotNow:
        return "This setting cannot be changed now.";
    case ControlRefusal::Busy:
        return "The camera is busy.";
    case ControlRefusal::Disconnected:
        return "The camera was disconnected.";
    case ControlRefusal::NoAnswer:
        return "The camera did not answer; the setting keeps its value.";
    case ControlRefusal::NoSuchControl:
        return "The camera has no such setting.";
    }
    // Reached only for a value that none of the named cases cover.
    return "The camera refused this value.";
}

} // namespace pixmora
