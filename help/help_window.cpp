/*
 * Builds the help window: a contents list on the left, the THelpDisplay text view beside it,
 * history, copy, search and about buttons under the display, a close button, and an optional
 * status bar or size grip. Controls are placed by hand in layoutControls, which runs on each
 * resize, show and contents change. Content changes that can add markers or HTML call
 * UpdateContents, which rebuilds the list from the display's Contents(); choosing an entry moves
 * the caret to its stored position and scrolls it to the top. An event filter on the controls and
 * on the window routes keys and the wheel, and a global count of live windows backs
 * HelpWindowExists.
 */
#include "help/help_window.h"

#include "mylib/qt/messages.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace pixmora {

namespace {

// Number of Thelpdialog objects alive: raised in the constructor and lowered in the destructor.
int g_helpWindows = 0;

constexpr int kGap = 15;      // between the contents list and the display, and at the right
constexpr int kButtonGap = 6; // above the status bar and above the close button
// Width in pixels of the contents list and of its label.
constexpr int kContentsWidth = 170;
// Background of the window, the display and the contents list in dark mode.
const QColor kDarkBackground(34, 34, 34);

// The contents list's look: each entry on the list's background (the selection colour when
// selected) with a focus frame when it has the focus.
class ContentsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text is inset 3 pixels on the left and 2 on the right and centred vertically. The focus
    // frame is drawn by the widget's style, or by the application's style when there is no widget.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        painter->fillRect(option.rect,
                          selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        painter->setPen(selected ? pal.color(QPalette::HighlightedText)
                                 : pal.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect;
            focus.state = option.state;
            focus.backgroundColor = pal.color(selected ? QPalette::Highlight : QPalette::Base);
            const QWidget* widget = option.widget;
            QStyle* style = widget ? widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

    // With the list's 10-point Tahoma font, every row is 20 pixels high, and uniform item sizes
    // make this one height apply to all rows. A font sized in pixels reports a point size of -1,
    // which gives 9.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Fixed item height: the font size plus 10.
        size.setHeight(option.font.pointSize() + 10);
        return size;
    }
};

