#pragma once
// The document builder of the help display: walks the tokens of a help document
// (html_tokenizer.h) once, from start to end, and inserts each piece of text at a caret with the
// current typing attributes, which the tags change as the walk goes (one entry per tag in a
// table). Works on any QTextDocument, so it can be exercised without a window.
// User-interface thread (or any thread owning the document and a QGuiApplication).

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextCursor;

namespace pixmora {

// Kinds of link records.
enum LinkKind : int {
    kLinkWebOrJump = 0, // a web address or an in-document jump ("#name")
    kLinkContents = 1,  // a contents marker
    kLinkAnchor = 2,    // a named anchor
    kLinkFile = 3,      // a link to a local file
    kLinkImage = 4,     // the placeholder of a picture that could not be shown
};

struct TLinkRec {
    int start = 0;  // character position where the link's text begins
    int length = 0; // characters of the link's text; 0 until the link is closed
    int kind = kLinkWebOrJump;
};

// One entry of the link list: a link target or anchor name with its record.
struct LinkEntry {
    QString target;
    TLinkRec rec;
};

// The typing attributes: what is inserted next takes them. Indents in points.
struct TypingAttributes {
    QTextCharFormat character;
    Qt::Alignment alignment = Qt::AlignLeft;
    double firstIndentPt = 0;
    double rightIndentPt = 0;
};

// Everything one rendering works on; all pointers must stay valid during the call.
struct RenderContext {
    QTextCursor* caret = nullptr;
    TypingAttributes* typing = nullptr;
    QList<LinkEntry>* urls = nullptr;
    int clientWidthPx = 600; // for percentages of images and rules
    int clientHeightPx = 400;
    int marginWidthPx = 0;          // left plus right text margin
    QColor windowColor = Qt::white; // background put back after a style's background colour
};

// The typing attributes of a freshly cleared display: the given font, default colour, plain,
// left-aligned, no indents.
TypingAttributes DefaultTypingAttributes(const QFont& font);

// Renders html at the caret. folderforCSS (may be empty) is the folder where linked style sheets,
// pictures and files are looked for when they are not found as given.
void RenderHTML(RenderContext& ctx, const QString& html, const QString& folderforCSS);

// The link target of a local file as the status bar shows it: "file:///" and the path, with the
// path's own leading "/" counting as the third slash ("file:///home/...", "file:///C:/...").
// Characters are not escaped, so the target reads as the path it names.
QString FileUrlText(const QString& absolutePath);

// Applies the alignment and indents of typing to the caret's paragraph.
void ApplyParagraphFormat(QTextCursor& caret, const TypingAttributes& typing);
// Inserts a paragraph break carrying the typing attributes.
void InsertNewline(QTextCursor& caret, const TypingAttributes& typing);
// Inserts text (line breaks become paragraph breaks) with the typing attributes.
void InsertText(QTextCursor& caret, const TypingAttributes& typing, const QString& text);

} // namespace pixmora
