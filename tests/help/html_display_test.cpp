/*
 * Tests a widget that turns a subset of HTML into a rich-text document. They check the text it
 * shows, character and paragraph formats, lists, links, jump history, scroll positions, pictures,
 * style sheets, warnings and what reaches the clipboard or the desktop. The fixture installs a
 * recording message presenter in SetUp and restores the previous one in TearDown, so each test can
 * read the messages shown to the user. The helpers render, find, formatAt and pointOf tie
 * positions in the plain text to formats and to mouse points. URL handlers are redirected to
 * OpenedUrls objects, so clicks can be checked without opening anything.
 */
#include "help/html_display.h"

#include "mylib/qt/messages.h"
#include "support/qt_log_capture.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace pixmora {
namespace {

// Receives what the display hands to the desktop instead of a browser or file manager.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Every URL handed over, in the order the clicks arrived.
    QList<QUrl> urls;
    // Q_INVOKABLE so QDesktopServices::setUrlHandler can call it by the name "open".
    Q_INVOKABLE void open(const QUrl& url) { urls.append(url); }
};

class HelpDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The raw pointer is taken before the move hands ownership to the presenter slot; the test
        // keeps it only to read the recorded entries.
        auto recorder = std::make_unique<RecordingPresenter>();
        messages = recorder.get();
        // The presenter that was active before is kept so TearDown can put it back and no test
        // leaks its recorder into the next.
        previous = SetMessagePresenter(std::move(recorder));
        display.resize(640, 400);
        // Shown before measuring, so the viewport has its real size after the frame and any scroll
        // bar take their share.
        display.show();
        // The viewport is exactly 600 pixels wide, for the percentages of pictures.
        display.resize(display.width() + 600 - display.viewport()->width(), 400);
        // ASSERT stops the test here, because every width and percentage check below relies on
        // this exact width.
        ASSERT_EQ(display.viewport()->width(), 600);
    }
    void TearDown() override { SetMessagePresenter(std::move(previous)); }

    // Returns the plain text so a test can compare what is visible, with block breaks as newlines;
    // folder is where relative file names are looked up.
    QString render(const QString& html, const QString& folder = QString()) {
        display.InputHTML(html, true, folder);
        return display.toPlainText();
    }
    int find(const QString& text) const {
        // Gives -1 when the text is absent; callers that need a real position assert on it first.
        return static_cast<int>(display.toPlainText().indexOf(text));
    }
    // The character format of the character at a position.
    QTextCharFormat formatAt(int position) const {
        // Selects exactly one character; QTextCursor::charFormat reports the character just before
        // the cursor position, which is the one at position.
        QTextCursor c(display.document());
        c.setPosition(position);
        c.setPosition(position + 1, QTextCursor::KeepAnchor);
        return c.charFormat();
    }
    // A point inside the character at a position, in viewport coordinates.
    QPoint pointOf(int position) const {
        QTextCursor c(display.document());
        c.setPosition(position);
        const QRect r = display.cursorRect(c);
        // Three pixels right of the cursor's left edge lands inside the character instead of on
        // the boundary with the one before it.
        return {r.x() + 3, r.center().y()};
    }

    // Writes a file of the test's own; returns its path.
    static QString writeFile(const QTemporaryDir& dir, const QString& name,
                             const QByteArray& bytes = {}) {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        // With the default empty bytes the file is created empty; QFile closes it when it goes out
        // of scope.
        file.write(bytes);
        return path;
    }

    THelpDisplay display;
    RecordingPresenter* messages = nullptr;
    std::unique_ptr<MessagePresenter> previous;
};

