/*
 * Renders help HTML into a read-only rich-text view and makes its links and anchors work. The load
 * path runs LoadHTMLFromFile or SetHTML, then InputHTML, then RenderHTML. RenderHTML is handed a
 * RenderContext that points at the shared typing attributes (m_typing) and the link records
 * (FURLs). UpdateContents then rebuilds the contents list from those records. The Add* methods
 * write straight into the document with the same m_typing, so colours and sizes they leave behind
 * carry over to later text. Mouse hover and clicks map a viewport point to a character, then to a
 * link record, then to an in-document jump, a local file or a web address. FHistory/FHCt/FPt hold
 * the back and forward positions.
 */
#include "help/html_display.h"

#include "help/css_processing.h"
#include "help/text_codec.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/messages.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QUrl>

#include <cmath>

namespace pixmora {

namespace {

// Reads a whole file and decodes it as a help file; false, with the reason logged, when it
// cannot be read.
bool readHelpFile(const QString& fileName, QString& text) {
    // Logs the file name and the reason, then returns false, so each failure branch below can
    // return it directly.
    const auto notLoaded = [&](const QString& reason) {
        qCWarning(lcHelp).noquote()
            << QStringLiteral("Help document \"%1\" not loaded: %2").arg(fileName, reason);
        return false;
    };
    // Checked before opening, so a missing path or a directory gets a plain "no such file" reason
    // and not a device error.
    if (!QFileInfo(fileName).isFile()) {
        return notLoaded(QStringLiteral("no such file"));
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return notLoaded(file.errorString());
    }
    const QByteArray bytes = file.readAll();
    // A read that fails partway is refused, so a half-read document is never shown.
    if (file.error() != QFileDevice::NoError) {
        return notLoaded(file.errorString());
    }
    // The decoder returns UTF-8 bytes, which is why the result is built with fromUtf8.
    const std::string decoded =
        DecodeHelpFileBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
    text = QString::fromUtf8(decoded.data(), qsizetype(decoded.size()));
    return true;
}

// Web addresses are handed to the desktop only for these schemes, so that a help document cannot
// make the desktop start a program.
bool isOpenableWebAddress(const QUrl& url) {
    // The scheme is lower-cased, so "HTTP" and "Mailto" pass; an empty scheme, "file" or any other
    // scheme gives false.
    const QString scheme = url.scheme().toLower();
    return url.isValid() &&
           (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"ftp");
}

// The help document's pictures, drawn no wider than the text column they stand in and with their
// proportions kept, so a picture wider than the window is scaled down instead of cut off at the
// right. It takes the place of the document layout's own image handler; a picture narrower than
// the column keeps the size the document gives it.
class ColumnFittingImages : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    // The size comes from the image format's width and height; if either is missing, the picture's
    // own size replaces both. A wider picture is then scaled to the column with its ratio kept:
    // 1200x600 in an 800 px column gives 800x400.
    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument,
                         const QTextFormat& format) override {
        const QTextImageFormat image = format.toImageFormat();
        QSizeF size(image.width(), image.height());
        if (size.width() <= 0 || size.height() <= 0) {
            size = picture(doc, image).size();
        }
        const double column = columnWidth(doc, posInDocument);
        // A column of 0 means the document has no text width yet, so no limit is applied.
        if (size.width() > column && column > 0) {
            size = QSizeF(column, size.height() * column / size.width());
        }
        return size;
    }

    // Draws the whole image into the rect sized by intrinsicSize, so any scaling happens here; a
    // missing resource draws nothing.
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int,
                    const QTextFormat& format) override {
        const QImage shown = picture(doc, format.toImageFormat());
        if (shown.isNull()) {
            return;
        }
        // save/restore keeps the smooth-scaling hint from affecting the rest of the document's
        // painting.
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect, shown);
        painter->restore();
    }

