/*
 * Keeps the help window's settings and content in members while no window exists, builds a
 * Thelpdialog from them on demand, and forwards properties and content calls to it once it does.
 * ensureDialog creates the window through createDialog, which copies every stored setting across
 * and consumes any pending text or HTML. Callbacks installed there copy the window's geometry back
 * when it closes and mark it destroyed, so the next call builds a fresh one. Getters read the live
 * window when there is one and the stored value otherwise. Execute applies the per-show settings,
 * then either runs the window modally and frees it afterwards, or shows it and returns at once.
 */
#include "help/help_component.h"

#include "mylib/qt/forms.h"
#include "mylib/qt/messages.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QToolButton>

namespace pixmora {

namespace {

// Returns the top-left corner that centres a width×height window in the primary screen's available
// area, which excludes task bars. With a 1920×1040 area at the origin and the default 700×600
// size, the result is (610, 220). Without a primary screen it falls back to (0, 0).
QPoint centredOnScreen(int width, int height) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {0, 0};
    }
    const QRect area = screen->availableGeometry();
    return {area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2};
}

} // namespace

// Starts with the default size centred on the screen, so m_left and m_top hold usable values if
// the position switches to poFormLeftTop before any window has been closed.
TvxHelpDialog::TvxHelpDialog(QObject* parent)
    : QObject(parent) {
    m_font = QFont(QStringLiteral("Calibri"), 12);
    const QPoint centre = centredOnScreen(m_width, m_height);
    m_left = centre.x();
    m_top = centre.y();
}

// Deleting the window runs its OnDestroy callback, installed in createDialog, before this
// component's own OnDestroy.
TvxHelpDialog::~TvxHelpDialog() {
    delete m_dialog.data();
    if (OnDestroy) {
        OnDestroy();
    }
}

// Freeing the window here makes the next content call or Execute rebuild it from the stored
// settings. When no window exists, data() is null and the delete does nothing.
void TvxHelpDialog::Loaded() {
    delete m_dialog.data();
}

// Builds a hidden window and pushes every stored setting into it. Pending text is applied before
// pending HTML, and both are then cleared, so from here on Text() and HTML() read the window.
void TvxHelpDialog::createDialog() {
    // Both with and without ShowModal the window is a top-level window of its own.
    auto* dialog = new Thelpdialog(nullptr);
    m_dialog = dialog;
    // Cleared only here. The window's OnDestroy callback sets it again, and ensureDialog rebuilds
    // the window while it is set.
    FDialogDestroyed = false;
    dialog->resize(m_width, m_height);
    // poFormLeftTop uses the stored corner, which OnClose fills in from the last window that was
    // closed.
    if (m_position == TFormPosition::poScreenCenter) {
        const QPoint centre = centredOnScreen(m_width, m_height);
        dialog->move(centre);
    } else {
        dialog->move(m_left, m_top);
    }
    if (m_maximized) {
        dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized);
    }
    if (ContentsHorzScrollbar) {
        dialog->SetContentsHorzScrollbar();
    }
    dialog->SetSizeGrip(m_sizeGrip);
    dialog->SetTitle(m_title);
    if (m_color.isValid()) {
        QPalette pal = dialog->palette();
        pal.setColor(QPalette::Window, m_color);
        dialog->setPalette(pal);
    }
    dialog->SetRefreshing(m_refreshing);
    dialog->SetClearOnCloseDialog(FClearOnClose);
    QFont font = m_font;
    // A zero or negative FontSize falls back to 12 points, and the face comes from Font().
    // Example: FontSize 0 with Calibri gives Calibri 12.
    font.setPointSize(m_fontSize > 0 ? m_fontSize : 12);
    dialog->HelpDisplay->setFont(font);
    dialog->HelpDisplay->Clear();
    if (!m_pendingText.isEmpty()) {
        dialog->SetText(m_pendingText);
        m_pendingText.clear();
    }
    if (!m_pendingHTML.isEmpty()) {
        dialog->SetHTML(m_pendingHTML);
        m_pendingHTML.clear();
    }
    dialog->SetAllowCopy(m_allowCopy);

    // Runs from the window's showEvent, after SetDarkMode has set the palettes in Execute. It
    // gives the contents list the display's background, so both panes match in either mode.
    dialog->OnShow = [this] {
        if (m_dialog) {
            QPalette list = m_dialog->contentslb->palette();
            list.setColor(QPalette::Base, m_dialog->HelpDisplay->palette().color(QPalette::Base));
            m_dialog->contentslb->setPalette(list);
        }
        if (OnShow) {
            OnShow();
        }
    };
    // A maximized window keeps the last normal geometry instead of its maximized one. With
    // FFreeOnCloseDialog set, which is the default, the window is freed once the close event
    // finishes, and the QPointer then reads null.
    dialog->OnClose = [this] {
        if (!m_dialog) {
            return;
        }
        if (!m_dialog->isMaximized()) {
            m_left = m_dialog->x();
            m_top = m_dialog->y();
            m_width = m_dialog->width();
            m_height = m_dialog->height();
            // From now on the window comes back where the user left it.
            m_position = TFormPosition::poFormLeftTop;
        }
        if (OnClose) {
            OnClose();
        }
        if (FFreeOnCloseDialog) {
            m_dialog->deleteLater();
        }
    };
    // The QPointer is cleared only when the QObject base is destroyed, which happens after this
    // callback. The flag lets ensureDialog treat the window as gone from this point on.
    dialog->OnDestroy = [this] {
        FDialogDestroyed = true;
        if (OnDialogDestroy) {
            OnDialogDestroy();
        }
    };
}

