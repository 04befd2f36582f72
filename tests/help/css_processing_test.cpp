/*
 * Tests the help module's CSS support: colour parsing, how TCSS breaks a style sheet into selector
 * elements and declaration properties, and how DoCSS applies matching rules to a TextAttributes.
 * The helper styled loads a sheet from a string and applies it for a tag, class and id, returning
 * the changed attributes, and most tests go through it. Other tests read the tokenizer's tables
 * directly, look values up with GetValueFromCSS, check comment handling, and load sheets from
 * files, with a warning logged for each path that cannot be read.
 */
#include "help/css_processing.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pixmora {
namespace {

// Loads css into a fresh TCSS and lets DoCSS change a copy of start for the given tag, class and
// id. Names are passed as written, so a lower-case tag or class can be checked against the
// upper-cased sheet. Start defaults to empty attributes for tests that care about one field.
TextAttributes styled(const std::string& css, const std::string& tag, const std::string& cls = "",
                      const std::string& id = "", TextAttributes start = {}) {
    TCSS sheet;
    sheet.LoadCSSFromString(css);
    sheet.DoCSS(&start, cls, id, tag);
    return start;
}

// Each case pairs the input text with the expected colour as 0xRRGGBB, where -1 means refused.
// Keywords match regardless of case and surrounding spaces, and "gray" is accepted while "grey" is
// not. Six-digit hex is read, and an eight-digit value is read by its first six digits, so
// #ff0000ff gives 0xFF0000. Three-digit shorthand, a bad hex digit, a lone # and empty or blank
// text are refused.
TEST(ParseHTMLColor, KeywordsHexAndRefusals) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"#fff", -1},          {"Blue", 0x0000FF}, {"  blue  ", 0x0000FF}, {"#ff0000ff", 0xFF0000},
        {"#00FF7f", 0x00FF7F}, {"grey", -1},       {"gray", 0x808080},     {"", -1},
        {"   ", -1},           {"#12345g", -1},    {"fuchsia", 0xFF00FF},  {"silver", 0xC0C0C0},
        {"bluegreen", -1},     {"#", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHTMLColor(c.text), c.expected) << c.text;
    }
}

// The tokenizer upper-cases selectors and declarations and trims the spaces around them. A
// selector list such as h1, h2 stays one element, declarations are split at semicolons, and the
// empty piece after a trailing semicolon is dropped.
TEST(TCSS, TokenizesSelectorsAndDeclarations) {
    TCSS css;
    css.LoadCSSFromString("h1, h2 { color: red; font-size: 12px }\n.note{font-style:italic;}"
                          "#top {}");
    ASSERT_EQ(css.NumElements(), 3);
    EXPECT_EQ(css.elements()[0].text, "H1, H2");
    EXPECT_EQ(css.elements()[1].text, ".NOTE");
    EXPECT_EQ(css.elements()[2].text, "#TOP");
    ASSERT_EQ(css.NumProperties(), 3);
    EXPECT_EQ(css.properties()[0].text, "COLOR: RED");
    EXPECT_EQ(css.properties()[1].text, "FONT-SIZE: 12PX");
    EXPECT_EQ(css.properties()[2].text, "FONT-STYLE:ITALIC");
    // An element's object is the index of its first declaration, and a property's object is the
    // index of its element. The first element and an empty block both show 0, so 0 alone does not
    // tell whether a rule has declarations.
    EXPECT_EQ(css.elements()[1].object, 2); // first declaration of .NOTE
    EXPECT_EQ(css.properties()[2].object, 1);
    EXPECT_EQ(css.elements()[2].object, 0); // no declarations
    // Each element and property is printed as index, text and object, under its heading, with a
    // closing rule at the end.
    EXPECT_EQ(css.DebugListing(), "Elements ------------\n0. H1, H2 0\n1. .NOTE 2\n2. #TOP 0\n"
                                  "Properties ----------\n0. COLOR: RED 0\n1. FONT-SIZE: 12PX 0\n"
                                  "2. FONT-STYLE:ITALIC 1\n---------------------\n");
}