TEST_F(HelpDisplayTest, WhitespaceAndEntities) {
    struct Case {
        const char* html;
        const char* text;
    };
    // Line breaks vanish entirely, while runs of spaces and tabs shrink to one space outside pre.
    // Unknown or malformed entities stay as written, and number 0 becomes U+FFFD. An unclosed tag
    // or comment drops everything after it.
    const Case cases[] = {
        {"one\r\ntwo", "onetwo"},
        {"one  \t two", "one two"},
        {"<pre>one\ntwo  x</pre>", "\none\ntwo  x\n"},
        {"&amp;lt;", "&lt;"},
        {"&eacute;&Oslash;&bogus;&#65;", "\u00E9\u00D8&bogus;A"},
        {"&#8364; &#150; &#0;", "\u20AC \u2013 \uFFFD"},
        {"a & b &amp c &alpha;&asymp;", "a & b &amp c a\u02DC"},
        {"&#x41; &#; &; &zzz;", "&#x41; &#; &; &zzz;"},
        {"x<!-- <b>hidden</b> -->y<!---->z", "xyz"},
        {"<head><title>T</title></head>body", "body"},
        {"a<script>var x = 1 < 2;</script>b", "a"}, // "< 2;</script>" is a tag
        {"abc<b", "abc"},
        {"abc<", "abc"},
        {"a<!-- never closed", "a"},
        {"a<!-- x > y", "a y"},
        {"< b >bold</ b >", "bold"},
    };
    for (const auto& c : cases) {
        // The HTML of the failing case is streamed so the report names it.
        EXPECT_EQ(render(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
    }
}

TEST_F(HelpDisplayTest, TagsSetCharacterAndParagraphFormats) {
    render("<p align=\"center\">mid</p><h1>Big</h1><b>bo</b><i>it</i><u>un</u>"
           "<code>cd</code><font size=\"5\" color=\"red\" face=\"Arial\">f</font>"
           "<span style=\"background-color: #FFFF00; font-size: 20px\">s</span>n");
    // Sizes below are checked relative to the widget's own font, so the test holds whatever the
    // default font is.
    const double base = display.font().pointSizeF();
    EXPECT_EQ(display.document()->findBlock(find("mid")).blockFormat().alignment(),
              Qt::AlignHCenter);
    // Only the horizontal part of the alignment is compared, since other flags may be set on a
    // heading block.
    EXPECT_EQ(display.document()->findBlock(find("Big")).blockFormat().alignment() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    const QTextCharFormat big = formatAt(find("Big"));
    // A level-one heading is twelve points larger than the base font and bold, while plain bold
    // text keeps the base size.
    EXPECT_EQ(big.fontPointSize(), base + 12);
    EXPECT_EQ(big.fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(find("bo")).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(find("bo")).fontPointSize(), base);
    EXPECT_TRUE(formatAt(find("it")).fontItalic());
    EXPECT_TRUE(formatAt(find("un")).fontUnderline());
    EXPECT_EQ(formatAt(find("cd")).fontFamilies().toStringList().value(0), "Courier New");
    // Code text is one point smaller than the base.
    EXPECT_EQ(formatAt(find("cd")).fontPointSize(), base - 1);
    const QTextCharFormat f = formatAt(find("f"));
    EXPECT_EQ(f.fontPointSize(), 14); // size 5 is 14 points
    EXPECT_EQ(f.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(f.fontFamilies().toStringList().value(0), "Arial");
    const QTextCharFormat s = formatAt(find("s"));
    EXPECT_EQ(s.fontPointSize(), 20);
    EXPECT_EQ(s.background().color(), QColor(255, 255, 0));
    // "color" is found inside "background-color": the text takes the background's colour.
    EXPECT_EQ(s.foreground().color(), QColor(255, 255, 0));
    // "sn" is the span's last character followed by the plain "n"; +1 checks that the span's size,
    // colours and the earlier underline all end at their closing tags.
    const QTextCharFormat after = formatAt(find("sn") + 1);
    EXPECT_EQ(after.fontPointSize(), base);
    EXPECT_FALSE(after.fontUnderline());
    EXPECT_FALSE(after.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_NE(after.background().color(), QColor(255, 255, 0));
}

TEST_F(HelpDisplayTest, Lists) {
    const QString text = render("<ol><li>a<li>b<li>c</ol><ul><li>x</li></ul>");
    // Ordered items are numbered "1. ", "2. " and so on, with a blank line between items.
    EXPECT_TRUE(text.contains("1. a\n\n2. b\n\n3. c")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\u2022  x"))) << text.toStdString();
    // Unordered items get a bullet and two spaces, and list blocks are indented from the left.
    EXPECT_GT(display.document()->findBlock(find("1. a")).blockFormat().leftMargin(), 0);

    // A second list at the same level is indented like the first.
    render("<ul><li>one</ul><ul><li>two</ul>after");
    // Reads the left margin of the block holding the given text.
    const auto margin = [&](const char* t) {
        return display.document()->findBlock(find(t)).blockFormat().leftMargin();
    };
    EXPECT_GT(margin("one"), 0);
    EXPECT_EQ(margin("two"), margin("one"));
    // Text after the lists returns to no indentation at all.
    EXPECT_EQ(margin("after"), 0);

    // Nested lists: inner items further in; deeper than 20 levels carries on without harm.
    render("<ol><li>outer<ol><li>inner</ol><li>next</ol>");
    EXPECT_GT(margin("inner"), margin("outer"));
    // After the inner list closes, the outer list's indentation and numbering carry on, so the
    // next item is "2.".
    EXPECT_EQ(margin("next"), margin("outer"));
    EXPECT_TRUE(display.toPlainText().contains("2. next"));
    QString deep;
    // One hundred nested lists, each opened with an item and all closed at the end.
    for (int i = 0; i < 100; ++i) {
        deep += QStringLiteral("<ol><li>d%1").arg(i);
    }
    for (int i = 0; i < 100; ++i) {
        deep += QStringLiteral("</ol>");
    }
    deep += "end";
    const QString deepText = render(deep);
    EXPECT_TRUE(deepText.contains("d99"));
    EXPECT_TRUE(deepText.endsWith("end"));
    // Once every list is closed the indentation is back to zero, even though the nesting went far
    // past 20 levels.
    EXPECT_EQ(margin("end"), 0);
}

TEST_F(HelpDisplayTest, WebLinkShowsItsTargetAndHandCursor) {
    render("Visit <a href=\"www.example.com\">the site</a> now");
    ASSERT_EQ(display.URLs().size(), 1);
    const LinkEntry& link = display.URLs()[0];
    EXPECT_EQ(link.target, "http://www.example.com");
    EXPECT_EQ(link.rec.kind, kLinkWebOrJump);
    // The link record covers exactly the visible text: it starts where "the site" starts and its
    // length is 8, the length of "the site".
    EXPECT_EQ(link.rec.start, find("the site"));
    EXPECT_EQ(link.rec.length, 8);
    const QTextCharFormat f = formatAt(find("site"));
    EXPECT_TRUE(f.fontUnderline());
    // Links are underlined and drawn in pure blue; the text after the closing tag is not.
    EXPECT_EQ(f.foreground().color(), QColor(0, 0, 255));
    EXPECT_FALSE(formatAt(find("now")).fontUnderline());

    QStatusBar bar;
    display.SetStatusBar(&bar);
    // Hovering a link puts its target in the status bar and turns the cursor into a pointing hand.
    QTest::mouseMove(display.viewport(), pointOf(find("site")));
    EXPECT_EQ(bar.currentMessage(), "http://www.example.com");
    EXPECT_EQ(display.viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Moving onto plain text clears the message and brings back the arrow.
    QTest::mouseMove(display.viewport(), pointOf(find("Visit")));
    EXPECT_EQ(bar.currentMessage(), "");
    EXPECT_EQ(display.viewport()->cursor().shape(), Qt::ArrowCursor);
    // Detached before the local bar is destroyed at the end of the test.
    display.SetStatusBar(nullptr);
}

TEST_F(HelpDisplayTest, InDocumentJumpAndHistory) {
    // The link's "#intro" must find the anchor named "INTRO", so the match ignores letter case.
    QString html = "<a href=\"#intro\">go</a>";
    // Eighty paragraphs push the anchor below the first screen, so a working jump must also
    // scroll.
    for (int i = 0; i < 80; ++i) {
        html += QStringLiteral("<p>filler %1</p>").arg(i);
    }
    html += "<a name=\"INTRO\">Intro</a> text";
    render(html);
    // Starts from a scroll value of zero, so the greater-than check below proves the view moved.
    display.ScrollToTop();
    const int link = find("go");
    const int anchor = find("Intro");
    QTest::mouseClick(display.viewport(), Qt::LeftButton, {}, pointOf(link));
    EXPECT_EQ(display.textCursor().position(), anchor);
    EXPECT_GT(display.verticalScrollBar()->value(), 0);
    EXPECT_FALSE(formatAt(anchor).fontUnderline()); // an anchor is not shown as a link
    display.HistoryGoBack();
    // Going back returns to the link, allowing one character either way.
    EXPECT_LE(std::abs(display.textCursor().position() - link), 1);
    display.HistoryGoForwards();
    EXPECT_EQ(display.textCursor().position(), anchor);
}

// Saving the scroll line and scrolling back to it must land on the same line, with nothing of
// the line above showing; headings of other sizes give lines of uneven heights.
TEST_F(HelpDisplayTest, ScrollLineComesBackWithoutDrift) {
    QString html;
    for (int i = 0; i < 100; ++i) {
        html += QStringLiteral("<p>Line %1</p>").arg(i);
        if (i % 7 == 0) {
            html += QStringLiteral("<h3>Heading %1</h3>").arg(i);
        }
    }
    render(html);
    QTextDocument* doc = display.document();
    QScrollBar* bar = display.verticalScrollBar();
    ASSERT_GT(doc->blockCount(), 150);
    for (int line : {1, 2, 5, 16, 17, 40, 41, 99}) {
        display.ScrollToLine(line);
        EXPECT_EQ(display.GetScrollLine(), line);
        // The bottom of the block above, in view coordinates, must be at or above the view's top
        // edge, within half a pixel.
        const QRectF above =
            doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(line - 1));
        EXPECT_LE(above.bottom() - bar->value(), 0.5) << "the line above shows, line " << line;
        // Scrolling also moves the text cursor to the start of that line.
        EXPECT_EQ(display.textCursor().position(), doc->findBlockByNumber(line).position());
    }
    display.ScrollToLine(30);
    for (int i = 0; i < 5; ++i) {
        display.ScrollToLine(display.GetScrollLine());
    }
    EXPECT_EQ(display.GetScrollLine(), 30);
    display.ScrollToLine(0);
    EXPECT_EQ(bar->value(), 0); // the first line keeps the text's top margin above it
    EXPECT_EQ(display.GetScrollLine(), 0);
}

TEST_F(HelpDisplayTest, HistoryKeepsTenSteps) {
    render("text");
    // Adds steps 1 to 11: one more than the history holds.
    for (int i = 1; i <= 11; ++i) {
        display.AddToHistory(i);
    }
    display.AddToHistory(11); // the newest again: nothing
    EXPECT_EQ(display.HistoryCount(), 10);
    // Entry 1 is the newest step, and entry 10 is the oldest one kept.
    EXPECT_EQ(display.HistoryEntry(1), 11);
    EXPECT_EQ(display.HistoryEntry(10), 2); // 0 and 1 were dropped
    // Twelve steps back, more than there are entries, stop at step 10 (the oldest); going forward
    // from there gives 9.
    for (int i = 0; i < 12; ++i) {
        display.HistoryGoBack();
    }
    EXPECT_EQ(display.HistoryStep(), 10);
    display.HistoryGoForwards();
    EXPECT_EQ(display.HistoryStep(), 9);
}

TEST_F(HelpDisplayTest, ContentsMarkers) {
    // Only anchors whose names start with "Contents:" become contents entries; the label drops
    // that prefix and the trailing spaces.
    render("<a name=\"Contents:Getting started  \"></a><h2>Getting started</h2>"
           "<a name=\"plain\">x</a>");
    display.AddContentsMarker("Added later");
    // A label holding a double quote adds no entry, so only two entries exist.
    display.AddContentsMarker("has \"quote\"");
    ASSERT_EQ(display.Contents().size(), 2);
    EXPECT_EQ(display.Contents()[0].label, "Getting started");
    EXPECT_EQ(display.Contents()[0].position, 0);
    EXPECT_EQ(display.Contents()[1].label, "Added later");
    EXPECT_FALSE(formatAt(find("Getting")).fontUnderline());
    // The anchor named "plain" is kept as a link record of the anchor kind, not as a visible link.
    EXPECT_EQ(display.URLs()[1].rec.kind, kLinkAnchor);
}

TEST_F(HelpDisplayTest, StyleBlocksAndLinkedSheets) {
    // A style block in the head has no effect: the cited text gets no colour.
    render("<head><style>cite{color:red}</style></head><cite>x</cite>");
    EXPECT_FALSE(formatAt(find("x")).hasProperty(QTextFormat::ForegroundBrush));
    // A style block applies only to the text after it, to both element and class selectors.
    render("<cite>before</cite><style>cite{color:red} .n {font-size:30px}</style><cite>y</cite>"
           "<span class=\"n\">z</span>");
    EXPECT_FALSE(formatAt(find("before")).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(formatAt(find("y")).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatAt(find("z")).fontPointSize(), 30);

    QTemporaryDir dir;
    writeFile(dir, "s.css", "h2 { color: #008000; text-align: center }");
    // The rel value is matched whatever its letter case, the sheet is found relative to the folder
    // given to render, and a missing sheet is skipped.
    render("<link rel=\"Stylesheet\" href=\"s.css\"><link rel=\"stylesheet\" href=\"none.css\">"
           "<h2>green</h2>",
           dir.path());
    EXPECT_EQ(formatAt(find("green")).foreground().color(), QColor(0, 128, 0));
    // The sheet sets both the character colour and the heading's paragraph alignment.
    EXPECT_EQ(display.document()->findBlock(find("green")).blockFormat().alignment(),
              Qt::AlignHCenter);
}

TEST_F(HelpDisplayTest, PicturesAndPlaceholders) {
    QTemporaryDir dir;
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(dir.filePath("pic.JPG"), "JPEG"));
    ASSERT_TRUE(picture.save(dir.filePath("pic.png"), "PNG"));
    // Set beforehand so the check below shows that rendering leaves the clipboard alone.
    QApplication::clipboard()->setText("kept");

    // Only JPEG files are drawn. A PNG shows a placeholder with its alt text, and a missing file
    // shows one with its file name.
    render("<img src=\"pic.JPG\" width=\"50%\"><img src=\"pic.jpg\" height=\"25px\">"
           "<img src=\"pic.png\" alt=\"A PNG\"> <img src=\"sub/gone.jpg\"><img alt=\"x\">",
           dir.path());
    QList<QTextImageFormat> images;
    for (QTextBlock b = display.document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                images.append(it.fragment().charFormat().toImageFormat());
            }
        }
    }
    // "pic.jpg" exists only on file systems that ignore case; there the lower-case name shows the
    // picture too, giving two images.
    const bool caseSensitiveFiles = !QFileInfo::exists(dir.filePath("pic.jpg"));
    ASSERT_EQ(images.size(), caseSensitiveFiles ? 1 : 2);
    // Fifty percent of the 600-pixel viewport is 300 pixels, and the 2:1 picture keeps its
    // proportions, so its height is 150.
    EXPECT_EQ(images[0].width(), 300);
    EXPECT_EQ(images[0].height(), 150);
    // The picture is stored in the document as a resource under the name its image format refers
    // to.
    EXPECT_FALSE(display.document()
                     ->resource(QTextDocument::ImageResource, QUrl(images[0].name()))
                     .isNull());
    const QString text = display.toPlainText();
    EXPECT_TRUE(text.contains("[IMAGE: \"A PNG\"]"));
    EXPECT_TRUE(text.contains("[IMAGE: \"gone.jpg\"]"));
    EXPECT_EQ(display.URLs().last().rec.kind, kLinkImage);
    // The placeholder is recorded as an image link whose length is the whole placeholder text.
    EXPECT_EQ(display.URLs().last().rec.length, QString("[IMAGE: \"gone.jpg\"]").size());
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");

    // Clicking three characters into the placeholder reports the missing picture to the user.
    QTest::mouseClick(display.viewport(), Qt::LeftButton, {}, pointOf(find("[IMAGE: \"gone") + 3));
    ASSERT_FALSE(messages->entries.empty());
    EXPECT_EQ(messages->entries.back().message, "File (image) not found:");
}

// A picture wider than the text column is shown narrower, keeping its proportions, so both its
// edges (a blue and a red band here) stay in view; it never grows past the size the document
// gives it.
TEST_F(HelpDisplayTest, PictureWiderThanTheColumnIsScaledToFit) {
    QTemporaryDir dir;
    // An 800 by 400 picture whose leftmost 40 columns are blue and rightmost 40 are red.
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < 40; ++x) {
            picture.setPixel(x, y, qRgb(0, 0, 255));
            picture.setPixel(picture.width() - 1 - x, y, qRgb(255, 0, 0));
        }
    }
    // High JPEG quality keeps the bands close enough to pure colours for the tolerance below.
    ASSERT_TRUE(picture.save(dir.filePath("wide.jpg"), "JPEG", 95));
    const auto shownSize = [&] {
        // The picture is the only character of its line.
        const QTextBlock block =
            display.document()->findBlock(find(QString(QChar::ObjectReplacementCharacter)));
        const QTextLine line = block.layout()->lineAt(0);
        // The line's natural width and height give the size the picture is drawn at.
        return QSizeF(line.naturalTextWidth(), line.height());
    };
    // Columns of the view's middle row that show the given band colour.
    const auto columnsInView = [&](QColor band) {
        // Samples the row at a quarter of the viewport's height and counts the pixels whose three
        // channels each lie within 60 of the band colour.
        const QImage shot = display.viewport()->grab().toImage();
        int columns = 0;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, shot.height() / 4);
            columns += std::abs(c.red() - band.red()) < 60 &&
                       std::abs(c.green() - band.green()) < 60 &&
                       std::abs(c.blue() - band.blue()) < 60;
        }
        return columns;
    };
    // The text column is the viewport width minus the left and right margins, which are converted
    // from centimetres to pixels.
    const int column = display.viewport()->width() - display.CmToPixels(display.LeftMargin()) -
                       display.CmToPixels(display.RightMargin());

    render("<img src=\"wide.jpg\">", dir.path());
    QSizeF shown = shownSize();
    // The picture fills the column to within one pixel, and its height stays half its width within
    // 1.5 pixels.
    EXPECT_LE(shown.width(), column);
    EXPECT_GE(shown.width(), column - 1);
    EXPECT_NEAR(shown.height(), shown.width() / 2, 1.5);
    EXPECT_GT(columnsInView(Qt::blue), 10);
    EXPECT_GT(columnsInView(Qt::red), 10);

    // Taking 200 pixels off the window shrinks the column by the same amount, and the picture
    // follows it.
    display.resize(display.width() - 200, display.height()); // a narrower window
    shown = shownSize();
    EXPECT_LE(shown.width(), column - 200);
    EXPECT_NEAR(shown.height(), shown.width() / 2, 1.5);
    EXPECT_GT(columnsInView(Qt::blue), 5);
    EXPECT_GT(columnsInView(Qt::red), 5);

    display.resize(display.width() + 200, display.height());
    // A width below the column is used exactly, so the picture is not enlarged to fill the column.
    render("<img src=\"wide.jpg\" width=\"300\">", dir.path()); // narrower than the column
    EXPECT_EQ(shownSize().toSize(), QSize(300, 150));
}