private:
    // The resource may be held as a QImage or as a QPixmap, so both are tried; an unknown name
    // yields a null image.
    static QImage picture(QTextDocument* doc, const QTextImageFormat& image) {
        const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(image.name()));
        if (resource.canConvert<QImage>()) {
            return resource.value<QImage>();
        }
        return resource.value<QPixmap>().toImage();
    }

    // The width a line of the picture's paragraph has: the text width less the page margins and
    // the paragraph's indents.
    static double columnWidth(QTextDocument* doc, int position) {
        const double text = doc->textWidth();
        if (text <= 0) {
            return 0; // not laid out to a width: no limit
        }
        const QTextFrameFormat page = doc->rootFrame()->frameFormat();
        const QTextBlockFormat paragraph = doc->findBlock(position).blockFormat();
        // The floor of 1 keeps the width positive even when margins exceed the text width, so
        // intrinsicSize still scales to a usable size.
        return std::max(1.0, text - 2 * doc->documentMargin() - page.leftMargin() -
                                 page.rightMargin() - 2 * (page.border() + page.padding()) -
                                 paragraph.leftMargin() - paragraph.rightMargin());
    }
};

} // namespace

THelpDisplay::THelpDisplay(QWidget* parent)
    : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(true);
    setUndoRedoEnabled(false);
    // There is never a horizontal scroll bar: lines wrap to the width, and pictures are narrowed
    // by ColumnFittingImages.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A zero-width cursor, together with the NoFocus policy set by SetHideTheCaret, keeps the
    // caret out of sight.
    setCursorWidth(0);
    setFont(QFont(QStringLiteral("Calibri"), 12));
    // Tracking lets mouseMoveEvent run without a button held, which drives the hand cursor and the
    // status-bar link text.
    viewport()->setMouseTracking(true);
    // The handler is parented to this display, so it lives exactly as long as the widget whose
    // layout uses it.
    document()->documentLayout()->registerHandler(QTextFormat::ImageObject,
                                                  new ColumnFittingImages(this));
    SetHideTheCaret(true);
    applyMargins();
    resetTyping();
}

THelpDisplay::~THelpDisplay() = default;

int THelpDisplay::CmToPixels(double cm) const {
    // Example: at 96 dpi, 1 cm gives 96 / 2.54 = 37.8, rounded to 38 px.
    return static_cast<int>(std::lround(logicalDpiY() * cm / 2.54));
}

void THelpDisplay::applyMargins() {
    QTextDocument* doc = document();
    // With the document margin at zero, the root frame margins set below are the only side
    // margins.
    doc->setDocumentMargin(0);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(CmToPixels(m_leftMargin));
    // A right margin of -1 means "same as the left margin".
    frame.setRightMargin(CmToPixels(m_rightMargin == -1 ? m_leftMargin : m_rightMargin));
    frame.setTopMargin(2);
    frame.setBottomMargin(2);
    doc->rootFrame()->setFrameFormat(frame);
}

void THelpDisplay::SetLeftMargin(double cm) {
    m_leftMargin = cm;
    applyMargins();
}

void THelpDisplay::SetRightMargin(double cm) {
    m_rightMargin = cm;
    applyMargins();
}

void THelpDisplay::SetHideTheCaret(bool on) {
    m_hideTheCaret = on;
    setFocusPolicy(on ? Qt::NoFocus : Qt::StrongFocus);
}

void THelpDisplay::resetTyping() {
    // Rebuilds the typing attributes from the widget font, dropping colours and sizes left by
    // earlier Add* calls or renders.
    m_typing = DefaultTypingAttributes(font());
}

// The context holds pointers, not copies, so RenderHTML updates m_typing and FURLs in place.
RenderContext THelpDisplay::context() {
    RenderContext ctx;
    ctx.typing = &m_typing;
    ctx.urls = &FURLs;
    ctx.clientWidthPx = viewport()->width();
    ctx.clientHeightPx = viewport()->height();
    ctx.marginWidthPx = CmToPixels(m_leftMargin + m_rightMargin);
    ctx.windowColor = palette().color(QPalette::Base);
    return ctx;
}

void THelpDisplay::setCaret(int position) {
    QTextCursor c = textCursor();
    // characterCount includes the final paragraph separator, so the last position is count - 1. A
    // stored position beyond a shortened document lands at the end, and a negative one lands at 0.
    c.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    setTextCursor(c);
}

