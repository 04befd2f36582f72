#pragma once
// Style rules of one help document: a small subset of CSS (tag, class and id selectors, a few
// font and alignment properties, colour values) applied to rich-text typing attributes.
// Plain C++, no Qt; any thread, one object per thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pixmora {

enum class TextAlign { Left, Right, Center };

// The typing attributes a style rule can change. size is in points; color is 0xRRGGBB or -1 for
// "not set" (the control's default text colour).
struct TextAttributes {
    std::string fontName;
    int size = 12;
    int color = -1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    TextAlign alignment = TextAlign::Left;
};

// Parses an HTML colour value: one of the sixteen HTML 4 keywords or "#RRGGBB" (anything after
// the sixth digit is ignored). Returns 0xRRGGBB, or -1 when the text is no colour.
int ParseHTMLColor(std::string_view text);

class TCSS {
public:
    struct Entry {
        std::string text;
        // elements: index in properties of the block's first declaration (0 while none);
        // properties: index in elements of the block the declaration belongs to.
        int object = 0;
    };

    // Adds the rules of a style-sheet text (comments removed, upper-cased, scanned once).
    void LoadCSSFromString(std::string_view css);
    // Reads the file's bytes (UTF-8 when valid, else Windows-1252) and adds its rules; a missing
    // or unreadable file adds none and is logged as a warning (LogArea::Help) with its reason.
    void LoadCSSFromFile(const std::string& fname);

    // Styles re for an opened tag: the rules of the tag name, then of the class, then of the id;
    // an empty argument is skipped. re == nullptr does nothing.
    void DoCSS(TextAttributes* re, std::string_view classval, std::string_view idval,
               std::string_view fromelement) const;

    // The value of property prop (upper-case, e.g. "WIDTH") in the block of selector element of
    // kind tagtype ("CLASS", "ID", or empty for a tag); with a non-empty tagtype an id rule
    // "#element" is preferred. The last non-empty value wins; no match gives "".
    std::string GetValueFromCSS(std::string_view element, std::string_view prop,
                                std::string_view tagtype) const;

    // "Elements ------------", the selectors, "Properties ----------", the declarations and a
    // closing rule, one per line ("\n"-separated).
    std::string DebugListing() const;

    int NumElements() const { return static_cast<int>(m_elements.size()); }
    int NumProperties() const { return static_cast<int>(m_properties.size()); }
    const std::vector<Entry>& elements() const { return m_elements; }
    const std::vector<Entry>& properties() const { return m_properties; }

    // Index in elements of the first block with exactly this selector (kind as above), or -1.
    int FindSelector(std::string_view kind, std::string_view name) const;

private:
    void applyBlock(TextAttributes& re, int element) const;

    std::vector<Entry> m_elements;
    std::vector<Entry> m_properties;
    std::unordered_map<std::string, int> m_firstElement; // selector text -> first block
};

// Applies one declaration (name and value upper-case) to re: COLOR, FONT-FAMILY, FONT-WEIGHT,
// FONT-STYLE, FONT-SIZE (N, NPX or N%, points kept within 1..1638) and TEXT-ALIGN; anything
// else is ignored.
void ApplyCSSDeclaration(TextAttributes& re, const std::string& name, const std::string& value);

// Splits a declaration at its first ":" into the trimmed name and the value cut at its first ",",
// trimmed, with one leading and one trailing quote removed.
void SplitDeclaration(std::string_view declaration, std::string& name, std::string& value);

} // namespace pixmora