TEST_F(HelpDisplayTest, FileLinksRulesAndTables) {
    QTemporaryDir dir;
    writeFile(dir, "notes.txt");
    render("<a href=\"notes.txt\">notes</a><hr width=\"50%\"><table><tr><td>cell</td></tr>"
           "</table><a href=\"file:///no/such/file.txt\">gone</a>",
           dir.path());
    // Only the two anchors become link records; the rule and the table add none.
    ASSERT_EQ(display.URLs().size(), 2);
    EXPECT_EQ(display.URLs()[0].rec.kind, kLinkFile);
    EXPECT_TRUE(display.URLs()[0].target.startsWith("file:///"));
    EXPECT_TRUE(display.URLs()[0].target.endsWith("/notes.txt"));
    const QString text = display.toPlainText();
    EXPECT_TRUE(text.startsWith("[FILE] notes"));
    // A table is set off by lines of dashes above and below its cells.
    EXPECT_TRUE(text.contains("\n---------\n\ncell\n---------\n"));
    // A horizontal rule is drawn as a run of underscores in black.
    const int rule = find("____");
    ASSERT_GE(rule, 0);
    EXPECT_EQ(formatAt(rule).foreground().color(), QColor(Qt::black));
    // Clicking a file link whose file is gone shows a message, with the local path as its detail.
    QTest::mouseClick(display.viewport(), Qt::LeftButton, {}, pointOf(find("gone")));
    ASSERT_FALSE(messages->entries.empty());
    EXPECT_EQ(messages->entries.back().message, "File not found:");
    EXPECT_EQ(messages->entries.back().detail, "/no/such/file.txt");
}