// The "File not found" message appears only when the path is not a file; a file that exists but
// cannot be read is only logged.
bool THelpDisplay::LoadHTMLFromFile(const QString& fileName, bool clearing) {
    QString text;
    if (!readHelpFile(fileName, text)) {
        if (!QFileInfo(fileName).isFile()) {
            ShowInfo(MessageKind::Error, QStringLiteral("File not found."), fileName);
        }
        return false;
    }
    // Unless refreshing, the view goes to the top both before and after the insert. While
    // refreshing, the reader's place is kept.
    if (!m_refreshing) {
        ScrollToTop();
    }
    InputHTML(text, clearing, QFileInfo(fileName).absolutePath());
    if (!m_refreshing) {
        ScrollToTop();
    }
    return true;
}

void THelpDisplay::InputHTML(const QString& html, bool clearing, const QString& folderforCSS) {
    // The wait cursor and m_loading bracket the render; while m_loading is set, SetHTML only
    // records its text.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_loading = true;
    try {
        if (clearing) {
            // Only a clearing input resets the document and the base folder. A later non-clearing
            // call with an empty folder falls back to this m_folder.
            Clear();
            m_folder = folderforCSS;
        }
        // Repaints are held off for the whole render, so the viewport is not redrawn after each
        // insert.
        viewport()->setUpdatesEnabled(false);
        QTextCursor caret = textCursor();
        caret.clearSelection();
        RenderContext ctx = context();
        ctx.caret = &caret;
        // The edit block makes the render one document change, so the layout is updated once at
        // the end.
        caret.beginEditBlock();
        RenderHTML(ctx, html, folderforCSS.isEmpty() ? m_folder : folderforCSS);
        caret.endEditBlock();
        setTextCursor(caret);
        viewport()->setUpdatesEnabled(true);
        // Runs after every input, so a marker added by AddContentsMarker shows up in the contents
        // list at once.
        UpdateContents();
    } catch (...) {
        // Repaints are turned back on here too; the cursor and m_loading are restored below on
        // both paths.
        viewport()->setUpdatesEnabled(true);
        // Out of memory inside the walk: what was rendered stays.
    }
    QGuiApplication::restoreOverrideCursor();
    m_loading = false;
}

void THelpDisplay::SetHTML(const QString& html) {
    m_html = html;
    // Called during a render (m_loading), the text is stored but not rendered, which avoids
    // re-entering InputHTML.
    if (m_loading) {
        return;
    }
    InputHTML(html, true, QString());
    if (!m_refreshing) {
        ScrollToTop();
    }
}

// Link records and contents go with the text, so no old range points into new text; the history
// restarts with one entry at position 0.
void THelpDisplay::Clear() {
    clear();
    applyMargins();
    resetTyping();
    FURLs.clear();
    m_contents.clear();
    FHCt = 0;
    FPt = 0;
    AddToHistory(0);
    QTextCursor c = textCursor();
    // Gives the empty document's first paragraph the freshly reset typing attributes.
    ApplyParagraphFormat(c, m_typing);
}

void THelpDisplay::UpdateContents() {
    // Entries are built from contents-kind link records, in FURLs order. Trailing spaces and
    // control characters are cut from each label, so "Intro \t" becomes "Intro".
    m_contents.clear();
    for (const auto& entry : FURLs) {
        if (entry.rec.kind != kLinkContents) {
            continue;
        }
        QString label = entry.target;
        while (!label.isEmpty() && label.back().unicode() <= ' ') {
            label.chop(1);
        }
        m_contents.append({label, entry.rec.start});
    }
}

void THelpDisplay::AddContentsMarker(const QString& label) {
    // A label with a double quote is dropped, since it would end the NAME attribute early; the
    // marker goes in at the caret without clearing.
    if (label.contains(u'"')) {
        return;
    }
    InputHTML(QStringLiteral("<A NAME=\"Contents:") + label + QStringLiteral("\">"), false,
              QString());
}

