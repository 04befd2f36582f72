#include "mylib/system_error.h"

#include <cstring>

namespace pixmora {

namespace {

// strerror_r comes in two forms: GNU's returns the text (perhaps not in the buffer), the XSI one
// fills the buffer and returns 0. Overloads take whichever the C library declares.
[[maybe_unused]] const char* TextOf(const char* result, const char* /*buffer*/) {
    return result;
}
[[maybe_unused]] const char* TextOf(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}

} // namespace

std::string ErrnoText(int error) {
    char buffer[256] = {};
    return TextOf(strerror_r(error, buffer, sizeof buffer), buffer);
}

std::string SystemErrorText(std::string_view call, int error) {
    std::string text(call);
    text += ": ";
    text += ErrnoText(error);
    return text;
}

} // namespace pixmora