// Content calls and Execute go through here, so a window is built on first use and rebuilt after
// each free.
void TvxHelpDialog::ensureDialog() {
    if (!m_dialog || FDialogDestroyed) {
        createDialog();
    }
}

// An empty topic leaves the jump to JumpTo (see JumpToTopic). The file name is handed over on
// every call, but the window loads it only while its display is empty, which it is after a clear
// on close.
bool TvxHelpDialog::Execute(const QString& topic) {
    const QString wanted = topic.trimmed();
    ensureDialog();
    Thelpdialog* dialog = m_dialog.data();
    dialog->SetSizeGrip(m_sizeGrip);
    if (!m_htmlFileName.isEmpty()) {
        dialog->SetHTMLFileName(m_htmlFileName);
    }
    dialog->SetShowAboutButton(ShowAboutButton);

    // The window is already showing, so it is restored from minimized, brought forward and jumped,
    // but false is reported because nothing new was shown. The per-show settings below are not
    // reapplied, and the jump is skipped while ManualScale is set.
    if (dialog->isVisible()) {
        dialog->showNormal();
        dialog->raise();
        dialog->activateWindow();
        if (!dialog->contentslb->isHidden()) {
            dialog->contentslb->setFocus();
        }
        if (!ManualScale) {
            JumpToTopic(wanted);
        }
        return false;
    }

    // These settings, which change the display's look, are applied only on the path where the
    // window was hidden.
    dialog->SetDarkMode(DarkMode);
    THelpDisplay* display = dialog->HelpDisplay;
    display->SetItalicHeading(ItalicHeading);
    display->SetLeftMargin(LeftMargin);
    display->SetRightMargin(RightMargin);
    display->SetAutoURLs(AutoURLs);
    display->SetAllowCopy(m_allowCopy);
    dialog->copybtn->setVisible(m_allowCopy);
    KeepFormOnScreen(dialog, false);
    if (ManualScale) {
        dialog->setAttribute(Qt::WA_AlwaysShowToolTips, true);
        StandardizeFormFont(dialog, false);
    }
    dialog->ShowingModally = ShowModal;
    // A non-modal window stays above other windows; a modal one gets no such hint.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, !ShowModal);
    // exec blocks until the window closes, and the window is then deleted. Each modal Execute
    // therefore builds a new window, placed at the geometry saved by OnClose.
    if (ShowModal) {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        if (FScrollLine != 0) {
            dialog->ScrollToLine(FScrollLine);
        }
        JumpToTopic(wanted);
        dialog->exec();
        delete m_dialog.data();
        return true;
    }
    dialog->show();
    // Scrolling and jumping need the laid-out, visible window.
    if (FScrollLine != 0) {
        dialog->ScrollToLine(FScrollLine);
    }
    JumpToTopic(wanted);
    return true;
}

// Unlike Execute, a blank topic is refused here rather than falling back to JumpTo. Example: "  "
// trims to empty and returns false without showing anything.
bool TvxHelpDialog::ShowHelpTopic(const QString& topic) {
    const QString wanted = topic.trimmed();
    if (wanted.isEmpty()) {
        return false;
    }
    return Execute(wanted);
}

void TvxHelpDialog::JumpToTopic(const QString& topic) {
    // Example: JumpToTopic("") with JumpTo "Index" looks for the "Index" entry. With both empty,
    // nothing happens and no warning is shown.
    const QString wanted = topic.isEmpty() ? JumpTo : topic;
    if (wanted.isEmpty() || !m_dialog) {
        return;
    }
    if (!m_dialog->JumpToContentItem(wanted)) {
        ShowInfo(MessageKind::Warning, QStringLiteral("Topic not found"));
    }
}