void THelpDisplay::AddToHistory(int position) {
    // The newest entry is at index 0, and a repeat of it is ignored. When the array is full,
    // shifting drops the oldest entry.
    if (FHCt >= 1 && FHistory[0] == position) {
        return;
    }
    for (size_t i = FHistory.size() - 1; i > 0; --i) {
        FHistory[i] = FHistory[i - 1];
    }
    FHistory[0] = position;
    // FHCt is capped at the array size and FPt points back at the newest entry (1-based). Example:
    // [30,10] plus 50 gives [50,30,10], FHCt 3, FPt 1.
    FHCt = std::min(FHCt + 1, static_cast<int>(FHistory.size()));
    FPt = 1;
}

// Back moves FPt toward older entries and stops at FHCt. From FPt 1 with FHCt 3 it goes to 2 and
// shows FHistory[1]; at the oldest entry it shows the same one again.
void THelpDisplay::HistoryGoBack() {
    if (FHCt == 0) {
        return;
    }
    if (FPt < FHCt) {
        ++FPt;
    }
    const int position = FHistory[static_cast<size_t>(FPt - 1)];
    setCaret(position);
    // The caret is already placed, so the scroll does not move it again.
    ScrollLineToTop(document()->findBlock(position).blockNumber(), 0, false);
}

void THelpDisplay::HistoryGoForwards() {
    if (FHCt == 0) {
        return;
    }
    // Forwards moves FPt toward the newest entry and stops at 1.
    if (FPt > 1) {
        --FPt;
    }
    const int position = FHistory[static_cast<size_t>(FPt - 1)];
    setCaret(position);
    ScrollLineToTop(document()->findBlock(position).blockNumber(), 0, false);
}

// line is a paragraph (block) number, not a wrapped visual line; a number past the end does
// nothing.
void THelpDisplay::ScrollLineToTop(int line, int offsetPercent, bool moveCaret) {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(0);
    // The line's top becomes the view's top, so nothing of the line above shows and
    // GetScrollLine() reads this line back. The first line keeps the text's top margin above it.
    const double y = line == 0 ? 0.0 : document()->documentLayout()->blockBoundingRect(block).top();
    // offsetPercent puts the line lower by that share of the view height: 25% of a 400 px view
    // leaves it 100 px below the top. The scroll bar clamps values outside its range.
    bar->setValue(static_cast<int>(std::lround(y - viewport()->height() * offsetPercent / 100.0)));
    if (moveCaret) {
        setCaret(block.position());
    }
}

void THelpDisplay::ScrollToTop() {
    ScrollLineToTop(0, 0, false);
}

void THelpDisplay::ScrollToBottom() {
    const QTextBlock last = document()->lastBlock();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    // The caret goes to the start of the last paragraph, not the very end of the text.
    setCaret(last.position());
}

int THelpDisplay::GetScrollLine() const {
    // A hidden widget has no meaningful viewport, so 0 is reported.
    if (!isVisible()) {
        return 0;
    }
    // One pixel in from the top edge: a line whose top was rounded to the pixel above is still
    // the top one, not the line above it.
    return cursorForPosition(QPoint(0, 1)).blockNumber();
}

void THelpDisplay::ScrollToLine(int line) {
    if (!isVisible()) {
        return;
    }
    // Unlike the history moves, this also puts the caret at the line's start.
    ScrollLineToTop(line, 0, true);
}

void THelpDisplay::AddMainHeading(const QString& text, const QColor& color, const QColor& backcol) {
    QTextCursor caret = textCursor();
    QTextCharFormat& f = m_typing.character;
    m_typing.alignment = Qt::AlignHCenter;
    ApplyParagraphFormat(caret, m_typing);
    if (color.isValid()) {
        f.setForeground(color);
    }
    if (backcol.isValid()) {
        f.setBackground(backcol);
    }
    // The heading's own size and weight apply to its text.
    const double size = f.fontPointSize() > 0 ? f.fontPointSize() : 12;
    // Without an explicit point size, 12 is assumed: 12 becomes 19 for the heading and returns to
    // 12 before the second newline, so the blank line after it is normal size.
    f.setFontPointSize(size + 7);
    f.setFontWeight(QFont::Bold);
    InsertText(caret, m_typing, text);
    InsertNewline(caret, m_typing);
    f.setFontPointSize(size);
    f.setFontWeight(QFont::Normal);
    InsertNewline(caret, m_typing);
    m_typing.alignment = Qt::AlignLeft;
    ApplyParagraphFormat(caret, m_typing);
    // Only the foreground is cleared; a background given here stays in m_typing for later text.
    f.clearForeground();
    setTextCursor(caret);
}

