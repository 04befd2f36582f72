#pragma once
// THelpDisplay: a read-only rich-text view that shows an HTML help document rendered by the
// walk of html_render.h, with a link list, contents markers, a ten-step history, link hovering
// and clicking. User-interface thread only.

#include "help/html_render.h"

#include <QColor>
#include <QList>
#include <QTextEdit>

#include <array>

class QStatusBar;

namespace pixmora {

// One contents entry: the marker's label and its character position.
struct ContentsEntry {
    QString label;
    int position = 0;
};

class THelpDisplay : public QTextEdit {
    Q_OBJECT
public:
    explicit THelpDisplay(QWidget* parent = nullptr);
    ~THelpDisplay() override;

    // Colour arguments of the direct-output methods that leave the colour unchanged.
    static QColor NoColor() { return {}; }

    // Renders the file (UTF-8 when its bytes are valid UTF-8, else Windows-1252); a missing file
    // shows "File not found." with the path and returns false, keeping the old content.
    bool LoadHTMLFromFile(const QString& fileName, bool clearing);
    // Renders html; linked style sheets, pictures and files are also looked for in folderforCSS.
    void InputHTML(const QString& html, bool clearing, const QString& folderforCSS);
    QString HTML() const { return m_html; }
    // Stores and, unless a rendering runs, renders the text (clearing first).
    void SetHTML(const QString& html);
    QString Text() const { return toPlainText(); }

    void Clear();
    void UpdateContents();
    void AddContentsMarker(const QString& label);

    void AddToHistory(int position);
    void HistoryGoBack();
    void HistoryGoForwards();
    int HistoryCount() const { return FHCt; }
    int HistoryStep() const { return FPt; }
    int HistoryEntry(int step) const { return FHistory[static_cast<size_t>(step - 1)]; }

    void ScrollToTop();
    void ScrollToBottom();
    // Paragraph-based lines: the first visible one (0 while hidden); writing scrolls to it.
    int GetScrollLine() const;
    void ScrollToLine(int line);
    // Scrolls the line's start to offsetPercent of the view height from the top.
    void ScrollLineToTop(int line, int offsetPercent, bool moveCaret);

    void AddMainHeading(const QString& text, const QColor& color = NoColor(),
                        const QColor& backcol = NoColor());
    void AddSubHeading(const QString& text, const QColor& color = NoColor(),
                       const QColor& backcol = NoColor());
    void AddLine(const QString& text, const QColor& color = NoColor(),
                 const QColor& backcol = NoColor());
    void AddText(const QString& text, const QColor& color = NoColor(),
                 const QColor& backcol = NoColor());
    void AddBlankLine();

    // Authoring aids: an HTML text as source string literals, put on the clipboard.
    QString ConvertLongHTMLStringToStringLiterals(const QString& html);
    bool HTMLFileToStringLiteralsOnClipboard(const QString& fileName);

    // Follows the link at a character position as a click on it would.
    void ClickAt(int position);
    // The character under a point of the viewport, -1 when there is none.
    int CharacterAt(const QPoint& viewportPos) const;
    // The link-list target shown for a character position ("" when none).
    QString LinkTargetAt(int position) const;

    const QList<LinkEntry>& URLs() const { return FURLs; }
    const QList<ContentsEntry>& Contents() const { return m_contents; }

    double LeftMargin() const { return m_leftMargin; }
    double RightMargin() const { return m_rightMargin; }
    void SetLeftMargin(double cm);
    void SetRightMargin(double cm);
    bool ItalicHeading() const { return m_italicHeading; }
    void SetItalicHeading(bool on) { m_italicHeading = on; }
    bool AutoURLs() const { return m_autoURLs; }
    void SetAutoURLs(bool on) { m_autoURLs = on; }
    bool HideTheCaret() const { return m_hideTheCaret; }
    void SetHideTheCaret(bool on);
    bool AllowCopy() const { return m_allowCopy; }
    void SetAllowCopy(bool on) { m_allowCopy = on; }
    QStatusBar* StatusBar() const { return m_statusBar; }
    void SetStatusBar(QStatusBar* bar) { m_statusBar = bar; }
    bool Refreshing() const { return m_refreshing; }
    void SetRefreshing(bool on) { m_refreshing = on; }
    bool Loading() const { return m_loading; }
    // Folder where relative links and pictures of the shown document are looked for.
    QString DocumentFolder() const { return m_folder; }

    // Margin in pixels of a length in centimetres at the screen's density.
    int CmToPixels(double cm) const;

signals:
    void OnURLClick(const QString& url);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void plainTyping(const QColor& color, const QColor& backcol);
    void applyMargins();
    void resetTyping();
    RenderContext context();
    bool underlinedOnly(int position) const;
    void setCaret(int position);

    QString m_html;
    QString m_folder;
    QList<LinkEntry> FURLs; // the links and anchors of the document, in document order
    QList<ContentsEntry> m_contents;
    TypingAttributes m_typing;
    std::array<int, 10> FHistory{}; // character positions; [0] is the newest
    int FHCt = 0;                   // number of history entries in use, 0 to 10
    int FPt = 0;                    // the history step shown, 1 = newest
    double m_leftMargin = 0.3;
    double m_rightMargin = 0.9;
    bool m_italicHeading = true;
    bool m_autoURLs = true;
    bool m_hideTheCaret = true;
    bool m_allowCopy = true;
    bool m_refreshing = false;
    bool m_loading = false;
    QStatusBar* m_statusBar = nullptr;
};

// Appends the listing of a style sheet's rules (TCSS::DebugListing) to a rich-text view.
class TCSS;
void Debug_OutputAllCSSToRichEdit(const TCSS& css, QTextEdit* re);

} // namespace pixmora
