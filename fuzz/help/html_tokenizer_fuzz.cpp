// A help document's bytes split into text pieces and tags, with whitespace folding and character
// references; no document is built, so this runs without a GUI.
#include "help/html_tokenizer.h"
#include "help/text_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text =
        pixmora::DecodeHelpFileBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    const QString html = QString::fromUtf8(text.data(), qsizetype(text.size()));
    pixmora::HtmlTokenizer tokens(html);
    qsizetype consumed = 0;
    for (pixmora::HtmlToken token = tokens.Next(); token.kind != pixmora::HtmlToken::Kind::End;
         token = tokens.Next()) {
        if (token.kind == pixmora::HtmlToken::Kind::Text) {
            consumed += token.text.size();
            (void)pixmora::DecodeEntities(pixmora::CollapseWhitespace(token.text, false));
            (void)pixmora::CollapseWhitespace(token.text, true);
        } else {
            for (const auto& attribute : token.tag.attributes) {
                if (attribute.name.isEmpty() || attribute.name.contains(u'=')) {
                    std::abort(); // a name runs up to its "=" and is never empty
                }
            }
        }
    }
    if (consumed > html.size()) {
        std::abort(); // text handed out twice
    }
    return 0;
}
