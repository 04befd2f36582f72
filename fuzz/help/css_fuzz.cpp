// Style-sheet text and colour values from a help document: parse, look up and apply.
#include "help/css_processing.h"
#include "help/text_codec.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes the bytes the way a style-sheet file is decoded, so the parser gets the text it would
// get in use.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text =
        pixmora::DecodeHelpFileBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    pixmora::TCSS css;
    css.LoadCSSFromString(text);
    pixmora::TextAttributes attributes;
    // Fixed tags cover the tag lookup, and CLASS as a kind covers the class lookup.
    for (const char* tag : {"H1", "P", "SPAN", "IMG"}) {
        css.DoCSS(&attributes, "NOTE", "TOP", tag);
        (void)css.GetValueFromCSS(tag, "WIDTH", "");
        (void)css.GetValueFromCSS(tag, "WIDTH", "CLASS");
    }
    // Every selector found is then tried as tag, class and id, so the lookups reach real blocks.
    for (const auto& element : css.elements()) {
        css.DoCSS(&attributes, element.text, element.text, element.text);
    }
    (void)css.DebugListing();
    (void)pixmora::ParseHTMLColor(text);
    return 0;
}