TEST_F(HelpDisplayTest, LinkToAFileBesideTheDocumentIsAThreeSlashFileUrl) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const QString absolute = QFileInfo(writeFile(dir, "sub/my notes.txt")).absoluteFilePath();
    ASSERT_TRUE(absolute.startsWith('/'));
    render("<a href=\"sub/my notes.txt\">notes</a>", dir.path());
    ASSERT_EQ(display.URLs().size(), 1);
    EXPECT_EQ(display.URLs()[0].rec.kind, kLinkFile);
    EXPECT_EQ(display.URLs()[0].target.toStdString(), ("file://" + absolute).toStdString());

    QStatusBar bar;
    display.SetStatusBar(&bar);
    QTest::mouseMove(display.viewport(), pointOf(find("notes")));
    EXPECT_EQ(bar.currentMessage().toStdString(), ("file://" + absolute).toStdString());
    display.SetStatusBar(nullptr);

    OpenedUrls opened;
    QDesktopServices::setUrlHandler("file", &opened, "open");
    // The click hands the handler the same URL that QUrl::fromLocalFile builds for the file, and
    // no message is shown.
    QTest::mouseClick(display.viewport(), Qt::LeftButton, {}, pointOf(find("notes")));
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(absolute));
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(HelpDisplayTest, LoadsFilesInEitherEncoding) {
    QTemporaryDir dir;
    // Bytes that are not valid UTF-8 still load, mapped to the characters the expectation below
    // shows.
    writeFile(dir, "ansi.html", "caf\xE9 \x93quoted\x94");
    ASSERT_TRUE(display.LoadHTMLFromFile(dir.filePath("ansi.html"), true));
    EXPECT_EQ(display.toPlainText(), QString::fromUtf8("caf\u00E9 \u201Cquoted\u201D"));
    // A missing file returns false, shows one message, and leaves the document already shown
    // untouched.
    EXPECT_FALSE(display.LoadHTMLFromFile(dir.filePath("missing.html"), true));
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].message, "File not found.");
    EXPECT_EQ(display.toPlainText(), QString::fromUtf8("caf\u00E9 \u201Cquoted\u201D"));
}

