/*
 * Tests the help-file text decoding and the character-reference tables. DecodeHelpFileBytes keeps
 * valid UTF-8, drops a leading byte order mark and otherwise reads the bytes as Windows-1252.
 * LookupEntity, EntityStartsWith and NumericReferenceChar turn named and numeric references into
 * single characters.
 */
#include "help/text_codec.h"

#include <gtest/gtest.h>

namespace pixmora {
namespace {

TEST(DecodeHelpFileBytes, Utf8WhenValidElseWindows1252) {
    EXPECT_EQ(DecodeHelpFileBytes("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(DecodeHelpFileBytes("\xEF\xBB\xBFhi"), "hi");
    // Input that fails UTF-8 validation is converted byte by byte, so both high bytes come out in
    // their UTF-8 encodings.
    EXPECT_EQ(DecodeHelpFileBytes("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    // Overlong forms and surrogates are not UTF-8.
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
    // A sequence cut short before its last continuation byte is rejected, while a complete
    // four-byte sequence passes.
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
}

TEST(Entities, NamesLookAlikesAndNumbers) {
    struct Case {
        const char* name;
        char32_t expected;
    };
    // Unknown names and names in the wrong case give 0. Some names map to a look-alike character
    // rather than their own, as the alpha, beta and Prime rows pin.
    const Case cases[] = {
        {"amp", U'&'},         {"eacute", U'\u00E9'}, {"Oslash", U'\u00D8'},
        {"oslash", U'\u00F8'}, {"nbsp", U' '},        {"alpha", U'a'},
        {"beta", U'\u00DF'},   {"asymp", U'\u02DC'},  {"euro", U'\u20AC'},
        {"bull", U'\u2022'},   {"hearts", U'?'},      {"apos", U'\''},
        {"rArr", 0},           {"weierp", 0},         {"AMP", 0},
        {"Prime", U'"'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupEntity(c.name), c.expected) << c.name;
    }
    EXPECT_TRUE(EntityStartsWith('a'));
    EXPECT_FALSE(EntityStartsWith('j'));
    EXPECT_EQ(NumericReferenceChar(65), U'A');
    EXPECT_EQ(NumericReferenceChar(8364), U'\u20AC');
    EXPECT_EQ(NumericReferenceChar(150), U'\u2013'); // Windows-1252 en dash
    // Zero, a surrogate code point and a value past the Unicode range all give the replacement
    // character.
    EXPECT_EQ(NumericReferenceChar(0), U'\uFFFD');
    EXPECT_EQ(NumericReferenceChar(0xD800), U'\uFFFD');
    EXPECT_EQ(NumericReferenceChar(99999999), U'\uFFFD');
}

} // namespace
} // namespace pixmora