void THelpDisplay::AddSubHeading(const QString& text, const QColor& color, const QColor& backcol) {
    QTextCursor caret = textCursor();
    QTextCharFormat& f = m_typing.character;
    m_typing.alignment = Qt::AlignHCenter;
    ApplyParagraphFormat(caret, m_typing);
    const double size = f.fontPointSize() > 0 ? f.fontPointSize() : 12;
    // The sub-heading is 2 points larger and is italic when m_italicHeading is set. The size is
    // restored before the two newlines, which leave one blank line. The colours it sets stay in
    // m_typing.
    f.setFontPointSize(size + 2);
    f.setFontWeight(QFont::Bold);
    f.setFontItalic(m_italicHeading);
    if (color.isValid()) {
        f.setForeground(color);
    }
    if (backcol.isValid()) {
        f.setBackground(backcol);
    }
    InsertText(caret, m_typing, text);
    f.setFontPointSize(size);
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    InsertNewline(caret, m_typing);
    InsertNewline(caret, m_typing);
    m_typing.alignment = Qt::AlignLeft;
    ApplyParagraphFormat(caret, m_typing);
    setTextCursor(caret);
}

// Plain text in the given colours (invalid colours keep the current ones) for the direct-output
// methods.
void THelpDisplay::plainTyping(const QColor& color, const QColor& backcol) {
    // Resets weight and styles but keeps the font size; invalid colours keep whatever colours
    // earlier calls left.
    QTextCharFormat& f = m_typing.character;
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    f.setFontUnderline(false);
    f.setFontStrikeOut(false);
    if (color.isValid()) {
        f.setForeground(color);
    }
    if (backcol.isValid()) {
        f.setBackground(backcol);
    }
}

void THelpDisplay::AddLine(const QString& text, const QColor& color, const QColor& backcol) {
    plainTyping(color, backcol);
    // AddLine always appends at the end of the document, wherever the caret is; AddText below
    // inserts at the caret.
    QTextCursor caret(document());
    caret.movePosition(QTextCursor::End);
    // An empty document gets no leading paragraph break, so the first line is not preceded by a
    // blank one.
    if (!document()->isEmpty()) {
        InsertNewline(caret, m_typing);
    }
    InsertText(caret, m_typing, text);
    setTextCursor(caret);
}

void THelpDisplay::AddText(const QString& text, const QColor& color, const QColor& backcol) {
    plainTyping(color, backcol);
    QTextCursor caret = textCursor();
    InsertText(caret, m_typing, text);
    setTextCursor(caret);
}

void THelpDisplay::AddBlankLine() {
    // The background is cleared and the palette text colour set, so the blank line and the text
    // after it are plain.
    m_typing.character.clearBackground();
    AddLine(QString(), palette().color(QPalette::Text));
}