TEST(TCSS, PercentSizeQuotedFontFirstBlockWinsAndCompoundSelectors) {
    TextAttributes start;
    start.size = 12;
    // 150% of the starting 12 gives 18. The tag is passed in lower case against the upper-case
    // selector.
    const auto h1 = styled("H1 { color: #FF0000; font-size: 150% }", "h1", "", "", start);
    EXPECT_EQ(h1.color, 0xFF0000);
    EXPECT_EQ(h1.size, 18);

    // Only the first family of the list is taken, without its quotes, and upper-cased like every
    // value.
    EXPECT_EQ(styled("p { font-family: 'Times New Roman', serif }", "P").fontName,
              "TIMES NEW ROMAN");

    // With two blocks for the same selector only the first is applied, so the bold from the second
    // never appears.
    const auto first = styled("H1 {color:red} H1 {font-weight:bold}", "H1");
    EXPECT_EQ(first.color, 0xFF0000);
    EXPECT_FALSE(first.bold);

    // A compound selector is stored as one element and found only by its whole text; neither the
    // tag P nor the class NOTE alone finds it.
    TCSS css;
    css.LoadCSSFromString("P.NOTE { color: blue }");
    EXPECT_EQ(css.FindSelector("", "P"), -1);
    EXPECT_EQ(css.FindSelector("CLASS", "NOTE"), -1);
    EXPECT_EQ(css.FindSelector("", "P.NOTE"), 0);
}

TEST(TCSS, FontSizeValues) {
    struct Case {
        const char* value;
        int expected;
    };
    // Start at 13 points: 50% gives 6.5, which rounds to the even 6.
    const Case cases[] = {{"12pt", 13}, {"12px", 12},        {"20", 20},
                          {"50%", 6},   {"1.2em", 13},       {"0", 13},
                          {"-3", 13},   {"99999999999", 13}, {"150%", 20}};
    // Starting from 13, the expected sizes show 12px and a bare 20 taken as given and 12pt giving
    // 13. 1.2em, 0, a negative value and an overlong number all leave 13 unchanged. 150% gives
    // 19.5, which rounds to the even 20.
    for (const auto& c : cases) {
        TextAttributes start;
        start.size = 13;
        EXPECT_EQ(styled(std::string("B {font-size:") + c.value + "}", "B", "", "", start).size,
                  c.expected)
            << c.value;
    }
}

TEST(TCSS, StylesAlignmentAndOrderOfLookups) {
    // One element matches tag B, class x and id y, and the lookups run tag, then class, then id.
    // The class's font-style:normal comes after the tag's italic, underline and weight 700, and
    // all three end up off. The id adds navy as 0x000080.
    const auto a = styled("b{font-style:italic;font-style:underline;font-weight:700}"
                          ".x{text-align:center;font-style:normal}#y{color:navy}",
                          "B", "x", "y");
    EXPECT_FALSE(a.italic); // the class's NORMAL comes after the tag's styles
    EXPECT_FALSE(a.underline);
    EXPECT_FALSE(a.bold);
    EXPECT_EQ(a.alignment, TextAlign::Center);
    EXPECT_EQ(a.color, 0x000080);

    // An unknown colour name keeps the starting colour 0x123456, weight 400 leaves bold off, and
    // strikeout is taken as a font-style.
    const auto b = styled("i { color: notacolour; font-weight: 400; font-style: strikeout }", "I",
                          "", "", TextAttributes{"", 12, 0x123456, true});
    EXPECT_EQ(b.color, 0x123456);
    EXPECT_FALSE(b.bold);
    EXPECT_TRUE(b.strikeout);

    TCSS css;
    TextAttributes untouched;
    css.DoCSS(nullptr, "", "", "B"); // no control: nothing
    // With no tag, class or id nothing is applied, so the colour keeps its default of -1.
    css.DoCSS(&untouched, "", "", "");
    EXPECT_EQ(untouched.color, -1);
}

