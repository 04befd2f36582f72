// The ini parser on arbitrary bytes: parsing never fails, a write changes exactly its own key
// (what could be read before still reads the same afterwards), a quoted value reads back as it
// was written, and a file whose lines all end in CR LF keeps that line end.
#include "mylib/ini_file.h"

#include <cstdlib>
#include <string_view>

using namespace pixmora;

namespace {

// Every line break is CR LF (and there is at least one).
bool allCrlf(std::string_view text) {
    size_t breaks = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            if (i == 0 || text[i - 1] != '\r') {
                return false;
            }
            ++breaks;
        }
    }
    return breaks > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IniDocument doc(text);
    (void)doc.firstDamagedLine();
    const auto left = doc.value("Settings", "Left");
    const auto other = doc.value("Other", "Key");

    doc.setValue("Settings", "Top", "7\n[Settings]\nLeft=1");
    doc.setValue("Settings", "Quoted", "\"a b\"");
    doc.setValue("New Section", "Key", "1");
    const std::string written = doc.toString();
    const IniDocument back(written);
    if (back.value("Settings", "Top") != "7 [Settings] Left=1" ||
        back.value("Settings", "Quoted") != "\"a b\"" || back.value("Settings", "Left") != left ||
        back.value("Other", "Key") != other) {
        std::abort();
    }
    if (allCrlf(text) && !allCrlf(written)) {
        std::abort();
    }
    IniDocument removed(written);
    removed.removeKey("Settings", "Top");
    while (removed.removeSection("Other")) {
    }
    if (removed.value("Other", "Key") || IniDocument(removed.toString()).value("Other", "Key")) {
        std::abort();
    }
    return 0;
}
