// The ini parser on arbitrary bytes: parsing never fails, and a write changes exactly its own key
// (what could be read before still reads the same afterwards).
#include "mylib/ini_file.h"

#include <cstdlib>
#include <string_view>

using namespace pixmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IniDocument doc(text);
    const auto left = doc.value("Settings", "Left");
    const auto other = doc.value("Other", "Key");

    doc.setValue("Settings", "Top", "7\n[Settings]\nLeft=1");
    const IniDocument back(doc.toString());
    if (back.value("Settings", "Top") != "7 [Settings] Left=1" ||
        back.value("Settings", "Left") != left || back.value("Other", "Key") != other) {
        std::abort();
    }
    IniDocument removed(doc.toString());
    removed.removeKey("Settings", "Top");
    while (removed.removeSection("Other")) {
    }
    if (removed.value("Other", "Key") || IniDocument(removed.toString()).value("Other", "Key")) {
        std::abort();
    }
    return 0;
}