TEST(TCSS, Comments) {
    TCSS unterminated;
    // An unclosed comment runs to the end of the text and hides the h2 rule.
    unterminated.LoadCSSFromString("h1{color:red} /* h2{color:blue}");
    EXPECT_EQ(unterminated.NumElements(), 1);

    TCSS stray;
    // A closing marker with no opener stays in the text of the next selector, while proper
    // comments between rules are removed.
    stray.LoadCSSFromString("*/ h1{color:red} /* x */ h2{color:blue} /* y */ h3{}");
    ASSERT_EQ(stray.NumElements(), 3);
    EXPECT_EQ(stray.elements()[0].text, "*/ H1");
    EXPECT_EQ(stray.elements()[1].text, "H2");
    EXPECT_EQ(stray.elements()[2].text, "H3");

    TCSS openers;
    // The long runs of slashes and of braces only have to load without failing, and the brace run
    // yields no element.
    openers.LoadCSSFromString(std::string(100000, '/') + "/*/*/*/*");
    TCSS braces;
    braces.LoadCSSFromString(std::string(50000, '{') + std::string(50000, '}'));
    EXPECT_EQ(braces.NumElements(), 0);
}

TEST(TCSS, GetValueFromCSS) {
    TCSS css;
    css.LoadCSSFromString("IMG { width: 50%; width: ; height: 20px }"
                          ".wide { width: 90% } #wide { width: 10px } .pic { width: 1px; "
                          "width: 2px }");
    // Selector and property match in any case, and the stored value is returned upper-cased. Read
    // together with pic below, the last non-empty declaration of a property is returned, and the
    // empty width after 50% is skipped.
    EXPECT_EQ(css.GetValueFromCSS("img", "width", ""), "50%");
    EXPECT_EQ(css.GetValueFromCSS("IMG", "HEIGHT", ""), "20PX");
    EXPECT_EQ(css.GetValueFromCSS("wide", "WIDTH", "CLASS"), "10PX"); // the id rule is preferred
    EXPECT_EQ(css.GetValueFromCSS("pic", "WIDTH", "CLASS"), "2PX");
    // An unmatched selector or an absent property gives an empty string.
    EXPECT_EQ(css.GetValueFromCSS("none", "WIDTH", "CLASS"), "");
    EXPECT_EQ(css.GetValueFromCSS("IMG", "COLOR", ""), "");
}

TEST(TCSS, LoadsFilesInEitherEncodingAndIgnoresMissingOnes) {
    const auto dir = std::filesystem::temp_directory_path() / "pixmora_css_test";
    // A directory named like a style sheet gives a path that exists but is not a file.
    std::filesystem::create_directories(dir / "folder.css");
    const auto file = (dir / "s.css").string();
    std::ofstream(file, std::ios::binary) << "p { font-family: Caf\xE9 }"; // Windows-1252
    test::LogCapture log;
    TCSS css;
    css.LoadCSSFromFile(file);
    // The readable file loads without any warning.
    EXPECT_TRUE(log.Lines().empty());
    // Neither the missing path nor the directory adds a property, so only the one from s.css
    // remains.
    css.LoadCSSFromFile((dir / "missing.css").string());
    css.LoadCSSFromFile((dir / "folder.css").string());
    ASSERT_EQ(css.NumProperties(), 1);
    EXPECT_EQ(css.properties()[0].text, "FONT-FAMILY: CAF\xC3\xA9"); // only a..z upper-cased
    // Each file that could not be read leaves one warning with its path and the reason.
    EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Help), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             (dir / "missing.css").string() + "\" not loaded: no such file"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             (dir / "folder.css").string() + "\" not loaded: not a file"));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace pixmora
