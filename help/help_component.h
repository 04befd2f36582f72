#pragma once
// TvxHelpDialog: the help component the main window carries. It keeps the help window's settings
// while no window exists, creates the window on demand, shows it, remembers where it was when it
// closes, and forwards content operations to it. User-interface thread only.
//
// The main window's Help button:
//     vxHelpDialog1->SetHTMLFileName(QString::fromStdString(
//         pixmora::JoinPath(pixmora::programfolder.toStdString(), "Pixmora help.html")));
//     vxHelpDialog1->Execute();

#include "help/help_window.h"

#include <QFont>
#include <QObject>
#include <QPointer>

#include <functional>

namespace pixmora {

// Where the window opens: at FormLeft and FormTop, or centred on the screen.
enum class TFormPosition { poFormLeftTop, poScreenCenter };

class TvxHelpDialog : public QObject {
    Q_OBJECT
public:
    explicit TvxHelpDialog(QObject* parent = nullptr);
    ~TvxHelpDialog() override;

    // Shows help and jumps to topic (may be empty). True when a hidden window was shown, false
    // when the window was already visible (it is then brought to the front).
    bool Execute(const QString& topic = QString());
    bool ShowHelp() { return Execute(); }
    // An empty (or all-blank) topic shows nothing and returns false.
    bool ShowHelpTopic(const QString& topic);
    // Jumps to the contents entry of topic (or of JumpTo when topic is empty); shows "Topic not
    // found" when none matches.
    void JumpToTopic(const QString& topic);

    void AddHTML(const QString& html, bool clearing);
    bool AddHTMLFromFile(const QString& fileName, bool clearing);
    void AddMainHeading(const QString& text, const QColor& color = {}, const QColor& back = {});
    void AddSubHeading(const QString& text, const QColor& color = {}, const QColor& back = {});
    void AddLine(const QString& text, const QColor& color = {}, const QColor& back = {});
    void AddText(const QString& text, const QColor& color = {}, const QColor& back = {});
    void AddContentsMarker(const QString& label);
    void AddBlankLine();
    void AddToHistory(int position);
    void Clear();
    void HistoryGoBack();
    void HistoryGoForwards();
    int GetScrollLine() const;
    void ScrollToLine(int line);
    QString ConvertLongHTMLStringToStringLiterals(const QString& html);
    bool HTMLFileToStringLiteralsOnClipboard(const QString& fileName);
    void SetDefaultWidthAndHeight();
    void SetDefaultFontSize();
    // After the settings were read from the main window: a window that already exists is freed.
    void Loaded();

    // Properties; each setter applies its value at once when a window exists.
    QString Title() const { return m_title; }
    void SetTitle(const QString& title);
    QString HTMLFileName() const { return m_htmlFileName; }
    void SetHTMLFileName(const QString& fileName);
    int FormLeft() const;
    void SetFormLeft(int left);
    int FormTop() const;
    void SetFormTop(int top);
    int FormWidth() const;
    void SetFormWidth(int width);
    int FormHeight() const;
    void SetFormHeight(int height);
    bool Maximized() const;
    void SetMaximized(bool on);
    TFormPosition Position() const { return m_position; }
    void SetPosition(TFormPosition position);
    int MaxLength = 0; // stored, not used
    QFont Font() const { return m_font; }
    void SetFont(const QFont& font);
    int FontSize() const { return m_fontSize; }
    void SetFontSize(int points);
    bool ItalicHeading = true;
    double LeftMargin = 0.3;
    double RightMargin = 0.9;
    bool AutoURLs = true;
    bool AllowCopy() const { return m_allowCopy; }
    void SetAllowCopy(bool on);
    bool ShowModal = false;
    bool ShowAboutButton = false;
    bool Refreshing() const { return m_refreshing; }
    void SetRefreshing(bool on);
    QString JumpTo;
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    TSizeGrip SizeGrip() const { return m_sizeGrip; }
    void SetSizeGrip(TSizeGrip grip);
    bool Scaled = true;
    bool ShowHint = false;
    bool AutoScroll = false;
    bool ManualScale = false;
    bool DarkMode = false;
    bool ContentsHorzScrollbar = false;
    QString Text() const;
    void SetText(const QString& text);
    QString HTML() const;
    void SetHTML(const QString& html);
    int ScrollLine() const { return FScrollLine; }
    void SetScrollLine(int line);

    bool Visible() const;
    bool HelpDialogCreated() const;
    bool IsEmpty() const;
    Thelpdialog* HelpDialog() const { return m_dialog.data(); }

    std::function<void()> OnClose;
    std::function<void()> OnShow;
    std::function<void()> OnDialogDestroy;
    std::function<void()> OnDestroy;

private:
    void createDialog();
    void ensureDialog();

    QPointer<Thelpdialog> m_dialog; // the window (HelpDialog()), null while none exists
    bool FDialogDestroyed = true;
    bool FClearOnClose = true;
    bool FFreeOnCloseDialog = true;
    int FScrollLine = 0; // line scrolled to when the window is shown; 0: the top
    QString m_title = QStringLiteral("Help");
    QString m_htmlFileName;
    int m_left = 0;
    int m_top = 0;
    int m_width = 700;
    int m_height = 600;
    bool m_maximized = false;
    TFormPosition m_position = TFormPosition::poScreenCenter;
    QFont m_font;
    int m_fontSize = 12;
    bool m_allowCopy = true;
    bool m_refreshing = false;
    QColor m_color;
    TSizeGrip m_sizeGrip = TSizeGrip::sgStatusBar;
    QString m_pendingText;
    QString m_pendingHTML;
};

} // namespace pixmora
