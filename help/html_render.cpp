/*
 * Turns one HTML help document into rich text at a QTextCursor. RenderHTML checks the context's
 * caret, typing and URL pointers, then a DocumentBuilder walks the HtmlTokenizer tokens. Text goes
 * through onText, which collapses whitespace, decodes entities and inserts the text with the
 * current typing attributes. Each tag is looked up in kTagTable and runs its open or close member.
 * Those members change the typing attributes shared through the RenderContext, snapshot and
 * restore them per tag name, and apply CSS rules gathered from STYLE blocks and linked sheets.
 * They also append link, anchor, contents and picture records to the context's URL list.
 */
#include "help/html_render.h"

#include "help/css_processing.h"
#include "help/html_tokenizer.h"
#include "mylib/qt/log_qt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

namespace pixmora {

namespace {

// Deepest list level with its own counter and indent state. m_counter and m_itemIndented hold one
// slot more, so that level 0, outside any list, also has one. Lists opened past this level only
// count in m_overflowDepth.
constexpr int kMaxListDepth = 20;
// Left indent in points added per list item level. kQuoteIndentPt is added to both the left and
// right indents of a BLOCKQUOTE and taken off again when it closes.
constexpr int kIndentStepPt = 10;
constexpr int kQuoteIndentPt = 30;
// Opaque blue given to link text and to the placeholder of a picture that cannot be shown.
const QColor kLinkColor(0, 0, 255);

// Points to pixels at the document's nominal 96 pixels per inch.
double pointsToPixels(double pt) {
    // For example, 12 points give 16 pixels, and the 10-point list step gives about 13.3.
    return pt * 96.0 / 72.0;
}

// The attribute values of one style attribute's property: a plain case-insensitive search for the
// name; the value follows after spaces and colons, up to ";" or a double quote.
QString styleProperty(const QString& style, const QString& name) {
    // Example: style "font-size: 14pt; color: red" with name "font-size" gives "14pt", because the
    // loop after the name skips the space and the colon. A name that does not occur gives an empty
    // string, which callers treat as not given.
    const qsizetype at = style.indexOf(name, 0, Qt::CaseInsensitive);
    if (at < 0) {
        return {};
    }
    qsizetype i = at + name.size();
    while (i < style.size() && (style[i] == u' ' || style[i] == u':')) {
        ++i;
    }
    qsizetype end = i;
    while (end < style.size() && style[end] != u';' && style[end] != u'"') {
        ++end;
    }
    return style.mid(i, end - i).trimmed();
}

// Character attributes and alignment held while a tag is open, so its closing can put them back.
// color stays empty when no foreground was set, and putBack then clears the foreground instead of
// forcing a colour.
struct SavedAttributes {
    double size = 12;
    std::optional<QBrush> color;
    QStringList fontNames;
    bool bold = false, italic = false, underline = false, strikeout = false;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// Builds the document from the tokens of one help document: text goes in at the caret with the
// typing attributes, and each tag changes them through its entry in the tag table below.
class DocumentBuilder {
public:
    // ctx is held by reference and must outlive the builder. folder is where resolve() looks for
    // relative file names after trying them as given.
    DocumentBuilder(RenderContext& ctx, QString folder)
        : m_ctx(ctx)
        , m_folder(std::move(folder)) {}

    void run(const QString& html);

    // What an opening or closing tag does; one entry per tag name in kTagTable.
    using TagAction = void (DocumentBuilder::*)(const HtmlTag&);

    void openBold(const HtmlTag&) { setBold(true); }
    void closeBold(const HtmlTag&) { setBold(false); }
    void openItalic(const HtmlTag&) { fmt().setFontItalic(true); }
    void closeItalic(const HtmlTag&) { fmt().setFontItalic(false); }
    void openUnderline(const HtmlTag&) { fmt().setFontUnderline(true); }
    void closeUnderline(const HtmlTag&) { fmt().setFontUnderline(false); }
    void lineBreak(const HtmlTag&) { newline(); }
    void openCenter(const HtmlTag&) { setAlignment(Qt::AlignHCenter); }
    void closeCenter(const HtmlTag&) { setAlignment(Qt::AlignLeft); }
    void openParagraph(const HtmlTag& tag);
    void closeParagraph(const HtmlTag& tag);
    void openHeading(const HtmlTag& tag);
    void closeHeading(const HtmlTag& tag);
    void openList(const HtmlTag& tag);
    void closeList(const HtmlTag& tag);
    void openListItem(const HtmlTag& tag);
    void closeListItem(const HtmlTag&) { newline(); }
    void openLink(const HtmlTag& tag);
    void closeLink(const HtmlTag& tag);
    void openPre(const HtmlTag& tag);
    void closePre(const HtmlTag& tag);
    void openCode(const HtmlTag& tag);
    void closeCode(const HtmlTag& tag);
    void openStyle(const HtmlTag&) { m_inStyle = true; }
    void closeStyle(const HtmlTag& tag);
    void openFont(const HtmlTag& tag);
    void closeFont(const HtmlTag& tag);
    void openSpan(const HtmlTag& tag);
    void closeSpan(const HtmlTag& tag);
    void rule(const HtmlTag& tag);
    void openTable(const HtmlTag& tag);
    void closeTable(const HtmlTag& tag);
    void openTableRow(const HtmlTag& tag);
    void openTableCell(const HtmlTag& tag);
    void openTableHeading(const HtmlTag& tag);
    void openCitation(const HtmlTag& tag);
    // Closing of CITE, Q and TH. Their openings only change character attributes, so restoring the
    // snapshot saved under the same name undoes them.
    void closeSaved(const HtmlTag& tag) { restore(tag.name); }
    void openBlockquote(const HtmlTag& tag);
    void closeBlockquote(const HtmlTag& tag);
    void openScript(const HtmlTag&) { m_inScript = true; }
    void closeScript(const HtmlTag&) { m_inScript = false; }
    void openHead(const HtmlTag&) { m_inHead = true; }
    void closeHead(const HtmlTag&) { m_inHead = false; }
    void styleSheetLink(const HtmlTag& tag);
    void image(const HtmlTag& tag);

private:
    // Every change here goes to the typing attributes, so it affects only text inserted
    // afterwards, never text already in the document.
    QTextCharFormat& fmt() { return m_ctx.typing->character; }
    QTextCursor& caret() { return *m_ctx.caret; }