// A document, style sheet or picture that cannot be read leaves one warning in "pixmora.help"
// with its path and the reason; what can be read leaves none.
TEST_F(HelpDisplayTest, WhatCannotBeReadIsLoggedOnceWithItsReason) {
    QTemporaryDir dir;
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(dir.filePath("good.jpg"), "JPEG"));
    ASSERT_TRUE(picture.save(dir.filePath("pic.png"), "PNG"));
    writeFile(dir, "damaged.jpg", "not a JPEG picture at all");
    writeFile(dir, "good.css");
    // Keeps only the warnings in the help category.
    const auto warnings = [](const test::QtLogCapture& log) {
        return log.Lines("pixmora.help", QtWarningMsg);
    };

    {
        test::QtLogCapture log;
        // Files that can be read leave no warning.
        render("<link rel=\"stylesheet\" href=\"good.css\"><img src=\"good.jpg\">", dir.path());
        EXPECT_TRUE(warnings(log).isEmpty()) << warnings(log).join('\n').toStdString();
    }
    struct Case {
        const char* html;
        QString expected; // the one warning
    };
    // A missing file is named as it was given, while a file that exists but cannot be shown is
    // named by its full path. The damaged picture's reason is left open after the colon.
    const Case cases[] = {
        {"<img src=\"gone.jpg\">",
         "Picture \"gone.jpg\" not shown: no such file, as given or in \"" + dir.path() + "\""},
        {"<img src=\"pic.png\">", "Picture \"" + dir.filePath("pic.png") +
                                      "\" not shown: only JPEG pictures (.jpg, .jpeg) are shown"},
        {"<img src=\"damaged.jpg\">",
         "Picture \"" + dir.filePath("damaged.jpg") + "\" not shown: "},
        {"<link rel=\"stylesheet\" href=\"gone.css\">",
         "Style sheet \"gone.css\" not loaded: no such file, as given or in \"" + dir.path() +
             "\""},
    };
    for (const Case& c : cases) {
        test::QtLogCapture log;
        render(c.html, dir.path());
        ASSERT_EQ(warnings(log).size(), 1) << c.html;
        EXPECT_TRUE(warnings(log)[0].startsWith(c.expected))
            << warnings(log)[0].toStdString() << "\n"
            << c.expected.toStdString();
    }

    test::QtLogCapture log;
    // A help document that cannot be found leaves exactly one warning with its path.
    EXPECT_FALSE(display.LoadHTMLFromFile(dir.filePath("missing.html"), true));
    EXPECT_EQ(warnings(log), QStringList{"Help document \"" + dir.filePath("missing.html") +
                                         "\" not loaded: no such file"});
}

