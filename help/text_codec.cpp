/*
 * Turns help-file bytes into UTF-8 and resolves the characters that HTML references name.
 * DecodeHelpFileBytes first checks the whole input with IsValidUtf8. Only when that fails does it
 * map every byte through Windows1252ToUnicode and re-encode it with AppendUtf8. LookupEntity and
 * EntityStartsWith both read the entity table: the first by binary search, which needs the table
 * sorted by name, and the second through a first-letter set built once. NumericReferenceChar
 * reuses the Windows-1252 mapping for codes 128 to 159.
 */
#include "help/text_codec.h"

#include "help/html_entity_table.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pixmora {

namespace {

// Windows-1252 bytes 0x80..0x9F; the unassigned ones keep their C1 code.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // follow is the number of continuation bytes the lead byte announces, cp collects the code
        // point's bits, and minimum is the smallest code point that needs this length, so overlong
        // forms can be refused.
        int follow = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if ((c & 0xE0) == 0xC0) {
            follow = 1;
            cp = c & 0x1F;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            cp = c & 0x0F;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            cp = c & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        // Fewer than follow bytes remain after the lead byte; e.g. a three-byte lead (follow 2)
        // with n - i = 2 fails.
        if (n - i <= static_cast<size_t>(follow)) {
            return false;
        }
        for (int k = 1; k <= follow; ++k) {
            const auto f = static_cast<unsigned char>(bytes[i + k]);
            if ((f & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (f & 0x3F);
        }
        // Refuses overlong forms (C0 80 gives cp 0, below 0x80), values past U+10FFFF that four
        // bytes can still carry, and the UTF-16 surrogate range.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += follow + 1;
    }
    return true;
}

char32_t Windows1252ToUnicode(unsigned char byte) {
    // Only 0x80..0x9F differ from Latin-1; every other byte is its own code point.
    if (byte >= 0x80 && byte < 0xA0) {
        return kCp1252High[byte - 0x80];
    }
    return byte;
}

void AppendUtf8(std::string& out, char32_t ch) {
    // The byte count follows from thresholds; e.g. U+00E9 is below 0x800 and gives C3 A9 (0xC0 |
    // 3, 0x80 | 0x29).
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::string DecodeHelpFileBytes(std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        // Checked only after validation, so a byte-order mark is dropped only from input read as
        // UTF-8.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            bytes.remove_prefix(3);
        }
        return std::string(bytes);
    }
    std::string out;
    // Reserves a quarter extra; text with many bytes above 0x7F still grows past it, since each of
    // them becomes two or three bytes.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        AppendUtf8(out, Windows1252ToUnicode(static_cast<unsigned char>(c)));
    }
    return out;
}

char32_t LookupEntity(std::string_view name) {
    const auto* begin = std::begin(detail::kEntities);
    const auto* end = std::end(detail::kEntities);
    // Compares names byte-wise and exactly, so a case variant or a prefix of a longer name is not
    // a hit.
    const auto* it =
        std::lower_bound(begin, end, name, [](const detail::EntityEntry& e, std::string_view key) {
            return std::string_view(e.name) < key;
        });
    if (it != end && std::string_view(it->name) == name) {
        return it->character;
    }
    return 0;
}

bool EntityStartsWith(char letter) {
    // Initialised on the first call from the first character of each entity name, one flag per
    // byte value.
    static const auto kFirstLetters = [] {
        std::array<bool, 256> table{};
        for (const auto& e : detail::kEntities) {
            table[static_cast<unsigned char>(e.name[0])] = true;
        }
        return table;
    }();
    return kFirstLetters[static_cast<unsigned char>(letter)];
}

char32_t NumericReferenceChar(long long code) {
    // Tested before the range check, so 0x80..0x9F never reach the plain code-point path; e.g. 150
    // gives the Windows-1252 character of byte 0x96, not a C1 control.
    if (code >= 0x80 && code < 0xA0) {
        return Windows1252ToUnicode(static_cast<unsigned char>(code));
    }
    // Negative codes also land here.
    if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0xFFFD;
    }
    return static_cast<char32_t>(code);
}

} // namespace pixmora