QString THelpDisplay::ConvertLongHTMLStringToStringLiterals(const QString& html) {
    QString s = html;
    s.remove(u'\n');
    s.replace(u'\r', u' ');
    // The HTML becomes single-quoted pieces of at most 200 characters, joined by " +" line breaks
    // and ended by ";". Example: 450 characters with the last space in the first 200 at index 180
    // give a first piece of 181 characters.
    constexpr qsizetype kPiece = 200;
    QStringList pieces;
    qsizetype at = 0;
    while (at < s.size()) {
        qsizetype len = std::min(kPiece, s.size() - at);
        if (s.size() - at > kPiece) {
            const QStringView window = QStringView(s).mid(at, kPiece);
            // lastIndexOf gives -1 when absent, so max picks whichever break was found; with
            // neither, the piece is cut hard at 200.
            const qsizetype cut = std::max(window.lastIndexOf(u' '), window.lastIndexOf(u'>'));
            len = cut >= 0 ? cut + 1 : kPiece;
        }
        QString piece = s.mid(at, len);
        // Quotes are doubled after the cut, so a piece's length limit counts source characters,
        // not output characters.
        piece.replace(u'\'', QStringLiteral("''"));
        pieces.append(piece);
        at += len;
    }
    QString result = QStringLiteral("HTML = \r\n");
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        result += u'\'' + pieces[i] + u'\'';
        result += i + 1 < pieces.size() ? QStringLiteral(" +\r\n") : QStringLiteral(";");
    }
    if (pieces.isEmpty()) {
        // Empty input still gives a complete statement: "HTML = " followed by ''; .
        result += QStringLiteral("'';");
    }
    QGuiApplication::clipboard()->setText(result);
    ShowInfo(QStringLiteral("HTML in string literals has been placed on the clipboard"));
    return result;
}

bool THelpDisplay::HTMLFileToStringLiteralsOnClipboard(const QString& fileName) {
    QString text;
    if (!readHelpFile(fileName, text)) {
        // Unlike LoadHTMLFromFile, any read failure here shows "File not found".
        ShowInfo(MessageKind::Error, QStringLiteral("File not found."), fileName);
        return false;
    }
    ConvertLongHTMLStringToStringLiterals(text);
    return true;
}

int THelpDisplay::CharacterAt(const QPoint& viewportPos) const {
    // Adds the scroll offsets to turn a viewport point into document coordinates.
    const QPoint docPos =
        viewportPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // ExactHit makes a point outside any text give -1, not the nearest character.
    const int hit = layout->hitTest(docPos, Qt::ExactHit);
    if (hit < 0) {
        return -1;
    }
    const QTextBlock block = document()->findBlock(hit);
    if (!block.isValid() || block.layout() == nullptr) {
        return -1;
    }
    const QPointF local = QPointF(docPos) - layout->blockBoundingRect(block).topLeft();
    QTextLayout* textLayout = block.layout();
    for (int i = 0; i < textLayout->lineCount(); ++i) {
        const QTextLine line = textLayout->lineAt(i);
        if (local.y() < line.y() || local.y() >= line.y() + line.height()) {
            continue;
        }
        // A point right of a short line's text is blank space, not its last character.
        if (local.x() < line.x() || local.x() >= line.x() + line.naturalTextWidth()) {
            return -1;
        }
        const int index = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        // An index on the paragraph separator is not a character.
        if (index >= block.length() - 1) {
            return -1;
        }
        return block.position() + index;
    }
    return -1;
}

bool THelpDisplay::underlinedOnly(int position) const {
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || position >= block.position() + block.length() - 1) {
        return false; // past the end, or a paragraph break
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (position >= fragment.position() && position < fragment.position() + fragment.length()) {
            const QTextCharFormat f = fragment.charFormat();
            // Link look means underlined but not bold, italic or struck out, so a bold underlined
            // word fails this test.
            return f.fontUnderline() && f.fontWeight() < QFont::Bold && !f.fontItalic() &&
                   !f.fontStrikeOut();
        }
    }
    return false;
}

QString THelpDisplay::LinkTargetAt(int position) const {
    for (const auto& entry : FURLs) {
        // Returns the first covering record; zero-length records, such as anchors, never match.
        if (entry.rec.length >= 1 && position >= entry.rec.start &&
            position < entry.rec.start + entry.rec.length) {
            return entry.target;
        }
    }
    return {};
}

void THelpDisplay::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    const int position = CharacterAt(event->position().toPoint());
    // The hand shows over link-looking text or over any link record's range; the status bar is
    // cleared on every move, then shows the target if there is one.
    bool hand = position >= 0 && underlinedOnly(position);
    if (m_statusBar != nullptr) {
        m_statusBar->clearMessage();
    }
    const QString target = position >= 0 ? LinkTargetAt(position) : QString();
    if (!target.isEmpty()) {
        hand = true;
        if (m_statusBar != nullptr) {
            m_statusBar->showMessage(target);
        }
    }
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void THelpDisplay::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first, so mouse selection still works; only the left button follows
    // links.
    QTextEdit::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int position = CharacterAt(event->position().toPoint());
    if (position >= 0) {
        ClickAt(position);
    }
}