TEST_F(HelpDisplayTest, BadInputEndsOrGoesOn) {
    // One attribute value of 200,000 characters.
    const QString longValue(200000, QChar(u'x'));
    const QString cases[] = {
        "<a href=" + longValue + ">v</a>",
        "<p align>x</p><font size= color=>y</font><img src=>",
        QString(20000, QChar(u'<')),
        QString::fromLatin1("\x01\x02\xff\xfe<b>\x00\x7f</b>", 12),
        QString(10000, QChar(u'&')),
        "<style>" + QString(10000, QChar(u'{')) + "</style><style>/*/*/*</style><b>ok</b>",
        "<ul></ul></ul></ol></li><li>x",
    };
    for (const auto& html : cases) {
        // Each case must finish rendering; only the last one's text is checked.
        render(html);
    }
    // The stray closing tags leave empty blocks before the lone bullet item.
    EXPECT_EQ(display.toPlainText(), QStringLiteral("\n\n\n\n\u2022  x"));
    QString big;
    // Reserving the two million characters up front spares the loop from growing the string step
    // by step.
    big.reserve(2'000'000);
    while (big.size() < 2'000'000) {
        big += "word <b>bold</b> &amp; more\n";
    }
    render(big);
    // A document of about two million characters still renders more than a million characters of
    // text.
    EXPECT_GT(display.toPlainText().size(), 1'000'000);
}

