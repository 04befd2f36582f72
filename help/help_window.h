#pragma once
// Thelpdialog: the window in which help is read: the HTML display, a contents list built from the
// document's contents markers, back and forward, copy of the visible lines, search, a size grip
// and a dark scheme. Created, configured and shown by TvxHelpDialog. User-interface thread only.

#include "help/html_display.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSizeGrip;
class QStatusBar;
class QTimer;
class QToolButton;

namespace pixmora {

enum class TSizeGrip { sgNone, sgStatusBar, sgCustom };

// True while a help window exists (set when one is created, cleared when it is destroyed).
bool HelpWindowExists();

// The find dialog of the help window: text, match case, whole word, "Find Next" and "Cancel".
class THelpFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit THelpFindDialog(QWidget* parent);
    QString FindText() const;
    void SetFindText(const QString& text);
    bool MatchCase() const;
    void SetMatchCase(bool on);
    bool WholeWord() const;
    void SetWholeWord(bool on);

signals:
    void Find();

private:
    QLineEdit* m_text = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_wholeWord = nullptr;
};

class Thelpdialog : public QDialog {
    Q_OBJECT
public:
    explicit Thelpdialog(QWidget* parent = nullptr);
    ~Thelpdialog() override;

    QString Title() const { return Ftitle; }
    void SetTitle(const QString& title);
    QString Text() const { return HelpDisplay->Text(); }
    void SetText(const QString& text);
    QString HTML() const { return HelpDisplay->HTML(); }
    void SetHTML(const QString& html);
    QString HTMLFileName() const { return FHTMLFileName; }
    // Loads the file when nothing is shown yet; a document already shown is not replaced.
    void SetHTMLFileName(const QString& fileName);
    bool AllowCopy() const { return FAllowCopy; }
    void SetAllowCopy(bool on);
    TSizeGrip SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(TSizeGrip grip);
    void SetLeftMargin(double cm) { HelpDisplay->SetLeftMargin(cm); }
    void SetRightMargin(double cm) { HelpDisplay->SetRightMargin(cm); }
    void SetAutoURLs(bool on) { HelpDisplay->SetAutoURLs(on); }
    void SetRefreshing(bool on) { HelpDisplay->SetRefreshing(on); }
    bool ClearOnCloseDialog() const { return FClearOnClose; }
    void SetClearOnCloseDialog(bool on) { FClearOnClose = on; }
    bool ShowAboutButton() const { return FShowAboutButton; }
    void SetShowAboutButton(bool on);
    bool DarkMode() const { return FDarkMode; }
    void SetDarkMode(bool on);
    bool StandAloneHelpViewer = false;
    bool ShowingModally = false;

    void AddMainHeading(const QString& text, const QColor& color = {}, const QColor& back = {});
    void AddSubHeading(const QString& text, const QColor& color = {}, const QColor& back = {});
    void AddLine(const QString& text, const QColor& color = {}, const QColor& back = {});
    void AddText(const QString& text, const QColor& color = {}, const QColor& back = {});
    void AddBlankLine();
    void AddContentsMarker(const QString& label);
    void AddHTML(const QString& html, bool clearing);
    bool AddHTMLFromFile(const QString& fileName, bool clearing);
    void AddToHistory(int position);
    void HistoryGoBack();
    void HistoryGoForwards();
    QString ConvertLongHTMLStringToStringLiterals(const QString& html);
    bool HTMLFileToStringLiteralsOnClipboard(const QString& fileName);
    int GetScrollLine() const;
    void ScrollToLine(int line);

    void Clear();
    void UpdateContents();
    bool JumpToContentItem(const QString& item);
    // Lets the contents list scroll sideways for entries wider than the list.
    void SetContentsHorzScrollbar();

    // Copies the visible lines of the display to the clipboard (the Copy button).
    void CopyVisibleText();
    // The search: StartSearch begins one (Ctrl+F, Search button); FindNext is one "find".
    void StartSearch();
    void FindNext(const QString& text, bool matchCase, bool wholeWord);
    int numfindfound = 0; // matches found since the search began
    int startingpos = 0;  // caret position when the search began

    std::function<void()> OnShow;
    std::function<void()> OnClose;
    std::function<void()> OnDestroy;

    QLabel* contentslabel = nullptr;   // "Contents:" above the contents list
    QListWidget* contentslb = nullptr; // the contents list, one entry per contents marker
    THelpDisplay* HelpDisplay = nullptr;
    QToolButton* backbtn = nullptr;     // "<": one step back in the history
    QToolButton* Forwardsbtn = nullptr; // ">": one step forwards in the history
    QToolButton* copybtn = nullptr;     // "Copy": the visible lines to the clipboard
    QToolButton* findbtn = nullptr;     // "Search": opens HelpFindDialog
    QPushButton* closebtn = nullptr;
    QPushButton* aboutbtn = nullptr; // "?": about this help viewer
    QStatusBar* sb = nullptr;        // status bar: the link under the mouse; carries the size grip
    THelpFindDialog* HelpFindDialog = nullptr;
    QTimer* Timer1 = nullptr; // one tick 10 ms after showing, which hides the caret

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutControls();
    void chooseContentsEntry(int row);
    bool handleKey(QKeyEvent* key);
    void refuseCopy(bool withMessage);
    void scrollLines(int lines);

    QString Ftitle;
    QString FHTMLFileName;
    bool FAllowCopy = true;
    TSizeGrip FSizeGrip = TSizeGrip::sgStatusBar;
    bool FClearOnClose = true;
    bool FShowAboutButton = false;
    bool FDarkMode = false;
    QSizeGrip* m_customGrip = nullptr;
};

} // namespace pixmora