// Content calls create the hidden window when needed, so help content can be built up before
// Execute shows it.
void TvxHelpDialog::AddHTML(const QString& html, bool clearing) {
    ensureDialog();
    if (!m_dialog) {
        ShowInfo(MessageKind::Error,
                 QStringLiteral("Cannot add HTML because the help dialog is not created"));
        return;
    }
    m_dialog->AddHTML(html, clearing);
}

bool TvxHelpDialog::AddHTMLFromFile(const QString& fileName, bool clearing) {
    ensureDialog();
    if (!m_dialog) {
        ShowInfo(MessageKind::Error, QStringLiteral("Help dialog not created"));
        return false;
    }
    return m_dialog->AddHTMLFromFile(fileName, clearing);
}

void TvxHelpDialog::AddMainHeading(const QString& text, const QColor& color, const QColor& back) {
    ensureDialog();
    m_dialog->AddMainHeading(text, color, back);
}
void TvxHelpDialog::AddSubHeading(const QString& text, const QColor& color, const QColor& back) {
    ensureDialog();
    m_dialog->AddSubHeading(text, color, back);
}
void TvxHelpDialog::AddLine(const QString& text, const QColor& color, const QColor& back) {
    ensureDialog();
    m_dialog->AddLine(text, color, back);
}
void TvxHelpDialog::AddText(const QString& text, const QColor& color, const QColor& back) {
    ensureDialog();
    m_dialog->AddText(text, color, back);
}
void TvxHelpDialog::AddContentsMarker(const QString& label) {
    ensureDialog();
    m_dialog->AddContentsMarker(label);
}
void TvxHelpDialog::AddBlankLine() {
    ensureDialog();
    m_dialog->AddBlankLine();
}
void TvxHelpDialog::AddToHistory(int position) {
    ensureDialog();
    m_dialog->AddToHistory(position);
}

// Clear, history, scroll and conversion calls never create a window. Without one they do nothing
// or return 0, an empty string or false.
void TvxHelpDialog::Clear() {
    if (m_dialog) {
        m_dialog->Clear();
    }
}
void TvxHelpDialog::HistoryGoBack() {
    if (m_dialog) {
        m_dialog->HistoryGoBack();
    }
}
void TvxHelpDialog::HistoryGoForwards() {
    if (m_dialog) {
        m_dialog->HistoryGoForwards();
    }
}
int TvxHelpDialog::GetScrollLine() const {
    return m_dialog ? m_dialog->GetScrollLine() : 0;
}
void TvxHelpDialog::ScrollToLine(int line) {
    if (m_dialog) {
        m_dialog->ScrollToLine(line);
    }
}
QString TvxHelpDialog::ConvertLongHTMLStringToStringLiterals(const QString& html) {
    return m_dialog ? m_dialog->ConvertLongHTMLStringToStringLiterals(html) : QString();
}
bool TvxHelpDialog::HTMLFileToStringLiteralsOnClipboard(const QString& fileName) {
    return m_dialog ? m_dialog->HTMLFileToStringLiteralsOnClipboard(fileName) : false;
}

// Uses the same 700×600 as the member defaults, and resizes an existing window at once.
void TvxHelpDialog::SetDefaultWidthAndHeight() {
    SetFormWidth(700);
    SetFormHeight(600);
}

// Uses 10 points, unlike the 12 points used as the initial value and fallback elsewhere.
void TvxHelpDialog::SetDefaultFontSize() {
    SetFontSize(10);
}

void TvxHelpDialog::SetTitle(const QString& title) {
    m_title = title;
    if (m_dialog) {
        m_dialog->SetTitle(title);
    }
}

void TvxHelpDialog::SetHTMLFileName(const QString& fileName) {
    m_htmlFileName = fileName;
    if (m_dialog) {
        m_dialog->SetHTMLFileName(fileName);
    }
}