TEST_F(HelpDisplayTest, DirectOutputAndAuthoringAids) {
    // Starts from an empty document, so the plain text below holds only what these calls add.
    display.Clear();
    display.AddMainHeading("Main");
    display.AddSubHeading("Sub", QColor(Qt::red));
    display.AddText("text");
    display.AddLine("line");
    display.AddBlankLine();
    // Each heading is followed by a blank line, and AddBlankLine adds the final newline.
    EXPECT_EQ(display.toPlainText(), "Main\n\nSub\n\ntext\nline\n");
    EXPECT_EQ(formatAt(find("Main")).fontWeight(), QFont::Bold);
    // The sub-heading is italic and centred, the main heading bold, and plain text left-aligned.
    EXPECT_TRUE(formatAt(find("Sub")).fontItalic());
    EXPECT_EQ(display.document()->findBlock(find("Sub")).blockFormat().alignment(),
              Qt::AlignHCenter);
    EXPECT_EQ(display.document()->findBlock(find("text")).blockFormat().alignment(), Qt::AlignLeft);

    QString html;
    for (int i = 0; i < 60; ++i) {
        html += "<b>it's</b> ";
    }
    // The CRLF and 250 characters with no break check how the converter splits its output lines.
    html += "\r\n" + QString(250, QChar(u'y'));
    const QString literals = display.ConvertLongHTMLStringToStringLiterals(html);
    // The output opens with "HTML = " and a CRLF, quotes each piece in apostrophes, doubles any
    // apostrophe inside, and ends with "';".
    EXPECT_TRUE(literals.startsWith("HTML = \r\n'<b>it''s</b> "));
    EXPECT_TRUE(literals.endsWith("y';"));
    // Every output line, split at CRLF, stays within 404 characters.
    for (const QString& line : literals.split("\r\n")) {
        EXPECT_LE(line.size(), 2 + 200 * 2 + 2);
    }
    // The result is also put on the clipboard, and a message tells the user so.
    EXPECT_EQ(QApplication::clipboard()->text(), literals);
    ASSERT_FALSE(messages->entries.empty());
    EXPECT_EQ(messages->entries.back().message,
              "HTML in string literals has been placed on the clipboard");
}