    void newline() { InsertNewline(caret(), *m_ctx.typing); }
    void insert(const QString& s) { InsertText(caret(), *m_ctx.typing, s); }
    // Alignment is a paragraph property. Besides being stored for later blocks, the current block
    // is reformatted at once, so the change also reaches text already on the current line.
    void setAlignment(Qt::Alignment a) {
        m_ctx.typing->alignment = a;
        ApplyParagraphFormat(caret(), *m_ctx.typing);
    }
    // Indents are cumulative and come back to zero only through matching calls with the opposite
    // sign. The stored sums may go below zero, but ApplyParagraphFormat clamps what reaches the
    // block at 0.
    void changeIndents(double first, double right) {
        m_ctx.typing->firstIndentPt += first;
        m_ctx.typing->rightIndentPt += right;
        ApplyParagraphFormat(caret(), *m_ctx.typing);
    }
    // fontPointSize() is 0 when no size is set, and 12 is used then, the same fallback as
    // DefaultTypingAttributes.
    double size() const {
        const double s = m_ctx.typing->character.fontPointSize();
        return s > 0 ? s : 12;
    }
    // Sizes are kept between 1 and 1638 points, so CODE at 1 point, which asks for one point less,
    // stays at 1.
    void setSize(double s) { fmt().setFontPointSize(std::clamp(s, 1.0, 1638.0)); }
    void setBold(bool on) { fmt().setFontWeight(on ? QFont::Bold : QFont::Normal); }
    void setPlain() {
        setBold(false);
        fmt().setFontItalic(false);
        fmt().setFontUnderline(false);
        fmt().setFontStrikeOut(false);
    }
    void setFontName(const QString& name) { fmt().setFontFamilies(QStringList{name}); }
    // rgb is a 24-bit colour as ParseHTMLColor and TextAttributes give it. The alpha byte is
    // forced to 0xFF, so every value comes out fully opaque.
    void setColor(int rgb) { fmt().setForeground(QColor(QRgb(0xFF000000u | unsigned(rgb)))); }

    SavedAttributes snapshot() const;
    void putBack(const SavedAttributes& s);
    // One snapshot per tag name. A nested opening of the same name replaces the outer snapshot,
    // and a closing with no snapshot under its name leaves the attributes as they are.
    void save(const QString& tag) { m_saved[tag] = snapshot(); }
    void restore(const QString& tag);
    void applyStyles(const HtmlTag& tag);
    void applyStyleAttribute(const QString& style);
    bool lineHoldsText(bool ignoreSpaces) const;
    QString resolve(const QString& name) const;
    // Why resolve() found nothing, for the log.
    QString noSuchFile() const;
    // The picture of an IMG tag, or a null image (with the reason logged) when it cannot be shown.
    QImage readPicture(const QString& src, const QString& file) const;

    void onText(QString piece);
    void onTag(const HtmlTag& tag);