// While a window exists, its live geometry wins, so these getters report where the user moved or
// sized it rather than the last stored value.
int TvxHelpDialog::FormLeft() const {
    return m_dialog ? m_dialog->x() : m_left;
}
void TvxHelpDialog::SetFormLeft(int left) {
    m_left = left;
    if (m_dialog) {
        m_dialog->move(left, m_dialog->y());
    }
}
int TvxHelpDialog::FormTop() const {
    return m_dialog ? m_dialog->y() : m_top;
}
void TvxHelpDialog::SetFormTop(int top) {
    m_top = top;
    if (m_dialog) {
        m_dialog->move(m_dialog->x(), top);
    }
}
int TvxHelpDialog::FormWidth() const {
    return m_dialog ? m_dialog->width() : m_width;
}
void TvxHelpDialog::SetFormWidth(int width) {
    m_width = width;
    if (m_dialog) {
        m_dialog->resize(width, m_dialog->height());
    }
}
int TvxHelpDialog::FormHeight() const {
    return m_dialog ? m_dialog->height() : m_height;
}
void TvxHelpDialog::SetFormHeight(int height) {
    m_height = height;
    if (m_dialog) {
        m_dialog->resize(m_dialog->width(), height);
    }
}
bool TvxHelpDialog::Maximized() const {
    return m_dialog ? m_dialog->isMaximized() : m_maximized;
}
// Only the maximized bit is added or removed, so other window state bits such as minimized stay as
// they are.
void TvxHelpDialog::SetMaximized(bool on) {
    m_maximized = on;
    if (m_dialog) {
        m_dialog->setWindowState(on ? (m_dialog->windowState() | Qt::WindowMaximized)
                                    : (m_dialog->windowState() & ~Qt::WindowMaximized));
    }
}
// poFormLeftTop does not move an existing window; it only affects where the next one is placed.
void TvxHelpDialog::SetPosition(TFormPosition position) {
    m_position = position;
    if (m_dialog && position == TFormPosition::poScreenCenter) {
        m_dialog->move(centredOnScreen(m_dialog->width(), m_dialog->height()));
    }
}
// The point size of font is always replaced by FontSize, or by 12 when that is not positive.
// Example: SetFont(Arial 20) with FontSize 10 displays Arial 10.
void TvxHelpDialog::SetFont(const QFont& font) {
    m_font = font;
    if (m_dialog) {
        QFont f = font;
        f.setPointSize(m_fontSize > 0 ? m_fontSize : 12);
        m_dialog->HelpDisplay->setFont(f);
    }
}
void TvxHelpDialog::SetFontSize(int points) {
    m_fontSize = points;
    SetFont(m_font);
}
void TvxHelpDialog::SetAllowCopy(bool on) {
    m_allowCopy = on;
    if (m_dialog) {
        m_dialog->SetAllowCopy(on);
    }
}
void TvxHelpDialog::SetRefreshing(bool on) {
    m_refreshing = on;
    if (m_dialog) {
        m_dialog->SetRefreshing(on);
    }
}
// An invalid colour is stored but leaves an existing window's palette alone, and createDialog
// skips it too.
void TvxHelpDialog::SetColor(const QColor& color) {
    m_color = color;
    if (m_dialog && color.isValid()) {
        QPalette pal = m_dialog->palette();
        pal.setColor(QPalette::Window, color);
        m_dialog->setPalette(pal);
    }
}
void TvxHelpDialog::SetSizeGrip(TSizeGrip grip) {
    m_sizeGrip = grip;
    if (m_dialog) {
        m_dialog->SetSizeGrip(grip);
    }
}
QString TvxHelpDialog::Text() const {
    return m_dialog ? m_dialog->Text() : m_pendingText;
}
// Without a window, the text waits in m_pendingText until createDialog applies it, and setting it
// again before then replaces it.
void TvxHelpDialog::SetText(const QString& text) {
    if (m_dialog) {
        m_dialog->SetText(text);
    } else {
        m_pendingText = text;
    }
}
QString TvxHelpDialog::HTML() const {
    return m_dialog ? m_dialog->HTML() : m_pendingHTML;
}
void TvxHelpDialog::SetHTML(const QString& html) {
    if (m_dialog) {
        m_dialog->SetHTML(html);
    } else {
        m_pendingHTML = html;
    }
}
// Stored for every later Execute, which scrolls there after showing. The immediate scroll only
// takes effect if the window is visible.
void TvxHelpDialog::SetScrollLine(int line) {
    FScrollLine = line;
    if (m_dialog) {
        m_dialog->ScrollToLine(line);
    }
}

bool TvxHelpDialog::Visible() const {
    return m_dialog && m_dialog->isVisible();
}
// Needs both this component's window and a nonzero global count of live help windows.
bool TvxHelpDialog::HelpDialogCreated() const {
    return m_dialog && HelpWindowExists();
}
// True when there is no window, or when the window's plain text is blank.
bool TvxHelpDialog::IsEmpty() const {
    return !(m_dialog && !m_dialog->Text().trimmed().isEmpty());
}

} // namespace pixmora