// Makes flat buttons that never take focus, so clicking one leaves the keyboard focus on the list
// or the display.
QToolButton* makeSpeedButton(QWidget* parent, const QString& text, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

bool HelpWindowExists() {
    return g_helpWindows > 0;
}

// A modeless find box owned by the help window. Find Next emits Find, which the window answers
// with FindNext. Cancel only hides the box, so its text and options survive for the next search.
THelpFindDialog::THelpFindDialog(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Find"));
    m_text = new QLineEdit(this);
    m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    m_wholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    auto* findNext = new QPushButton(QStringLiteral("&Find Next"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    findNext->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Fi&nd what:"), this));
    row->addWidget(m_text, 1);
    row->addWidget(findNext);
    auto* options = new QHBoxLayout;
    options->addWidget(m_matchCase);
    options->addWidget(m_wholeWord);
    options->addStretch(1);
    options->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(options);
    connect(findNext, &QPushButton::clicked, this, &THelpFindDialog::Find);
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

QString THelpFindDialog::FindText() const {
    return m_text->text();
}
void THelpFindDialog::SetFindText(const QString& text) {
    m_text->setText(text);
}
bool THelpFindDialog::MatchCase() const {
    return m_matchCase->isChecked();
}
void THelpFindDialog::SetMatchCase(bool on) {
    m_matchCase->setChecked(on);
}
bool THelpFindDialog::WholeWord() const {
    return m_wholeWord->isChecked();
}
void THelpFindDialog::SetWholeWord(bool on) {
    m_wholeWord->setChecked(on);
}

// The window is counted in g_helpWindows from the first line. The display's settings below match
// the component's property defaults.
Thelpdialog::Thelpdialog(QWidget* parent)
    : QDialog(parent) {
    ++g_helpWindows;
    setWindowTitle(QStringLiteral("Help Dialog"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setMinimumSize(500, 400);
    resize(673, 501);

    contentslabel = new QLabel(QStringLiteral("Contents:"), this);
    contentslb = new QListWidget(this);
    QFont listFont(QStringLiteral("Tahoma"));
    listFont.setPointSize(10);
    contentslb->setFont(listFont);
    contentslb->setItemDelegate(new ContentsDelegate(contentslb));
    contentslb->setUniformItemSizes(true);
    contentslb->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    HelpDisplay = new THelpDisplay(this);
    HelpDisplay->SetHideTheCaret(false);
    HelpDisplay->SetItalicHeading(true);
    HelpDisplay->SetLeftMargin(0.3);
    HelpDisplay->SetRightMargin(0.9);
    HelpDisplay->SetAutoURLs(true);
    HelpDisplay->SetAllowCopy(true);

    backbtn = makeSpeedButton(this, QStringLiteral("<"), QStringLiteral("Go back"));
    Forwardsbtn = makeSpeedButton(this, QStringLiteral(">"), QStringLiteral("Go forwards"));
    copybtn = makeSpeedButton(this, QStringLiteral("Co&py"),
                              QStringLiteral("Copy displayed text to clipboard"));
    findbtn =
        makeSpeedButton(this, QStringLiteral("&Search"), QStringLiteral("Search the document"));
    closebtn = new QPushButton(QStringLiteral("&Close"), this);
    aboutbtn = new QPushButton(QStringLiteral("?"), this);
    aboutbtn->setToolTip(QStringLiteral("About this help viewer"));
    sb = new QStatusBar(this);
    HelpDisplay->SetStatusBar(sb);
    HelpFindDialog = new THelpFindDialog(this);
    // A one-shot 10 ms timer, started on every show.
    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    Timer1->setSingleShot(true);

    connect(backbtn, &QToolButton::clicked, this, &Thelpdialog::HistoryGoBack);
    connect(Forwardsbtn, &QToolButton::clicked, this, &Thelpdialog::HistoryGoForwards);
    connect(copybtn, &QToolButton::clicked, this, &Thelpdialog::CopyVisibleText);
    connect(findbtn, &QToolButton::clicked, this, &Thelpdialog::StartSearch);
    connect(closebtn, &QPushButton::clicked, this, &QDialog::close);
    connect(aboutbtn, &QPushButton::clicked, this,
            [] { ShowInfo(QStringLiteral("Help viewer"), QStringLiteral("Version 1.2")); });
    connect(contentslb, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseContentsEntry(contentslb->row(item)); });
    connect(HelpFindDialog, &THelpFindDialog::Find, this, [this] {
        FindNext(HelpFindDialog->FindText(), HelpFindDialog->MatchCase(),
                 HelpFindDialog->WholeWord());
    });

    // The window previews the keys and the wheel of its controls.
    for (QWidget* w : {static_cast<QWidget*>(contentslb), contentslb->viewport(),
                       static_cast<QWidget*>(HelpDisplay), HelpDisplay->viewport(),
                       static_cast<QWidget*>(closebtn), static_cast<QWidget*>(aboutbtn)}) {
        // Scroll areas receive their mouse and wheel events on the viewport and their key events
        // on the widget itself, so both are watched.
        w->installEventFilter(this);
    }
    // The window itself is watched too, so keys pressed while no watched control has focus still
    // reach handleKey.
    installEventFilter(this);

    // Setting the grip also runs the first layout of all controls.
    SetSizeGrip(TSizeGrip::sgStatusBar);
    Clear();
    SetShowAboutButton(FShowAboutButton);
    layoutControls();
}

// OnDestroy runs while this window is still counted, so HelpWindowExists is still true inside it.
Thelpdialog::~Thelpdialog() {
    if (OnDestroy) {
        OnDestroy();
    }
    --g_helpWindows;
}

// The stored title is applied on every show; until then a hidden window keeps the title set in the
// constructor.
void Thelpdialog::SetTitle(const QString& title) {
    Ftitle = title;
    if (isVisible()) {
        setWindowTitle(title);
    }
}

// Replaces the display's content with plain text; the contents list is not rebuilt.
void Thelpdialog::SetText(const QString& text) {
    HelpDisplay->Clear();
    HelpDisplay->AddText(text);
}

// An empty string keeps the current content; anything else replaces the content and rebuilds the
// contents list.
void Thelpdialog::SetHTML(const QString& html) {
    if (html.isEmpty()) {
        return;
    }
    HelpDisplay->SetHTML(html);
    UpdateContents();
}

// The file is loaded only while the display holds neither HTML nor text; otherwise only the name
// is recorded. Example: after a clear on close, the next Execute reloads the file, while a window
// that kept its content rereads nothing.
void Thelpdialog::SetHTMLFileName(const QString& fileName) {
    FHTMLFileName = fileName;
    if (fileName.isEmpty() || !HelpDisplay->HTML().isEmpty() || !HelpDisplay->Text().isEmpty()) {
        return;
    }
    Clear();
    HelpDisplay->LoadHTMLFromFile(fileName, true);
    UpdateContents();
}

void Thelpdialog::SetAllowCopy(bool on) {
    FAllowCopy = on;
    HelpDisplay->SetAllowCopy(on);
    copybtn->setVisible(on);
}

// The status bar, with its own grip, shows only for sgStatusBar. The custom grip is created the
// first time sgCustom is chosen, kept afterwards, and hidden for other values. Any other value
// shows neither.
void Thelpdialog::SetSizeGrip(TSizeGrip grip) {
    FSizeGrip = grip;
    sb->setSizeGripEnabled(grip == TSizeGrip::sgStatusBar);
    sb->setVisible(grip == TSizeGrip::sgStatusBar);
    if (grip == TSizeGrip::sgCustom && m_customGrip == nullptr) {
        m_customGrip = new QSizeGrip(this);
    }
    if (m_customGrip != nullptr) {
        m_customGrip->setVisible(grip == TSizeGrip::sgCustom);
    }
    layoutControls();
}

void Thelpdialog::SetShowAboutButton(bool on) {
    FShowAboutButton = on;
    aboutbtn->setVisible(on);
}

// Each palette starts from the application's palette for that widget, so every call replaces
// earlier palette changes on these three widgets.
void Thelpdialog::SetDarkMode(bool on) {
    FDarkMode = on;
    QPalette window = QApplication::palette(this);
    QPalette display = QApplication::palette(HelpDisplay);
    QPalette list = QApplication::palette(contentslb);
    if (on) {
        window.setColor(QPalette::Window, kDarkBackground);
        window.setColor(QPalette::WindowText, Qt::gray);
        display.setColor(QPalette::Base, kDarkBackground);
        display.setColor(QPalette::Text, Qt::gray);
        list.setColor(QPalette::Base, kDarkBackground);
        list.setColor(QPalette::Text, Qt::white);
    } else {
        // The page is light whatever the program's own style: help documents choose their
        // colours for a light page, and dark headings on the dark style could not be read.
        window.setColor(QPalette::Window, window.color(QPalette::Button));
        for (QPalette* page : {&display, &list}) {
            page->setColor(QPalette::Base, Qt::white);
            page->setColor(QPalette::Text, Qt::black);
            page->setColor(QPalette::Highlight, QColor(0, 120, 215));
            page->setColor(QPalette::HighlightedText, Qt::white);
            page->setColor(QPalette::Link, QColor(0, 0, 238));
        }
    }
    setPalette(window);
    HelpDisplay->setPalette(display);
    contentslb->setPalette(list);
}

void Thelpdialog::AddMainHeading(const QString& text, const QColor& color, const QColor& back) {
    HelpDisplay->AddMainHeading(text, color, back);
}
void Thelpdialog::AddSubHeading(const QString& text, const QColor& color, const QColor& back) {
    HelpDisplay->AddSubHeading(text, color, back);
}
void Thelpdialog::AddLine(const QString& text, const QColor& color, const QColor& back) {
    HelpDisplay->AddLine(text, color, back);
}
void Thelpdialog::AddText(const QString& text, const QColor& color, const QColor& back) {
    HelpDisplay->AddText(text, color, back);
}
void Thelpdialog::AddBlankLine() {
    HelpDisplay->AddBlankLine();
}
// Markers and HTML can add contents entries, so these rebuild the list; the headings, lines and
// text added by the calls above do not.
void Thelpdialog::AddContentsMarker(const QString& label) {
    HelpDisplay->AddContentsMarker(label);
    UpdateContents();
}
void Thelpdialog::AddHTML(const QString& html, bool clearing) {
    HelpDisplay->InputHTML(html, clearing, QString());
    UpdateContents();
}
// The list is rebuilt only when the file loaded.
bool Thelpdialog::AddHTMLFromFile(const QString& fileName, bool clearing) {
    const bool loaded = HelpDisplay->LoadHTMLFromFile(fileName, clearing);
    if (loaded) {
        UpdateContents();
    }
    return loaded;
}
void Thelpdialog::AddToHistory(int position) {
    HelpDisplay->AddToHistory(position);
}
void Thelpdialog::HistoryGoBack() {
    HelpDisplay->HistoryGoBack();
}
void Thelpdialog::HistoryGoForwards() {
    HelpDisplay->HistoryGoForwards();
}
QString Thelpdialog::ConvertLongHTMLStringToStringLiterals(const QString& html) {
    return HelpDisplay->ConvertLongHTMLStringToStringLiterals(html);
}
bool Thelpdialog::HTMLFileToStringLiteralsOnClipboard(const QString& fileName) {
    return HelpDisplay->HTMLFileToStringLiteralsOnClipboard(fileName);
}
// Both depend on a laid-out, visible document: while the window is hidden, the line reads 0 and
// scrolling is ignored.
int Thelpdialog::GetScrollLine() const {
    return isVisible() ? HelpDisplay->GetScrollLine() : 0;
}
void Thelpdialog::ScrollToLine(int line) {
    if (isVisible()) {
        HelpDisplay->ScrollToLine(line);
    }
}

// The list and its label keep their visibility until the next UpdateContents.
void Thelpdialog::Clear() {
    contentslb->clear();
    HelpDisplay->Clear();
}

// Each list row keeps its entry's document position under Qt::UserRole for chooseContentsEntry.
// With no entries, the list and its label are hidden, and layoutControls gives their width to the
// display.
void Thelpdialog::UpdateContents() {
    HelpDisplay->UpdateContents();
    const auto& contents = HelpDisplay->Contents();
    contentslb->clear();
    for (const auto& entry : contents) {
        auto* item = new QListWidgetItem(entry.label, contentslb);
        item->setData(Qt::UserRole, entry.position);
    }
    const bool any = !contents.isEmpty();
    contentslb->setVisible(any);
    contentslabel->setVisible(any);
    layoutControls();
}

// The first entry whose trimmed label matches case-insensitively wins. Example: " getting started"
// matches an entry labelled "Getting Started ". The list's signals are blocked while its row
// changes, so listeners of its selection signals do not react; the caret then moves and the jump
// is recorded in the history.
bool Thelpdialog::JumpToContentItem(const QString& item) {
    const QString wanted = item.trimmed().toUpper();
    const auto& contents = HelpDisplay->Contents();
    for (qsizetype i = 0; i < contents.size(); ++i) {
        if (contents[i].label.trimmed().toUpper() != wanted) {
            continue;
        }
        {
            const QSignalBlocker block(contentslb);
            contentslb->setCurrentRow(static_cast<int>(i));
        }
        const int position = contents[i].position;
        QTextCursor caret = HelpDisplay->textCursor();
        caret.setPosition(position);
        HelpDisplay->setTextCursor(caret);
        HelpDisplay->AddToHistory(position);
        HelpDisplay->ScrollLineToTop(HelpDisplay->document()->findBlock(position).blockNumber(), 0,
                                     false);
        return true;
    }
    return false;
}

void Thelpdialog::SetContentsHorzScrollbar() {
    contentslb->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    contentslb->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// The caret position is clamped to the last valid cursor position, characterCount() - 1. Example:
// a stored position of 5000 in a 1200-character document puts the caret at 1199.
void Thelpdialog::chooseContentsEntry(int row) {
    QListWidgetItem* item = contentslb->item(row);
    if (item == nullptr) {
        return;
    }
    const int position = item->data(Qt::UserRole).toInt();
    QTextCursor caret = HelpDisplay->textCursor();
    caret.setPosition(std::clamp(position, 0, HelpDisplay->document()->characterCount() - 1));
    HelpDisplay->setTextCursor(caret);
    HelpDisplay->AddToHistory(position);
    HelpDisplay->ScrollLineToTop(HelpDisplay->document()->findBlock(position).blockNumber(), 0,
                                 false);
}

// Example: at 673 pixels wide with the list shown, the display starts at 8 + 170 + 15 = 193 and is
// 673 - 193 - 15 = 465 wide. The display is never narrower than 50 pixels, and the list and
// display are never shorter than 20.
void Thelpdialog::layoutControls() {
    if (HelpDisplay == nullptr) {
        return;
    }
    const int margin = 8;
    const int listLeft = margin;
    const int top = 26;
    contentslabel->setGeometry(listLeft, 6, kContentsWidth, 18);
    const bool contentsShown = !contentslb->isHidden();
    const int displayLeft = contentsShown ? listLeft + kContentsWidth + kGap : listLeft;
    const int displayWidth = std::max(50, width() - displayLeft - kGap);

    // A hidden status bar gets no height, so the controls extend down to the window's bottom.
    const int statusTop = sb->isHidden() ? height() : height() - sb->sizeHint().height();
    sb->setGeometry(0, statusTop, width(), height() - statusTop);
    const QSize closeSize(80, closebtn->sizeHint().height());
    // The close button sits kButtonGap above the status bar, with its right edge at the display's
    // right edge.
    const int closeTop = statusTop - kButtonGap - closeSize.height();
    const int listHeight = std::max(20, closeTop - kButtonGap - top);
    contentslb->setGeometry(listLeft, top, kContentsWidth, listHeight);
    HelpDisplay->setGeometry(displayLeft, top, displayWidth, listHeight);
    closebtn->setGeometry(displayLeft + displayWidth + 1 - closeSize.width(), closeTop,
                          closeSize.width(), closeSize.height());

    // The small buttons form a row 2 pixels below the display. right() + 1 is a button's first
    // free pixel, so the gaps are 3, 50, 14 and 14 pixels. Example with the display at 193: back
    // 193, forwards 220, copy 294, search 368, about 452.
    const int buttonsTop = top + listHeight + 2;
    const int small = 24;
    const int buttonHeight = closeSize.height();
    backbtn->setGeometry(displayLeft, buttonsTop, small, buttonHeight);
    Forwardsbtn->setGeometry(backbtn->geometry().right() + 1 + 3, buttonsTop, small, buttonHeight);
    copybtn->setGeometry(Forwardsbtn->geometry().right() + 1 + 50, buttonsTop, 60, buttonHeight);
    findbtn->setGeometry(copybtn->geometry().right() + 1 + 14, buttonsTop, 70, buttonHeight);
    aboutbtn->setGeometry(findbtn->geometry().right() + 1 + 14, buttonsTop, small, buttonHeight);

    // The custom grip is a square as wide as a scroll bar in the bottom-right corner, raised above
    // the other controls.
    if (m_customGrip != nullptr) {
        const int gw = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        m_customGrip->setGeometry(width() - gw, height() - gw, gw, gw);
        m_customGrip->raise();
    }
}

void Thelpdialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutControls();
}

// Each show puts the caret at the start; Execute scrolls and jumps after show() and so overrides
// this. OnShow runs here, after Execute's SetDarkMode has set the palettes.
void Thelpdialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QTextCursor caret = HelpDisplay->textCursor();
    caret.setPosition(0);
    HelpDisplay->setTextCursor(caret);
    if (OnShow) {
        OnShow();
    }
    HelpDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    aboutbtn->setVisible(FShowAboutButton);
    Timer1->start();
    sb->setVisible(FSizeGrip == TSizeGrip::sgStatusBar);
    setWindowTitle(Ftitle);
    layoutControls();
}

// Clearing here empties the display, which lets the next SetHTMLFileName reload the file. OnClose
// runs after the clear, and the close is always accepted.
void Thelpdialog::closeEvent(QCloseEvent* event) {
    if (FClearOnClose) {
        Clear();
    }
    HelpFindDialog->hide();
    if (OnClose) {
        OnClose();
    }
    event->accept();
}

// A click on the window's own background returns focus to the contents list when the list is
// shown.
void Thelpdialog::mousePressEvent(QMouseEvent* event) {
    QDialog::mousePressEvent(event);
    if (!contentslb->isHidden()) {
        contentslb->setFocus();
    }
}

// Example: 3 lines with a single step of 20 moves 60 pixels; the scroll bar keeps its value within
// its range.
void Thelpdialog::scrollLines(int lines) {
    QScrollBar* bar = HelpDisplay->verticalScrollBar();
    bar->setValue(bar->value() + lines * bar->singleStep());
}

// Clears the clipboard and any selection, so nothing selected can be copied afterwards.
void Thelpdialog::refuseCopy(bool withMessage) {
    if (withMessage) {
        ShowInfo(QStringLiteral("Sorry, copying text not enabled."));
    }
    QApplication::clipboard()->clear();
    QTextCursor caret = HelpDisplay->textCursor();
    caret.clearSelection();
    HelpDisplay->setTextCursor(caret);
}

// Only Shift, Ctrl and Alt are compared, so other modifiers such as keypad do not prevent a match.
// Because the contents list is watched too, Up, Down and the page keys scroll the display even
// while the list has focus. Returning true consumes the key.
bool Thelpdialog::handleKey(QKeyEvent* key) {
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int k = key->key();
    QScrollBar* bar = HelpDisplay->verticalScrollBar();
    if (mods == Qt::NoModifier) {
        switch (k) {
        case Qt::Key_PageUp:
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            return true;
        case Qt::Key_PageDown:
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return true;
        case Qt::Key_Up:
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        case Qt::Key_Down:
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    if (mods == Qt::ControlModifier) {
        // Ctrl+Home scrolls the first line to the top.
        if (k == Qt::Key_Home) {
            HelpDisplay->ScrollLineToTop(0, 0, true);
            return true;
        }
        if (k == Qt::Key_End) {
            // The empty paragraph after a final line break is the line after the last one.
            const QTextBlock last = HelpDisplay->document()->lastBlock();
            if (last.blockNumber() > 0 && last.text().isEmpty()) {
                HelpDisplay->ScrollLineToTop(last.blockNumber(), 90, true);
            }
            return true;
        }
        if (k == Qt::Key_F) {
            StartSearch();
            return true;
        }
        // With copying off, Ctrl+C, Ctrl+A and Ctrl+Insert are refused with a message, and Ctrl+X
        // is refused silently.
        if (!FAllowCopy && (k == Qt::Key_C || k == Qt::Key_A || k == Qt::Key_Insert)) {
            refuseCopy(true);
            return true;
        }
        if (!FAllowCopy && k == Qt::Key_X) {
            refuseCopy(false);
            return true;
        }
    }
    // With copying off, Shift+Up and Shift+Down are swallowed, so the keyboard cannot extend a
    // selection.
    if (mods == Qt::ShiftModifier && !FAllowCopy && (k == Qt::Key_Up || k == Qt::Key_Down)) {
        return true;
    }
    return false;
}

// Sees events for the watched controls and for the window itself; returning true stops an event
// here.
bool Thelpdialog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Not a stand-alone viewer: the keys stay with this window, so the shortcuts of other
        // windows do not fire while it is active. Alt keys stay free for this window's own
        // mnemonics (Alt+C closes it).
        if (!StandAloneHelpViewer &&
            !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier)) {
            // Accepting the override makes Qt deliver the combination as an ordinary key press
            // instead of a shortcut, and returning false lets that press go on.
            event->accept();
        }
        return false;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return or Enter in the list jumps to the current entry, as a click does.
        if ((watched == contentslb || watched == contentslb->viewport()) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            chooseContentsEntry(contentslb->currentRow());
            return true;
        }
        return handleKey(key);
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A positive delta means the wheel turned away from the user, which scrolls up.
        const int delta = wheel->angleDelta().y();
        if (delta == 0) {
            return false;
        }
        if (watched == HelpDisplay->viewport() || watched == HelpDisplay) {
            // When the system's lines per notch is 0, the wheel event is still consumed but
            // nothing scrolls.
            const int lines = QApplication::wheelScrollLines();
            if (lines >= 1) {
                scrollLines(delta > 0 ? -lines : lines);
            }
            return true;
        }
        // Over the list, each wheel event moves the selection one row and stops at either end. The
        // display follows only after Enter or a click.
        if (watched == contentslb->viewport() || watched == contentslb) {
            contentslb->setFocus();
            const int row = contentslb->currentRow() + (delta > 0 ? -1 : 1);
            if (row >= 0 && row < contentslb->count()) {
                contentslb->setCurrentRow(row);
            }
            return true;
        }
        return false;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Copies the lines that lie at least partly inside the viewport. The scroll bar value is the
// document's top offset in pixels; blocks wholly above it are skipped, and the loop stops at the
// first block wholly below. Example: scrolled to 1000 with a 400-pixel viewport, lines touching
// 1000 to 1400 are copied, each ended with CR LF.
void Thelpdialog::CopyVisibleText() {
    QTextDocument* doc = HelpDisplay->document();
    const int top = HelpDisplay->verticalScrollBar()->value();
    const int bottom = top + HelpDisplay->viewport()->height();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    QString text;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.bottom() < top) {
            continue;
        }
        if (rect.top() > bottom) {
            break;
        }
        QTextLayout* lines = block.layout();
        for (int i = 0; lines != nullptr && i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const double lineTop = rect.top() + line.y();
            if (lineTop + line.height() <= top || lineTop >= bottom) {
                continue;
            }
            text += block.text().mid(line.textStart(), line.textLength());
            text += QStringLiteral("\r\n");
        }
    }
    // Pictures are objects in the text; they are not part of the copied lines.
    text.remove(QChar::ObjectReplacementCharacter);
    // A blank result leaves the clipboard unchanged.
    if (!text.trimmed().isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

// Resets the hit count and remembers the caret, so declining a wrap-around can put the caret back.
void Thelpdialog::StartSearch() {
    numfindfound = 0;
    startingpos = HelpDisplay->textCursor().position();
    HelpFindDialog->show();
    HelpFindDialog->raise();
    HelpFindDialog->activateWindow();
}

void Thelpdialog::FindNext(const QString& text, bool matchCase, bool wholeWord) {
    if (text.isEmpty()) {
        return;
    }
    QTextDocument::FindFlags flags;
    if (matchCase) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    if (wholeWord) {
        flags |= QTextDocument::FindWholeWords;
    }
    QTextDocument* doc = HelpDisplay->document();
    const QTextCursor current = HelpDisplay->textCursor();
    QTextCursor from(doc);
    // The search continues after the current selection; with no selection it starts at the
    // document's start, not at the caret.
    from.setPosition(current.hasSelection() ? current.selectionEnd() : 0);
    const QTextCursor found = doc->find(text, from, flags);
    if (!found.isNull()) {
        ++numfindfound;
        HelpDisplay->setTextCursor(found);
        HelpDisplay->ensureCursorVisible();
        return;
    }
    // After at least one hit, the user may wrap to the start. The count is reset before the
    // recursive call, so a second miss shows "Could not find" instead of asking again. Declining
    // hides the find box and returns the caret to where the search began, clamped to the document.
    if (numfindfound > 0) {
        if (AskYesNo(QStringLiteral("Item not found. Start again at the beginning?"))) {
            QTextCursor start(doc);
            HelpDisplay->setTextCursor(start);
            numfindfound = 0;
            FindNext(text, matchCase, wholeWord);
        } else {
            HelpFindDialog->hide();
            QTextCursor back(doc);
            back.setPosition(std::clamp(startingpos, 0, doc->characterCount() - 1));
            HelpDisplay->setTextCursor(back);
        }
        return;
    }
    // Reached only when nothing has matched since the search started or the last wrap.
    ShowInfo(QStringLiteral("Could not find \"") + text + u'"');
}

} // namespace pixmora