    RenderContext& m_ctx;
    QString m_folder;
    // Style rules of this render only, filled by STYLE blocks and LINK style sheets as they are
    // met. A rule therefore applies only to tags that come after it.
    TCSS m_css;
    std::map<QString, SavedAttributes> m_saved;
    // m_inHead and m_inScript hide text, m_inStyle routes text to m_styleText, and m_inPre keeps
    // whitespace in onText.
    bool m_inHead = false, m_inScript = false, m_inStyle = false, m_inPre = false;
    // m_inFont and m_inSpan are single flags, not counters. With nested FONT or SPAN tags only the
    // first closing restores, and later closings are ignored until another opens. m_paragraphOpen
    // only makes a heading start a new line first.
    bool m_inTable = false, m_inFont = false, m_inSpan = false, m_paragraphOpen = false;
    QString m_styleText;
    int m_depth = 0;
    int m_overflowDepth = 0; // lists opened beyond the deepest level kept
    // Set when a list opens and cleared by the next item or a list closing, so the first item does
    // not end a previous item's line.
    bool m_justOpened = false;
    // Per level: -1 for a bulleted list, otherwise the number of the last item shown. Starting
    // from the 0 set at opening, items are numbered 1, 2, 3.
    std::array<int, kMaxListDepth + 1> m_counter{};
    // Per level: whether an item there has added the indent step that the next item or the list's
    // closing must take away.
    std::array<bool, kMaxListDepth + 1> m_itemIndented{};
    // Background to put back at each restore once any STYLE attribute has set a background colour.
    // Empty means none, and the background is then cleared.
    std::optional<QBrush> m_rememberedBackground;
    bool m_backgroundSet = false;
    // Single-slot snapshots for A, PRE and CODE, taken at their opening and kept apart from
    // m_saved.
    SavedAttributes m_linkSaved, m_preSaved, m_codeSaved;
};

// Bold is read as any weight at or above QFont::Bold, so a heavier weight restores as plain bold.
SavedAttributes DocumentBuilder::snapshot() const {
    const QTextCharFormat& f = m_ctx.typing->character;
    SavedAttributes s;
    s.size = size();
    if (f.hasProperty(QTextFormat::ForegroundBrush)) {
        s.color = f.foreground();
    }
    s.fontNames = f.fontFamilies().toStringList();
    s.bold = f.fontWeight() >= QFont::Bold;
    s.italic = f.fontItalic();
    s.underline = f.fontUnderline();
    s.strikeout = f.fontStrikeOut();
    s.alignment = m_ctx.typing->alignment;
    return s;
}

// Restores every character attribute but not the alignment, which only restore() puts back. The
// size passes through setSize's clamp.
void DocumentBuilder::putBack(const SavedAttributes& s) {
    setSize(s.size);
    if (s.color) {
        fmt().setForeground(*s.color);
    } else {
        fmt().clearForeground();
    }
    fmt().setFontFamilies(s.fontNames);
    setBold(s.bold);
    fmt().setFontItalic(s.italic);
    fmt().setFontUnderline(s.underline);
    fmt().setFontStrikeOut(s.strikeout);
}

// A missing snapshot leaves the character attributes and alignment as they are. Once any style
// attribute has set a background, the background is reset whether or not a snapshot exists.
void DocumentBuilder::restore(const QString& tag) {
    const auto it = m_saved.find(tag);
    if (it != m_saved.end()) {
        setAlignment(it->second.alignment);
        putBack(it->second);
    }
    if (m_backgroundSet) {
        if (m_rememberedBackground) {
            fmt().setBackground(*m_rememberedBackground);
        } else {
            fmt().clearBackground();
        }
    }
}

// The current attributes go into a TextAttributes, and DoCSS applies the rules matching the tag's
// CLASS, ID and name. Only the fields it changed are written back, so rules that say nothing keep
// what earlier tags set.
void DocumentBuilder::applyStyles(const HtmlTag& tag) {
    TextAttributes a;
    const QTextCharFormat& f = fmt();
    const QStringList families = f.fontFamilies().toStringList();
    a.fontName = families.isEmpty() ? std::string() : families.first().toStdString();
    // CSS sees whole points (10.5 becomes 11), and the exact size is replaced only when a rule
    // changes that number.
    a.size = static_cast<int>(std::lround(size()));
    // Only the low 24 bits are passed, without alpha; -1 marks that no foreground was set.
    a.color = f.hasProperty(QTextFormat::ForegroundBrush)
                  ? static_cast<int>(f.foreground().color().rgb() & 0xFFFFFF)
                  : -1;
    a.bold = f.fontWeight() >= QFont::Bold;
    a.italic = f.fontItalic();
    a.underline = f.fontUnderline();
    a.strikeout = f.fontStrikeOut();
    const Qt::Alignment al = m_ctx.typing->alignment;
    a.alignment = al & Qt::AlignHCenter ? TextAlign::Center
                  : al & Qt::AlignRight ? TextAlign::Right
                                        : TextAlign::Left;
    const TextAttributes before = a;
    m_css.DoCSS(&a, tag.attr(QStringLiteral("CLASS")).toStdString(),
                tag.attr(QStringLiteral("ID")).toStdString(), tag.name.toStdString());
    if (a.fontName != before.fontName) {
        setFontName(QString::fromStdString(a.fontName));
    }
    if (a.size != before.size) {
        setSize(a.size);
    }
    // A CSS colour is taken only when it is 0 or more, so a rule cannot clear a colour already
    // set.
    if (a.color != before.color && a.color >= 0) {
        setColor(a.color);
    }
    if (a.bold != before.bold) {
        setBold(a.bold);
    }
    // These three are written unconditionally. When no rule touched them, they get back the value
    // they already had.
    fmt().setFontItalic(a.italic);
    fmt().setFontUnderline(a.underline);
    fmt().setFontStrikeOut(a.strikeout);
    if (a.alignment != before.alignment) {
        setAlignment(a.alignment == TextAlign::Center  ? Qt::AlignHCenter
                     : a.alignment == TextAlign::Right ? Qt::AlignRight
                                                       : Qt::AlignLeft);
    }
}

// Only font-family, font-size, background-color, font-style and color are read, in that order. A
// missing or unparsable property leaves its attribute alone.
void DocumentBuilder::applyStyleAttribute(const QString& style) {
    if (style.isEmpty()) {
        return;
    }
    const QString family = styleProperty(style, QStringLiteral("font-family"));
    if (!family.isEmpty()) {
        setFontName(family);
    }
    const QString fontSize = styleProperty(style, QStringLiteral("font-size"));
    if (!fontSize.isEmpty()) {
        TextAttributes a;
        a.size = static_cast<int>(std::lround(size()));
        const int before = a.size;
        // The value goes through the CSS declaration code on a TextAttributes holding only the
        // rounded current size, so it is read like a style sheet's FONT-SIZE. The size is set only
        // when the number changed.
        ApplyCSSDeclaration(a, "FONT-SIZE", fontSize.toUpper().toStdString());
        if (a.size != before) {
            setSize(a.size);
        }
    }
    const int background =
        ParseHTMLColor(styleProperty(style, QStringLiteral("background-color")).toStdString());
    if (background != -1) {
        // The first background set remembers the window colour. Any later one remembers the
        // background then in force, so the next restore puts back the one before the latest
        // change.
        if (!m_backgroundSet) {
            m_backgroundSet = true;
            m_rememberedBackground = QBrush(m_ctx.windowColor);
        }
        if (fmt().hasProperty(QTextFormat::BackgroundBrush)) {
            m_rememberedBackground = fmt().background();
        }
        fmt().setBackground(QColor(QRgb(0xFF000000u | unsigned(background))));
    }
    const QString fontStyle = styleProperty(style, QStringLiteral("font-style")).toUpper();
    // Any one of the four, in any case, switches on that style alone. For example, "font-style:
    // underline" clears bold, italic and strikeout and sets underline. Other values change
    // nothing.
    if (fontStyle == u"BOLD" || fontStyle == u"ITALIC" || fontStyle == u"UNDERLINE" ||
        fontStyle == u"STRIKEOUT") {
        setPlain();
        setBold(fontStyle == u"BOLD");
        fmt().setFontItalic(fontStyle == u"ITALIC");
        fmt().setFontUnderline(fontStyle == u"UNDERLINE");
        fmt().setFontStrikeOut(fontStyle == u"STRIKEOUT");
    }
    const int color = ParseHTMLColor(styleProperty(style, QStringLiteral("color")).toStdString());
    if (color != -1) {
        setColor(color);
    }
}

// The document's first block always counts as empty, so a paragraph at the very start adds no
// extra blank line. Example: a line holding "   " counts as text when ignoreSpaces is false and as
// empty when it is true.
bool DocumentBuilder::lineHoldsText(bool ignoreSpaces) const {
    const QTextBlock block = m_ctx.caret->block();
    if (block == m_ctx.caret->document()->firstBlock()) {
        return false;
    }
    const QString text = block.text();
    if (!ignoreSpaces) {
        return !text.isEmpty();
    }
    for (QChar c : text) {
        if (c != u' ') {
            return true;
        }
    }
    return false;
}

// A name as given when such a file exists (relative to the current folder), otherwise the same
// name inside the document's folder when that exists; otherwise empty.
QString DocumentBuilder::resolve(const QString& name) const {
    // Empty names and names containing a NUL character give an empty result without touching the
    // file system. Absolute names are tried only as given.
    if (name.isEmpty() || name.contains(QChar(0))) {
        return {};
    }
    if (QFileInfo(name).isFile()) {
        return name;
    }
    if (!m_folder.isEmpty() && QDir::isRelativePath(name)) {
        const QString inFolder = QDir(m_folder).filePath(name);
        if (QFileInfo(inFolder).isFile()) {
            return inFolder;
        }
    }
    return {};
}

// Paragraphs are set off by a blank line: a line holding text other than spaces is ended first,
// then one more newline starts the paragraph. The snapshot is taken before the style rules apply,
// so the closing returns to the attributes from before the paragraph.
void DocumentBuilder::openParagraph(const HtmlTag& tag) {
    m_paragraphOpen = true;
    if (lineHoldsText(true)) {
        newline();
    }
    newline();
    save(tag.name);
    applyStyles(tag);
    // ALIGN overrides any style rule; without it the paragraph is left-aligned.
    const QString align = tag.attr(QStringLiteral("ALIGN")).toUpper();
    setAlignment(align == u"RIGHT"    ? Qt::AlignRight
                 : align == u"CENTER" ? Qt::AlignHCenter
                                      : Qt::AlignLeft);
}

// Ends the line only when it holds any character, spaces included, so an empty paragraph leaves no
// extra blank line.
void DocumentBuilder::closeParagraph(const HtmlTag& tag) {
    m_paragraphOpen = false;
    if (lineHoldsText(false)) {
        newline();
    }
    restore(tag.name);
}

// H1 to H5 (the tag table holds only those names).
void DocumentBuilder::openHeading(const HtmlTag& tag) {
    // The digit after the H: "H3" gives 3. Only H1 to H5 reach here, so kGrowth[level - 1] stays
    // in range.
    const int level = tag.name[1].unicode() - u'0';
    if (m_paragraphOpen) {
        newline();
    }
    save(tag.name);
    newline();
    // H1 gets a blank line before it and bold, H3 plain bold italic, and H4 and H5 plain bold. H2
    // keeps the current style and only grows.
    if (level == 1) {
        newline();
        setBold(true);
    } else if (level == 3) {
        setPlain();
        setBold(true);
        fmt().setFontItalic(true);
    } else if (level >= 4) {
        setPlain();
        setBold(true);
    }
    static constexpr int kGrowth[] = {12, 7, 5, 2, 1};
    // Sizes grow from the current one: at 12 points, H1 becomes 24, H2 19, H3 17, H4 14 and H5 13.
    setSize(size() + kGrowth[level - 1]);
    // ALIGN is applied before the style rules, so a CSS text alignment for the heading wins over
    // it. Without ALIGN, the current alignment stays.
    const QString align = tag.attr(QStringLiteral("ALIGN")).toUpper();
    if (align == u"LEFT") {
        setAlignment(Qt::AlignLeft);
    } else if (align == u"RIGHT") {
        setAlignment(Qt::AlignRight);
    } else if (align == u"CENTER") {
        setAlignment(Qt::AlignHCenter);
    }
    applyStyles(tag);
}

void DocumentBuilder::closeHeading(const HtmlTag& tag) {
    // Only H1 to H3 end their line when closing; after H4 and H5 the line is left to what follows.
    if (tag.name[1] <= u'3') {
        newline();
    }
    restore(tag.name);
}

// A first list moves m_depth from 0 to 1. OL starts its counter at 0 so the first item shows "1.",
// while UL sets -1 for bullets.
void DocumentBuilder::openList(const HtmlTag& tag) {
    if (m_depth >= kMaxListDepth) {
        ++m_overflowDepth; // deeper lists carry on as items of the deepest level
        newline();
        return;
    }
    m_depth = std::max(1, m_depth + 1);
    m_justOpened = true;
    m_counter[m_depth] = tag.name == u"OL" ? 0 : -1;
    // A list that opens starts without an indented item, also where an earlier list at
    // this level left its mark.
    m_itemIndented[m_depth] = false;
    newline();
}

// Overflowed lists close first, one per closing, with only a newline. Stray closings with no open
// list do nothing. The branch follows the closing tag's name: /UL always takes one indent step
// away, while /OL takes a step away when the enclosing level's item was indented and another when
// the outermost list closes.
void DocumentBuilder::closeList(const HtmlTag& tag) {
    if (m_overflowDepth > 0) {
        --m_overflowDepth;
        newline();
        return;
    }
    if (m_depth == 0) {
        return;
    }
    newline();
    m_justOpened = false;
    if (tag.name != u"OL") {
        changeIndents(-kIndentStepPt, 0);
        --m_depth;
    } else {
        --m_counter[m_depth];
        --m_depth;
        if (m_itemIndented[m_depth]) {
            changeIndents(-kIndentStepPt, 0);
        }
        if (m_depth == 0) {
            changeIndents(-kIndentStepPt, 0);
        }
    }
}

// An item at a level that already has an indented item first ends that item's line (unless the
// list has just opened) and takes its indent away. It then starts a new line indented one step.
// Example: in an OL, the second LI gives a newline, -10, a newline, +10 and "2. ". An LI outside
// any list uses level 0 and always gets a bullet.
void DocumentBuilder::openListItem(const HtmlTag&) {
    const int level = m_depth;
    if (m_itemIndented[level]) {
        m_itemIndented[level] = false;
        if (!m_justOpened) {
            newline();
        }
        changeIndents(-kIndentStepPt, 0);
    }
    newline();
    if (!m_itemIndented[level]) {
        changeIndents(kIndentStepPt, 0);
        m_itemIndented[level] = true;
    }
    if (level >= 1 && m_counter[level] >= 0) {
        ++m_counter[level];
        insert(QString::number(m_counter[level]) + QStringLiteral(". "));
    } else {
        insert(QStringLiteral("\u2022  "));
    }
    m_justOpened = false;
}

// Puts back the attributes from before the link, then sets the newest record's length. The length
// runs from the record's start to the caret, so it includes any "[FILE] " prefix. Anchor records
// keep their length.
void DocumentBuilder::closeLink(const HtmlTag&) {
    putBack(m_linkSaved);
    if (!m_ctx.urls->isEmpty() && m_ctx.urls->last().rec.kind != kLinkAnchor) {
        auto& rec = m_ctx.urls->last().rec;
        rec.length = caret().position() - rec.start;
    }
}

void DocumentBuilder::openLink(const HtmlTag& tag) {
    m_linkSaved = snapshot();
    fmt().setFontUnderline(true);
    fmt().setForeground(kLinkColor);
    const QString href = tag.attr(QStringLiteral("HREF"));
    const QString name = tag.attr(QStringLiteral("NAME"));
    if (!href.isEmpty()) {
        TLinkRec rec;
        rec.start = caret().position();
        QString target = href;
        const QString trimmed = target.trimmed();
        const bool web = trimmed.size() < 600 && !trimmed.contains(u' ') &&
                         (trimmed.startsWith(QStringLiteral("HTTP"), Qt::CaseInsensitive) ||
                          trimmed.contains(QStringLiteral("WWW."), Qt::CaseInsensitive));
        if (web) {
            rec.kind = kLinkWebOrJump;
            if (target.startsWith(QStringLiteral("WWW."), Qt::CaseInsensitive)) {
                target = QStringLiteral("http://") + target;
            }
        } else {
            const QString file = target.startsWith(u'#') ? QString() : resolve(target);
            if (!file.isEmpty()) {
                target = FileUrlText(QFileInfo(file).absoluteFilePath());
            }
            if (target.startsWith(QStringLiteral("file:///"), Qt::CaseInsensitive)) {
                insert(QStringLiteral("[FILE] "));
                rec.kind = kLinkFile;
            } else {
                rec.kind = kLinkWebOrJump;
            }
        }
        m_ctx.urls->append({target, rec});
    } else if (!name.isEmpty()) {
        TLinkRec rec;
        rec.start = caret().position();
        QString anchor = name;
        // NAME="Contents:Intro" makes a contents record "Intro", dropping the 9-character prefix,
        // and ends the line; a plain anchor just marks the position. Both put the attributes back
        // at once, so the text that follows is not shown as a link.
        if (anchor.startsWith(QStringLiteral("Contents:"))) {
            anchor = anchor.mid(9);
            rec.kind = kLinkContents;
            m_ctx.urls->append({anchor, rec});
            putBack(m_linkSaved);
            newline();
            return;
        }
        rec.kind = kLinkAnchor;
        m_ctx.urls->append({anchor, rec});
        putBack(m_linkSaved);
    }
}

// Saved twice: by name for restore(), and in m_preSaved for the font and size, which closePre puts
// back first. The font is Courier New one point smaller than the surrounding text.
void DocumentBuilder::openPre(const HtmlTag& tag) {
    m_inPre = true;
    save(tag.name);
    m_preSaved = snapshot();
    newline();
    setFontName(QStringLiteral("Courier New"));
    setSize(size() - 1);
    applyStyles(tag);
}

void DocumentBuilder::closePre(const HtmlTag& tag) {
    // A closing without an open PRE is ignored, so the attributes are not put back twice.
    if (!m_inPre) {
        return;
    }
    m_inPre = false;
    newline();
    fmt().setFontFamilies(m_preSaved.fontNames);
    setSize(m_preSaved.size);
    restore(tag.name);
}

void DocumentBuilder::openCode(const HtmlTag& tag) {
    save(tag.name);
    m_codeSaved = snapshot();
    setFontName(QStringLiteral("Courier New"));
    setSize(size() - 1);
    applyStyles(tag);
}

void DocumentBuilder::closeCode(const HtmlTag& tag) {
    fmt().setFontFamilies(m_codeSaved.fontNames);
    setSize(m_codeSaved.size);
    restore(tag.name);
}

// Parses the text gathered inside STYLE. m_styleText holds only the last text token onText saw
// there, and it is cleared for the next STYLE block.
void DocumentBuilder::closeStyle(const HtmlTag&) {
    m_inStyle = false;
    m_css.LoadCSSFromString(m_styleText.toStdString());
    m_styleText.clear();
}

void DocumentBuilder::closeFont(const HtmlTag& tag) {
    if (m_inFont) {
        m_inFont = false;
        restore(tag.name);
    }
}

// Steps run in this order, each later one winning: style rules, SIZE, COLOR, FACE, then the STYLE
// attribute. SIZE "+2" adds 6 points and "-1" takes 3, for n from 0 to 1000. A plain 1 to 7 picks
// from kSizes, so SIZE=3 gives 10 points. Anything else keeps the size.
void DocumentBuilder::openFont(const HtmlTag& tag) {
    save(tag.name);
    m_inFont = true;
    applyStyles(tag);
    const QString sizeText = tag.attr(QStringLiteral("SIZE")).trimmed();
    bool ok = false;
    if (sizeText.startsWith(u'+') || sizeText.startsWith(u'-')) {
        const int n = sizeText.mid(1).toInt(&ok);
        if (ok && n >= 0 && n <= 1000) {
            setSize(size() + (sizeText.startsWith(u'+') ? 3 : -3) * n);
        }
    } else {
        static constexpr int kSizes[] = {4, 7, 10, 13, 14, 19, 27};
        const int n = sizeText.toInt(&ok);
        if (ok && n >= 1 && n <= 7) {
            setSize(kSizes[n - 1]);
        }
    }
    const int color = ParseHTMLColor(tag.attr(QStringLiteral("COLOR")).toStdString());
    if (color != -1) {
        setColor(color);
    }
    const QString face = tag.attr(QStringLiteral("FACE"));
    if (!face.isEmpty()) {
        setFontName(face);
    }
    applyStyleAttribute(tag.attr(QStringLiteral("STYLE")));
}

// Saves under the tag's name, then applies the style rules and then the STYLE attribute, so the
// attribute wins.
void DocumentBuilder::openSpan(const HtmlTag& tag) {
    m_inSpan = true;
    save(tag.name);
    applyStyles(tag);
    applyStyleAttribute(tag.attr(QStringLiteral("STYLE")));
}

void DocumentBuilder::closeSpan(const HtmlTag& tag) {
    if (m_inSpan) {
        m_inSpan = false;
        restore(tag.name);
    }
}

// Tables are flattened. Each row is set off by a line of nine dashes, each TD cell starts its own
// line, and the table ends with one more dashed line. TR and TD outside a TABLE do nothing, while
// TH makes bold text wherever it is.
void DocumentBuilder::openTable(const HtmlTag&) {
    newline();
    m_inTable = true;
}

// m_inTable is a flag, so the first closing among nested tables already ends row and cell
// handling.
void DocumentBuilder::closeTable(const HtmlTag&) {
    newline();
    m_inTable = false;
    insert(QStringLiteral("---------"));
    newline();
}

void DocumentBuilder::openTableRow(const HtmlTag&) {
    if (m_inTable) {
        newline();
        insert(QStringLiteral("---------"));
        newline();
    }
}

void DocumentBuilder::openTableCell(const HtmlTag& tag) {
    if (m_inTable) {
        newline();
        applyStyles(tag);
    }
}

void DocumentBuilder::openTableHeading(const HtmlTag& tag) {
    save(tag.name);
    setPlain();
    setBold(true);
    applyStyles(tag);
}

// CITE and Q.
void DocumentBuilder::openCitation(const HtmlTag& tag) {
    save(tag.name);
    fmt().setFontItalic(true);
    applyStyles(tag);
}

// Indents live in the typing attributes, not in the snapshot. The restore right after them
// therefore keeps the 30-point indents on both sides, and only character attributes, alignment and
// background return before the style rules apply.
void DocumentBuilder::openBlockquote(const HtmlTag& tag) {
    save(tag.name);
    newline();
    changeIndents(kQuoteIndentPt, kQuoteIndentPt);
    restore(tag.name);
    applyStyles(tag);
}

// Takes away the same 30 points on both sides and restores the attributes saved at the opening.
void DocumentBuilder::closeBlockquote(const HtmlTag& tag) {
    newline();
    changeIndents(-kQuoteIndentPt, -kQuoteIndentPt);
    restore(tag.name);
}

// HR draws the same rule for its opening and for a closing. The line is a run of plain black
// underscores at 10 points. Their count comes from the view width less the margins, divided by the
// width of '_' in the application's default font.
void DocumentBuilder::rule(const HtmlTag& tag) {
    const Qt::Alignment alignment = m_ctx.typing->alignment;
    const SavedAttributes saved = snapshot();
    if (tag.attr(QStringLiteral("ALIGN")).toUpper() == u"CENTER") {
        setAlignment(Qt::AlignHCenter);
    }
    QString width = tag.attr(QStringLiteral("WIDTH")).toUpper().trimmed();
    if (width.isEmpty()) {
        width = QStringLiteral("60%");
    }
    bool percent = false;
    if (width.endsWith(u'%')) {
        percent = true;
        width.chop(1);
    } else if (width.endsWith(QStringLiteral("PX"))) {
        width.chop(2);
    }
    bool ok = false;
    long long value = width.toLongLong(&ok);
    if (!ok) {
        value = -1;
    }
    setSize(10);
    newline();
    const int available = std::max(0, m_ctx.clientWidthPx - m_ctx.marginWidthPx);
    const int underscore =
        std::max(1, QFontMetrics(QGuiApplication::font()).horizontalAdvance(u'_'));
    // Example: 760 pixels available and an 8-pixel underscore give 96. The default 60% then makes
    // llround(57.6) = 58, and WIDTH=200 gives 200/8 + 1 = 26. A pixel width at least as wide as
    // the available space keeps the full 96.
    long long count = available / underscore + 1;
    if (percent) {
        count = std::llround(static_cast<double>(count) * std::min<long long>(value, 100) / 100.0);
    } else if (value < available) {
        count = value / underscore + 1;
    }
    count = std::clamp<long long>(count, 0, 10000);
    setPlain();
    fmt().setForeground(Qt::black);
    insert(QString(static_cast<qsizetype>(count), u'_'));
    newline();
    // Alignment, colour and size are put back; bold, italic, underline and strikeout stay cleared
    // by setPlain.
    setAlignment(alignment);
    if (saved.color) {
        fmt().setForeground(*saved.color);
    } else {
        fmt().clearForeground();
    }
    setSize(saved.size);
}

// A picture is inserted only when its file resolves and it is a readable JPEG within the size
// limit. Otherwise an "[IMAGE: ...]" placeholder labelled with ALT or the file name goes in as a
// picture link. Its record points at the resolved file or, failing that, at SRC.
void DocumentBuilder::image(const HtmlTag& tag) {
    const QString src = tag.attr(QStringLiteral("SRC"));
    if (src.isEmpty()) {
        return;
    }
    const SavedAttributes saved = snapshot();
    fmt().setFontUnderline(true);
    fmt().setForeground(kLinkColor);

    // A size: a trailing "PX" dropped; "N%" of the client size; a positive whole number as
    // pixels; anything else is not given (-1).
    auto sizeOf = [](QString text, int client, bool percentOfClient) {
        text = text.trimmed().toUpper();
        if (text.endsWith(QStringLiteral("PX"))) {
            text.chop(2);
        }
        bool ok = false;
        if (text.endsWith(u'%')) {
            const int pc = text.left(text.size() - 1).toInt(&ok);
            if (ok && pc > 0 && pc <= 10000) {
                // A percentage scales the client size, so 50% of a 600-pixel view gives 300.
                return percentOfClient ? static_cast<int>(std::lround(client * pc / 100.0)) : -1;
            }
            return -1;
        }
        const int v = text.toInt(&ok);
        return ok && v > 0 ? v : -1;
    };
    const QString classval = tag.attr(QStringLiteral("CLASS"));
    // The tag attribute is the base value. A value for IMG in the style rules replaces it, and a
    // rule for the tag's CLASS replaces that.
    auto pick = [&](const QString& attrName, const char* prop) {
        QString v = tag.attr(attrName);
        const std::string fromTag = m_css.GetValueFromCSS("IMG", prop, "");
        if (!fromTag.empty()) {
            v = QString::fromStdString(fromTag);
        }
        if (!classval.isEmpty()) {
            const std::string fromClass =
                m_css.GetValueFromCSS(classval.toStdString(), prop, "CLASS");
            if (!fromClass.empty()) {
                v = QString::fromStdString(fromClass);
            }
        }
        return v;
    };
    int width = sizeOf(pick(QStringLiteral("WIDTH"), "WIDTH"), m_ctx.clientWidthPx, true);
    int height = sizeOf(pick(QStringLiteral("HEIGHT"), "HEIGHT"), m_ctx.clientHeightPx, true);

    const QString file = resolve(src);
    QImage picture = readPicture(src, file);
    if (!picture.isNull()) {
        // With only one side given, the other keeps the picture's proportions: a 400 x 300 picture
        // with WIDTH=200 gets height 150. With neither given, the natural size is used. Both sides
        // are then held between 1 and 8000.
        if (width > 0 && height <= 0) {
            height =
                static_cast<int>(std::lround(double(width) * picture.height() / picture.width()));
        } else if (height > 0 && width <= 0) {
            width =
                static_cast<int>(std::lround(double(height) * picture.width() / picture.height()));
        }
        if (width <= 0) {
            width = picture.width();
        }
        if (height <= 0) {
            height = picture.height();
        }
        width = std::clamp(width, 1, 8000);
        height = std::clamp(height, 1, 8000);
        if (picture.size() != QSize(width, height)) {
            picture =
                picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        // The picture lives in the document's own resources; the user's clipboard is never
        // touched.
        QTextDocument* doc = caret().document();
        // The key includes the caret position and the file name, so two pictures inserted at
        // different places do not share a resource.
        const QString key = QStringLiteral("pixmora-help-image:%1/%2")
                                .arg(caret().position())
                                .arg(QFileInfo(file).fileName());
        doc->addResource(QTextDocument::ImageResource, QUrl(key), picture);
        QTextImageFormat image;
        image.setName(key);
        image.setWidth(width);
        image.setHeight(height);
        // insertImage adds one character to the document, so positions recorded later count it.
        caret().insertImage(image);
    } else {
        const QString alt = tag.attr(QStringLiteral("ALT"));
        const QString label = alt.isEmpty() ? QFileInfo(src).fileName() : alt;
        const QString placeholder = QStringLiteral("[IMAGE: \"") + label + QStringLiteral("\"]");
        TLinkRec rec;
        rec.start = caret().position();
        rec.length = static_cast<int>(placeholder.size());
        rec.kind = kLinkImage;
        insert(placeholder);
        m_ctx.urls->append({file.isEmpty() ? src : file, rec});
    }
    // Undoes the underlined blue set above, whichever branch ran.
    putBack(saved);
}

// Handles only REL=STYLESHEET with an HREF; both an opening and a closing LINK land here. A sheet
// that cannot be found is logged and skipped. Once loaded, its rules apply to later tags only.
void DocumentBuilder::styleSheetLink(const HtmlTag& tag) {
    if (tag.attr(QStringLiteral("REL")).toUpper() != u"STYLESHEET") {
        return;
    }
    const QString href = tag.attr(QStringLiteral("HREF"));
    if (href.isEmpty()) {
        return;
    }
    const QString file = resolve(href);
    if (file.isEmpty()) {
        qCWarning(lcHelp).noquote()
            << QStringLiteral("Style sheet \"%1\" not loaded: %2").arg(href, noSuchFile());
        return;
    }
    m_css.LoadCSSFromFile(QFile::encodeName(file).toStdString());
}

QString DocumentBuilder::noSuchFile() const {
    return m_folder.isEmpty() ? QStringLiteral("no such file")
                              : QStringLiteral("no such file, as given or in \"%1\"").arg(m_folder);
}

// Refuses, with a logged reason, a missing file, a SRC whose suffix is not .jpg or .jpeg, and a
// file whose header gives no valid size.
QImage DocumentBuilder::readPicture(const QString& src, const QString& file) const {
    const auto notShown = [&](const QString& name, const QString& reason) {
        qCWarning(lcHelp).noquote()
            << QStringLiteral("Picture \"%1\" not shown: %2").arg(name, reason);
        return QImage();
    };
    if (file.isEmpty()) {
        return notShown(src, noSuchFile());
    }
    const QString suffix = QFileInfo(src).suffix().toUpper();
    if (suffix != u"JPG" && suffix != u"JPEG") {
        return notShown(file, QStringLiteral("only JPEG pictures (.jpg, .jpeg) are shown"));
    }
    QImageReader reader(file, "JPEG");
    const QSize natural = reader.size();
    if (!natural.isValid()) {
        return notShown(file, reader.errorString());
    }
    // Pictures past 100 megapixels are refused rather than decoded.
    if (qint64(natural.width()) * natural.height() > 100'000'000) {
        return notShown(file, QStringLiteral("%1 x %2 pixels is more than 100 megapixels")
                                  .arg(natural.width())
                                  .arg(natural.height()));
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        return notShown(file, reader.errorString());
    }
    return picture;
}

// One row of kTagTable: the member to run for the opening tag and the one for the closing tag.
struct TagRule {
    std::u16string_view name; // upper-case; the table is sorted by it
    DocumentBuilder::TagAction open;
    DocumentBuilder::TagAction close; // nullptr: the closing tag does nothing
};

// What each known tag does when it opens and when it closes; any other tag is ignored.
using B = DocumentBuilder;
// Names are compared exactly, so a tag name matches only in the upper case listed here. The
// static_assert below fails the build if an entry is added out of order.
constexpr TagRule kTagTable[] = {
    {u"A", &B::openLink, &B::closeLink},
    {u"B", &B::openBold, &B::closeBold},
    {u"BLOCKQUOTE", &B::openBlockquote, &B::closeBlockquote},
    {u"BR", &B::lineBreak, &B::lineBreak},
    {u"CENTER", &B::openCenter, &B::closeCenter},
    {u"CITE", &B::openCitation, &B::closeSaved},
    {u"CODE", &B::openCode, &B::closeCode},
    {u"FONT", &B::openFont, &B::closeFont},
    {u"H1", &B::openHeading, &B::closeHeading},
    {u"H2", &B::openHeading, &B::closeHeading},
    {u"H3", &B::openHeading, &B::closeHeading},
    {u"H4", &B::openHeading, &B::closeHeading},
    {u"H5", &B::openHeading, &B::closeHeading},
    {u"HEAD", &B::openHead, &B::closeHead},
    {u"HR", &B::rule, &B::rule},
    {u"I", &B::openItalic, &B::closeItalic},
    {u"IMG", &B::image, &B::image},
    {u"LI", &B::openListItem, &B::closeListItem},
    {u"LINK", &B::styleSheetLink, &B::styleSheetLink},
    {u"OL", &B::openList, &B::closeList},
    {u"P", &B::openParagraph, &B::closeParagraph},
    {u"PRE", &B::openPre, &B::closePre},
    {u"Q", &B::openCitation, &B::closeSaved},
    {u"SCRIPT", &B::openScript, &B::closeScript},
    {u"SPAN", &B::openSpan, &B::closeSpan},
    {u"STYLE", &B::openStyle, &B::closeStyle},
    {u"TABLE", &B::openTable, &B::closeTable},
    {u"TD", &B::openTableCell, nullptr},
    {u"TH", &B::openTableHeading, &B::closeSaved},
    {u"TR", &B::openTableRow, nullptr},
    {u"U", &B::openUnderline, &B::closeUnderline},
    {u"UL", &B::openList, &B::closeList},
};
static_assert(std::ranges::is_sorted(kTagTable, {}, &TagRule::name),
              "kTagTable must stay sorted for the binary search in onTag");

// lower_bound finds the first entry not below the name. Only an exact match runs, and a nullptr
// closing action (TD, TR) is skipped.
void DocumentBuilder::onTag(const HtmlTag& tag) {
    const std::u16string_view name(reinterpret_cast<const char16_t*>(tag.name.utf16()),
                                   static_cast<size_t>(tag.name.size()));
    const auto* rule = std::ranges::lower_bound(kTagTable, name, {}, &TagRule::name);
    if (rule == std::end(kTagTable) || rule->name != name) {
        return;
    }
    const TagAction action = tag.closing ? rule->close : rule->open;
    if (action != nullptr) {
        (this->*action)(tag);
    }
}

// Inside STYLE, the raw text from before whitespace collapsing becomes the style text, and nothing
// is inserted. Elsewhere, whitespace is collapsed first (except inside PRE) and entities are
// decoded afterwards, so spaces produced by entities are not affected by the collapsing.
void DocumentBuilder::onText(QString piece) {
    if (m_inHead || m_inScript) {
        return; // the title, scripts and anything else in HEAD are not shown
    }
    if (m_inStyle) {
        m_styleText = piece;
    }
    piece = CollapseWhitespace(std::move(piece), m_inPre);
    if (!m_inStyle && !piece.isEmpty()) {
        insert(DecodeEntities(piece));
    }
}

// Tokens are handled strictly in document order until the End token, and attributes and flags
// carry from one to the next.
void DocumentBuilder::run(const QString& html) {
    HtmlTokenizer tokens(html);
    for (HtmlToken token = tokens.Next(); token.kind != HtmlToken::Kind::End;
         token = tokens.Next()) {
        if (token.kind == HtmlToken::Kind::Text) {
            onText(std::move(token.text));
        } else {
            onTag(token.tag);
        }
    }
}

} // namespace

// A context missing its caret, typing or URL list renders nothing. The builder lives only for this
// call, so style rules and per-tag snapshots start afresh each time, while the typing attributes
// and URL list in ctx carry over.
void RenderHTML(RenderContext& ctx, const QString& html, const QString& folderforCSS) {
    if (ctx.caret == nullptr || ctx.typing == nullptr || ctx.urls == nullptr) {
        return;
    }
    DocumentBuilder builder(ctx, folderforCSS);
    builder.run(html);
}

// Plain concatenation: characters in the path are not percent-encoded.
QString FileUrlText(const QString& absolutePath) {
    // "/home/..." needs two more slashes, "C:/..." three.
    return (absolutePath.startsWith(u'/') ? QStringLiteral("file://")
                                          : QStringLiteral("file:///")) +
           absolutePath;
}

// A font sized in pixels reports a point size of -1 and gets 12 points instead. Alignment and
// indents stay at the TypingAttributes defaults.
TypingAttributes DefaultTypingAttributes(const QFont& font) {
    TypingAttributes t;
    t.character.setFontFamilies(QStringList{font.family()});
    t.character.setFontPointSize(font.pointSizeF() > 0 ? font.pointSizeF() : 12);
    t.character.setFontWeight(QFont::Normal);
    t.character.setFontItalic(false);
    t.character.setFontUnderline(false);
    t.character.setFontStrikeOut(false);
    return t;
}

// Merges, so other block properties stay. Both indents are clamped at 0 and turned into pixels, so
// 10 points become about 13.3 pixels. firstIndentPt sets the whole left margin, not a first-line
// indent.
void ApplyParagraphFormat(QTextCursor& caret, const TypingAttributes& typing) {
    QTextBlockFormat block;
    block.setAlignment(typing.alignment);
    block.setLeftMargin(pointsToPixels(std::max(0.0, typing.firstIndentPt)));
    block.setRightMargin(pointsToPixels(std::max(0.0, typing.rightIndentPt)));
    caret.mergeBlockFormat(block);
}

// The new block copies the current block's format and takes the typing character format. The
// typing paragraph format is then merged in, so indents and alignment follow the latest changes.
void InsertNewline(QTextCursor& caret, const TypingAttributes& typing) {
    caret.insertBlock(caret.blockFormat(), typing.character);
    ApplyParagraphFormat(caret, typing);
}

// CR, LF and a CR-LF pair each start one new block. "a\r\nb" gives "a", a newline and "b", while
// "a\n\nb" leaves an empty block between them. Runs between breaks are inserted whole with the
// typing character format.
void InsertText(QTextCursor& caret, const TypingAttributes& typing, const QString& text) {
    qsizetype from = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (i > from) {
                caret.insertText(text.mid(from, i - from), typing.character);
            }
            InsertNewline(caret, typing);
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
                ++i;
            }
            from = i + 1;
        }
    }
    if (from < n) {
        caret.insertText(text.mid(from), typing.character);
    }
}

} // namespace pixmora