TEST_F(HelpDisplayTest, ClicksOpenWebAddressesAndFilesOnly) {
    OpenedUrls opened;
    // Handlers are installed for schemes the display should refuse as well as for those it opens,
    // so a refused click would still show up.
    const char* schemes[] = {"http", "https", "file", "calc", "javascript"};
    for (const char* scheme : schemes) {
        QDesktopServices::setUrlHandler(scheme, &opened, "open");
    }
    QTemporaryDir dir;
    const QString notes = writeFile(dir, "notes.txt");
    render("<a href=\"https://ffmpeg.org\">web</a> <a href=\"calc:run\">calc</a> "
           "<a href=\"javascript:alert(1)\">js</a> <a href=\"notes.txt\">file</a>",
           dir.path());
    // Clicked in this order, so the accepted URLs arrive in the order checked below.
    for (const char* word : {"web", "calc", "js", "file"}) {
        QTest::mouseClick(display.viewport(), Qt::LeftButton, {}, pointOf(find(word)));
    }
    // Removed again so these handlers do not stay registered after the test.
    for (const char* scheme : schemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    // Only the https address and the file reach a handler; the calc and javascript links are
    // refused without any message.
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(opened.urls[0], QUrl("https://ffmpeg.org"));
    EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile(QFileInfo(notes).absoluteFilePath()));
    EXPECT_TRUE(messages->entries.empty());
}

} // namespace
} // namespace pixmora

#include "html_display_test.moc"
