#pragma once
// Decoding of help-file bytes and HTML character references. Plain C++, any thread.

#include <string>
#include <string_view>

namespace pixmora {

bool IsValidUtf8(std::string_view bytes);
// The Unicode character of one Windows-1252 byte (the five unassigned bytes map to the C1
// control of the same number, as Windows itself does).
char32_t Windows1252ToUnicode(unsigned char byte);
// Help files are read as UTF-8 when their bytes are valid UTF-8 (a leading byte-order mark is
// dropped), otherwise as Windows-1252. Returns UTF-8.
std::string DecodeHelpFileBytes(std::string_view bytes);

// The character a named reference gives (HTML 4.01 names plus "apos", case-sensitive; names
// without a Windows-1252 character give a look-alike or '?'), or 0 for an unknown name.
char32_t LookupEntity(std::string_view name);
// Whether some known entity name begins with this letter.
bool EntityStartsWith(char letter);
// The character of a numeric reference: the Unicode character of the code, with 128 to 159 read
// as Windows-1252 as browsers do; 0, surrogates and codes past U+10FFFF give U+FFFD.
char32_t NumericReferenceChar(long long code);

void AppendUtf8(std::string& out, char32_t ch);

} // namespace pixmora
