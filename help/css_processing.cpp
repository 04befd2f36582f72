/*
 * Parses a help document's style sheet into two flat tables and applies its rules to text
 * attributes. LoadCSSFromString strips comments, upper-cases the text and scans it once. It
 * appends each selector to m_elements and each declaration to m_properties, tagged with its
 * block's index, while m_firstElement maps a selector's text to its first block. DoCSS and
 * GetValueFromCSS find a block through FindSelector and walk its declarations, splitting each with
 * SplitDeclaration; DoCSS hands them to ApplyCSSDeclaration. Loading again appends to the same
 * tables.
 */
#include "help/css_processing.h"

#include "help/text_codec.h"
#include "mylib/log.h"
#include "mylib/paths.h"

#include <cmath>
#include <exception>
#include <filesystem>

namespace pixmora {

namespace {

// Any byte up to space counts, control bytes and NUL included; the unsigned cast keeps bytes of
// 0x80 and above, as in UTF-8, from being trimmed.
bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isTrimmed(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isTrimmed(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Changes ASCII letters only; other bytes, UTF-8 included, pass through unchanged.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// A whole number: digits only, at most nine of them so that it fits an int.
bool parseWhole(std::string_view s, int& value) {
    // Nine digits give at most 999999999, below INT_MAX, so the sum cannot overflow; leading zeros
    // count toward the nine, and a sign is refused.
    if (s.empty() || s.size() > 9) {
        return false;
    }
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// Lower case only; ParseHTMLColor lower-cases its text before calling this.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Point sizes outside this range are refused: a font of thousands of points makes the text
// layout crawl and helps no reader.
constexpr int kMinPointSize = 1;
constexpr int kMaxPointSize = 1638;

// Takes long long because a percentage result can overflow int, e.g. 1638 at 999999999%; a size
// out of range leaves re.size unchanged.
void setSize(TextAttributes& re, long long size) {
    if (size >= kMinPointSize && size <= kMaxPointSize) {
        re.size = static_cast<int>(size);
    }
}

} // namespace

void ApplyCSSDeclaration(TextAttributes& re, const std::string& name, const std::string& value) {
    if (name == "COLOR") {
        // Sheet values arrive upper-cased; ParseHTMLColor lower-cases them itself, so RED and
        // #FFCC00 both parse.
        const int color = ParseHTMLColor(value);
        if (color != -1) {
            re.color = color;
        }
    } else if (name == "FONT-FAMILY") {
        if (!value.empty()) {
            re.fontName = value;
        }
    } else if (name == "FONT-WEIGHT") {
        // Other weights, such as BOLDER or 600, leave bold as it was.
        if (value == "NORMAL" || value == "400") {
            re.bold = false;
        } else if (value == "BOLD" || value == "700") {
            re.bold = true;
        }
    } else if (name == "FONT-STYLE") {
        // NORMAL clears all four flags, bold included.
        if (value == "NORMAL") {
            re.bold = re.italic = re.underline = re.strikeout = false;
        } else if (value == "BOLD") {
            re.bold = true;
        } else if (value == "ITALIC" || value == "OBLIQUE") {
            re.italic = true;
        } else if (value == "UNDERLINE") {
            re.underline = true;
        } else if (value == "STRIKEOUT") {
            re.strikeout = true;
        }
    } else if (name == "FONT-SIZE") {
        // A percentage scales the current size: 12 at 150% gives 18, 13 at 50% gives 6.5 rounded
        // to 6, and 0% gives 0, which setSize refuses.
        int n = 0;
        const std::string_view v = value;
        // The length test keeps substr in range; 14PX gives 14, the number kept as points.
        if (v.size() > 2 && v.substr(v.size() - 2) == "PX" &&
            parseWhole(v.substr(0, v.size() - 2), n)) {
            setSize(re, n);
        } else if (v.size() > 1 && v.back() == '%' && parseWhole(v.substr(0, v.size() - 1), n)) {
            // Halves go to the even neighbour (the default rounding mode).
            setSize(re, std::llrint(static_cast<double>(re.size) * n / 100.0));
        } else if (parseWhole(v, n)) {
            // Values like 1.5 or 2EM match no branch and change nothing.
            setSize(re, n);
        }
    } else if (name == "TEXT-ALIGN") {
        if (value == "LEFT") {
            re.alignment = TextAlign::Left;
        } else if (value == "RIGHT") {
            re.alignment = TextAlign::Right;
        } else if (value == "CENTER") {
            re.alignment = TextAlign::Center;
        }
    }
}

int ParseHTMLColor(std::string_view text) {
    // Trimmed and lower-cased first; the keywords are tried before the hex form.
    const std::string t = lower(trim(text));
    if (t.empty()) {
        return -1;
    }
    struct Named {
        const char* name;
        int value;
    };
    static constexpr Named kNames[] = {
        {"black", 0x000000},  {"maroon", 0x800000},  {"green", 0x008000}, {"olive", 0x808000},
        {"navy", 0x000080},   {"purple", 0x800080},  {"teal", 0x008080},  {"gray", 0x808080},
        {"silver", 0xC0C0C0}, {"red", 0xFF0000},     {"lime", 0x00FF00},  {"yellow", 0xFFFF00},
        {"blue", 0x0000FF},   {"fuchsia", 0xFF00FF}, {"aqua", 0x00FFFF},  {"white", 0xFFFFFF},
    };
    for (const auto& n : kNames) {
        if (t == n.name) {
            return n.value;
        }
    }
    // #abc is refused, and #ff0000ff gives 0xFF0000 because only six digits are read.
    if (t[0] != '#' || t.size() < 7) {
        return -1;
    }
    int value = 0;
    for (size_t i = 1; i <= 6; ++i) {
        const int d = hexDigit(t[i]);
        if (d < 0) {
            return -1;
        }
        // #0a0b0c gives 0x0A0B0C; results never exceed 0xFFFFFF, so -1 cannot be a colour.
        value = value * 16 + d;
    }
    return value;
}

void SplitDeclaration(std::string_view declaration, std::string& name, std::string& value) {
    // Only the first colon splits; any later ones stay in the value.
    const size_t colon = declaration.find(':');
    // An empty value is ignored by every property ApplyCSSDeclaration knows.
    if (colon == std::string_view::npos) {
        name = std::string(trim(declaration));
        value.clear();
        return;
    }
    name = std::string(trim(declaration.substr(0, colon)));
    std::string_view v = declaration.substr(colon + 1);
    // Only the first font of a list is kept: 'ARIAL', SANS-SERIF gives ARIAL once the quotes are
    // removed.
    const size_t comma = v.find(',');
    if (comma != std::string_view::npos) {
        v = v.substr(0, comma);
    }
    v = trim(v);
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
        v.remove_prefix(1);
    }
    if (!v.empty() && (v.back() == '"' || v.back() == '\'')) {
        v.remove_suffix(1);
    }
    value = std::string(v);
}

void TCSS::LoadCSSFromString(std::string_view css) {
    // Comments out: copy what lies between them (one pass; an open comment runs to the end).
    std::string text;
    text.reserve(css.size());
    size_t from = 0;
    while (from < css.size()) {
        const size_t open = css.find("/*", from);
        if (open == std::string_view::npos) {
            text.append(css.substr(from));
            break;
        }
        text.append(css.substr(from, open - from));
        const size_t close = css.find("*/", open + 2);
        if (close == std::string_view::npos) {
            break;
        }
        from = close + 2;
    }
    // FindSelector and GetValueFromCSS upper-case their arguments to match this.
    text = upper(text);

    const size_t n = text.size();
    bool inBlock = false;
    bool firstDeclaration = false;
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        // Between blocks, separators are skipped one by one; inside a block only a stray { is
        // skipped, and spaces are left for trim.
        if (!inBlock) {
            if (c == ' ' || c == ':' || c == ';' || c == '{' || c == '}') {
                ++i;
                continue;
            }
        } else if (c == '{') {
            ++i;
            continue;
        }
        // A token runs to the next ;, { or }, so H1, P stays one selector that matches neither
        // tag.
        const size_t end = text.find_first_of(";{}", i);
        const size_t stop = end == std::string::npos ? n : end;
        const std::string_view token = trim(std::string_view(text).substr(i, stop - i));
        if (!inBlock) {
            if (!token.empty()) {
                // try_emplace keeps the first index, so lookups only ever reach the first block of
                // a repeated selector.
                m_firstElement.try_emplace(std::string(token), static_cast<int>(m_elements.size()));
                m_elements.push_back({std::string(token), 0});
                firstDeclaration = true;
            }
            // A selector ended by ; gets no block.
            if (end != std::string::npos && text[end] == '{') {
                inBlock = true;
            }
        } else {
            if (!token.empty() && !m_elements.empty()) {
                const int element = static_cast<int>(m_elements.size()) - 1;
                // A block's declarations are contiguous, because elements are only pushed outside
                // blocks, so applyBlock can walk from this index. A block without declarations
                // keeps 0, and its walk stops at once because property 0 belongs to another block.
                if (firstDeclaration) {
                    m_elements.back().object = static_cast<int>(m_properties.size());
                    firstDeclaration = false;
                }
                m_properties.push_back({std::string(token), element});
            }
            // A { inside a block ends the declaration but not the block; the next pass skips it.
            if (end != std::string::npos && text[end] == '}') {
                inBlock = false;
            }
        }
        i = stop + 1;
    }
}

void TCSS::LoadCSSFromFile(const std::string& fname) {
    try {
        std::error_code ec;
        // The error_code overload does not throw; a failed status counts as no such file.
        const auto status = std::filesystem::status(fname, ec);
        if (!std::filesystem::is_regular_file(status)) {
            Log(LogLevel::Warning, LogArea::Help,
                "Style sheet \"" + fname + "\" not loaded: " +
                    (std::filesystem::exists(status) ? "not a file" : "no such file"));
            return;
        }
        std::string bytes;
        // Any std::exception from reading or decoding goes to the catch below.
        ReadFileToString(fname, bytes);
        LoadCSSFromString(DecodeHelpFileBytes(bytes));
    } catch (const std::exception& e) {
        // An unreadable style sheet is ignored like a missing one.
        Log(LogLevel::Warning, LogArea::Help, std::string("Style sheet not loaded: ") + e.what());
    }
}

int TCSS::FindSelector(std::string_view kind, std::string_view name) const {
    const std::string k = upper(kind);
    std::string key = upper(name);
    // Kinds are compared upper-cased; any other kind, the empty one included, looks the name up as
    // a tag.
    if (k == "CLASS") {
        key = "." + key;
    } else if (k == "ID") {
        key = "#" + key;
    }
    const auto it = m_firstElement.find(key);
    return it == m_firstElement.end() ? -1 : it->second;
}

void TCSS::applyBlock(TextAttributes& re, int element) const {
    std::string name;
    std::string value;
    // Stops at the next block's declarations or at the end of the table.
    for (size_t k = static_cast<size_t>(m_elements[element].object);
         k < m_properties.size() && m_properties[k].object == element; ++k) {
        SplitDeclaration(m_properties[k].text, name, value);
        ApplyCSSDeclaration(re, name, value);
    }
}

void TCSS::DoCSS(TextAttributes* re, std::string_view classval, std::string_view idval,
                 std::string_view fromelement) const {
    if (re == nullptr) {
        return;
    }
    // Later lookups override earlier ones, so an id rule beats a class rule, which beats the tag
    // rule.
    const std::pair<std::string_view, std::string_view> lookups[] = {
        {"", fromelement}, {"CLASS", classval}, {"ID", idval}};
    for (const auto& [kind, name] : lookups) {
        if (name.empty()) {
            continue;
        }
        const int element = FindSelector(kind, name);
        if (element >= 0) {
            applyBlock(*re, element);
        }
    }
}

std::string TCSS::GetValueFromCSS(std::string_view element, std::string_view prop,
                                  std::string_view tagtype) const {
    // With CLASS this finds .ELEMENT, and a #ELEMENT block then replaces it; with ID both lookups
    // find the same block; with an empty tagtype only the tag is tried.
    int index = FindSelector(tagtype, element);
    if (!tagtype.empty()) {
        const int id = FindSelector("ID", element);
        if (id >= 0) {
            index = id;
        }
    }
    if (index < 0) {
        return {};
    }
    const std::string wanted = upper(prop);
    std::string result;
    std::string name;
    std::string value;
    for (size_t k = static_cast<size_t>(m_elements[index].object);
         k < m_properties.size() && m_properties[k].object == index; ++k) {
        SplitDeclaration(m_properties[k].text, name, value);
        // Later declarations overwrite earlier ones, but an empty value never does.
        if (name == wanted && !value.empty()) {
            result = value;
        }
    }
    return result;
}

std::string TCSS::DebugListing() const {
    std::string out = "Elements ------------\n";
    for (size_t i = 0; i < m_elements.size(); ++i) {
        out += std::to_string(i) + ". " + m_elements[i].text + " " +
               std::to_string(m_elements[i].object) + "\n";
    }
    out += "Properties ----------\n";
    for (size_t i = 0; i < m_properties.size(); ++i) {
        out += std::to_string(i) + ". " + m_properties[i].text + " " +
               std::to_string(m_properties[i].object) + "\n";
    }
    out += "---------------------\n";
    return out;
}

} // namespace pixmora