void THelpDisplay::ClickAt(int position) {
    if (!underlinedOnly(position)) {
        return;
    }
    // Walks back over link-looking characters to the start of the run. The link must be a record
    // that starts exactly there and covers the click: a record at 40 of length 10 matches a click
    // at 45.
    int runStart = position;
    while (runStart > 0 && underlinedOnly(runStart - 1)) {
        --runStart;
    }
    const LinkEntry* link = nullptr;
    for (const auto& entry : FURLs) {
        if (entry.rec.start == runStart && entry.rec.length > 0 &&
            position < entry.rec.start + entry.rec.length) {
            link = &entry;
            break;
        }
    }
    if (link == nullptr) {
        return;
    }
    const QString target = link->target;
    if (target.startsWith(u'#')) {
        // "#name" jumps to the first record whose target equals the name, ignoring case; a name
        // with no match does nothing.
        const QString name = target.mid(1);
        for (const auto& entry : FURLs) {
            if (entry.target.compare(name, Qt::CaseInsensitive) == 0) {
                const int before = textCursor().position();
                const int start = entry.rec.start;
                setCaret(start);
                ScrollLineToTop(document()->findBlock(start).blockNumber(), 0, false);
                // Both the old and new positions are pushed, so Back returns to the link: from 45
                // to 300 the history is [300,45,…] and Back shows 45.
                AddToHistory(before);
                AddToHistory(start);
                return;
            }
        }
        return;
    }
    const auto resolveLocal = [this](const QString& path) {
        // The path is left as is when it already exists, is absolute, or there is no base folder.
        // Otherwise it is tried relative to the loaded file's folder, and the original is kept for
        // the message when that fails.
        if (QFileInfo(path).isFile() || m_folder.isEmpty() || !QDir::isRelativePath(path)) {
            return path;
        }
        const QString inFolder = QDir(m_folder).filePath(path);
        return QFileInfo(inFolder).isFile() ? inFolder : path;
    };
    switch (link->rec.kind) {
    case kLinkImage: {
        const QString path = resolveLocal(target);
        if (QFileInfo(path).isFile()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        } else {
            ShowInfo(MessageKind::Warning, QStringLiteral("File (image) not found:"), path);
        }
        break;
    }
    case kLinkFile: {
        // "file:///" comes off; on this platform the path keeps its leading "/".
        QString path = target;
        if (path.startsWith(QStringLiteral("file:///"), Qt::CaseInsensitive)) {
            path = path.mid(7);
            if (path.size() > 2 && path[2] == u':') {
                path = path.mid(1); // a drive letter: "/C:/..." is "C:/..."
            }
        }
        path = resolveLocal(path);
        if (QFileInfo(path).isFile()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        } else {
            ShowInfo(MessageKind::Warning, QStringLiteral("File not found:"), path);
        }
        break;
    }
    case kLinkWebOrJump: {
        const QUrl url(target.trimmed());
        // Addresses with other schemes, or invalid ones, are ignored without a message.
        if (isOpenableWebAddress(url)) {
            QDesktopServices::openUrl(url);
        }
        break;
    }
    default:
        break;
    }
}

void THelpDisplay::resizeEvent(QResizeEvent* event) {
    // The margins live in the document's root frame and follow the width by themselves.
    QTextEdit::resizeEvent(event);
}

void Debug_OutputAllCSSToRichEdit(const TCSS& css, QTextEdit* re) {
    if (re == nullptr) {
        return;
    }
    // Each non-empty line of the CSS listing becomes one appended paragraph; a null target does
    // nothing.
    const QStringList lines = QString::fromStdString(css.DebugListing()).split(u'\n');
    for (const QString& line : lines) {
        if (!line.isEmpty()) {
            re->append(line);
        }
    }
}

} // namespace pixmora

#include "html_display.moc"
