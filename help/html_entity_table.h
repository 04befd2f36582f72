// Generated from the HTML 4.01 entity list: each name with the Windows-1252 character it
// gives, or its look-alike, or '?'. Sorted by name (byte order) for binary search.
#pragma once

#include <cstdint>

namespace pixmora::detail {

// name is compared byte by byte, so case matters: "Auml" and "auml" are separate entries with
// different characters. character is a Unicode code point held as char32_t, not a Windows-1252
// byte, so some entries carry values above 0xFF, and several different names share one value.
struct EntityEntry {
    const char* name;
    char32_t character;
};

// Entries follow plain byte order of the names, which a binary search over this array relies on.
// Every name starting with an upper-case letter comes before every lower-case one, so "Zeta"
// precedes "aacute", and "AElig" precedes "Aacute" because 'E' sorts before 'a'. A shorter prefix
// sorts first, so "sup" precedes "sup1" and "sigma" precedes "sigmaf". A new entry must go in at
// its byte-order place. The array's length comes from its initializer.
inline constexpr EntityEntry kEntities[] = {
    {"AElig", 0x00C6},    {"Aacute", 0x00C1},  {"Acirc", 0x00C2},  {"Agrave", 0x00C0},
    {"Alpha", 0x003F},    {"Aring", 0x00C5},   {"Atilde", 0x00C3}, {"Auml", 0x00C4},
    {"Beta", 0x003F},     {"Ccedil", 0x00C7},  {"Chi", 0x003F},    {"Dagger", 0x2021},
    {"Delta", 0x003F},    {"ETH", 0x00D0},     {"Eacute", 0x00C9}, {"Ecirc", 0x00CA},
    {"Egrave", 0x00C8},   {"Epsilon", 0x003F}, {"Eta", 0x003F},    {"Euml", 0x00CB},
    {"Gamma", 0x0047},    {"Iacute", 0x00CD},  {"Icirc", 0x00CE},  {"Igrave", 0x00CC},
    {"Iota", 0x003F},     {"Iuml", 0x00CF},    {"Kappa", 0x003F},  {"Lambda", 0x003F},
    {"Mu", 0x003F},       {"Ntilde", 0x00D1},  {"Nu", 0x003F},     {"OElig", 0x0152},
    {"Oacute", 0x00D3},   {"Ocirc", 0x00D4},   {"Ograve", 0x00D2}, {"Omega", 0x004F},
    {"Omicron", 0x003F},  {"Oslash", 0x00D8},  {"Otilde", 0x00D5}, {"Ouml", 0x00D6},
    {"Phi", 0x0046},      {"Pi", 0x003F},      {"Prime", 0x0022},  {"Psi", 0x003F},
    {"Rho", 0x003F},      {"Scaron", 0x0160},  {"Sigma", 0x0053},  {"THORN", 0x00DE},
    {"Tau", 0x003F},      {"Theta", 0x0054},   {"Uacute", 0x00DA}, {"Ucirc", 0x00DB},
    {"Ugrave", 0x00D9},   {"Upsilon", 0x003F}, {"Uuml", 0x00DC},   {"Xi", 0x003F},
    {"Yacute", 0x00DD},   {"Yuml", 0x0178},    {"Zeta", 0x003F},   {"aacute", 0x00E1},
    {"acirc", 0x00E2},    {"acute", 0x00B4},   {"aelig", 0x00E6},  {"agrave", 0x00E0},
    {"alpha", 0x0061},    {"amp", 0x0026},     {"and", 0x003F},    {"ang", 0x003F},
    {"apos", 0x0027},     {"aring", 0x00E5},   {"asymp", 0x02DC},  {"atilde", 0x00E3},
    {"auml", 0x00E4},     {"bdquo", 0x201E},   {"beta", 0x00DF},   {"brvbar", 0x00A6},
    {"bull", 0x2022},     {"cap", 0x006E},     {"ccedil", 0x00E7}, {"cedil", 0x00B8},
    {"cent", 0x00A2},     {"chi", 0x003F},     {"circ", 0x02C6},   {"clubs", 0x003F},
    {"cong", 0x003F},     {"copy", 0x00A9},    {"crarr", 0x003F},  {"cup", 0x003F},
    {"curren", 0x00A4},   {"dagger", 0x2020},  {"darr", 0x003F},   {"deg", 0x00B0},
    {"delta", 0x0064},    {"diams", 0x003F},   {"divide", 0x00F7}, {"eacute", 0x00E9},
    {"ecirc", 0x00EA},    {"egrave", 0x00E8},  {"empty", 0x00D8},  {"emsp", 0x0020},
    {"ensp", 0x0020},     {"epsilon", 0x0065}, {"equiv", 0x003D},  {"eta", 0x003F},
    {"eth", 0x00F0},      {"euml", 0x00EB},    {"euro", 0x20AC},   {"exist", 0x003F},
    {"fnof", 0x0192},     {"forall", 0x003F},  {"frac12", 0x00BD}, {"frac14", 0x00BC},
    {"frac34", 0x00BE},   {"gamma", 0x003F},   {"ge", 0x003D},     {"gt", 0x003E},
    {"harr", 0x003F},     {"hearts", 0x003F},  {"hellip", 0x2026}, {"iacute", 0x00ED},
    {"icirc", 0x00EE},    {"iexcl", 0x00A1},   {"igrave", 0x00EC}, {"infin", 0x0038},
    {"int", 0x003F},      {"iota", 0x003F},    {"iquest", 0x00BF}, {"isin", 0x003F},
    {"iuml", 0x00EF},     {"kappa", 0x003F},   {"lambda", 0x003F}, {"laquo", 0x00AB},
    {"larr", 0x003F},     {"lceil", 0x003F},   {"ldquo", 0x201C},  {"le", 0x003D},
    {"lfloor", 0x003F},   {"lowast", 0x002A},  {"loz", 0x003F},    {"lrm", 0x003F},
    {"lsaquo", 0x2039},   {"lsquo", 0x2018},   {"lt", 0x003C},     {"macr", 0x00AF},
    {"mdash", 0x2014},    {"micro", 0x00B5},   {"middot", 0x00B7}, {"minus", 0x002D},
    {"mu", 0x00B5},       {"nabla", 0x003F},   {"nbsp", 0x0020},   {"ndash", 0x2013},
    {"ne", 0x003F},       {"ni", 0x003F},      {"not", 0x00AC},    {"notin", 0x003F},
    {"nsub", 0x003F},     {"ntilde", 0x00F1},  {"nu", 0x003F},     {"oacute", 0x00F3},
    {"ocirc", 0x00F4},    {"oelig", 0x0153},   {"ograve", 0x00F2}, {"oline", 0x003F},
    {"omega", 0x003F},    {"omicron", 0x003F}, {"oplus", 0x003F},  {"or", 0x003F},
    {"ordf", 0x00AA},     {"ordm", 0x00BA},    {"oslash", 0x00F8}, {"otilde", 0x00F5},
    {"otimes", 0x003F},   {"ouml", 0x00F6},    {"para", 0x00B6},   {"part", 0x003F},
    {"permil", 0x2030},   {"perp", 0x003F},    {"phi", 0x0066},    {"pi", 0x0070},
    {"piv", 0x003F},      {"plusmn", 0x00B1},  {"pound", 0x00A3},  {"prime", 0x0027},
    {"prod", 0x003F},     {"prop", 0x003F},    {"psi", 0x003F},    {"quot", 0x0022},
    {"radic", 0x0076},    {"raquo", 0x00BB},   {"rarr", 0x003F},   {"rceil", 0x003F},
    {"rdquo", 0x201D},    {"reg", 0x00AE},     {"rfloor", 0x003F}, {"rho", 0x003F},
    {"rlm", 0x003F},      {"rsaquo", 0x203A},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
    {"scaron", 0x0161},   {"sdot", 0x00B7},    {"sect", 0x00A7},   {"shy", 0x00AD},
    {"sigma", 0x0073},    {"sigmaf", 0x003F},  {"sim", 0x007E},    {"spades", 0x003F},
    {"sub", 0x003F},      {"sube", 0x003F},    {"sum", 0x003F},    {"sup", 0x003F},
    {"sup1", 0x00B9},     {"sup2", 0x00B2},    {"sup3", 0x00B3},   {"supe", 0x003F},
    {"szlig", 0x00DF},    {"tau", 0x0074},     {"there4", 0x003F}, {"theta", 0x003F},
    {"thetasym", 0x003F}, {"thinsp", 0x0020},  {"thorn", 0x00FE},  {"tilde", 0x02DC},
    {"times", 0x00D7},    {"trade", 0x2122},   {"uacute", 0x00FA}, {"uarr", 0x003F},
    {"ucirc", 0x00FB},    {"ugrave", 0x00F9},  {"uml", 0x00A8},    {"upsih", 0x003F},
    {"upsilon", 0x003F},  {"uuml", 0x00FC},    {"xi", 0x003F},     {"yacute", 0x00FD},
    {"yen", 0x00A5},      {"yuml", 0x00FF},    {"zeta", 0x003F},   {"zwj", 0x0020},
    {"zwnj", 0x0020},
};

} // namespace pixmora::detail
