// The control table's rows made into widgets, and their places when the window is resized.
#include "app/form1_controls.h"

#include "app/picture_box.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

namespace pixmora {

// dx and dy are how far the client area differs from its normal size, and they are negative when
// it is smaller. At 1178 x 756, dx is 100: camerascb moves from x 909 to 1009, and picturebox
// grows from 891 to 991 wide. AllEdges clamps width and height at 0 for very small clients.
QRect ControlRect(const ControlEntry& control, int clientWidth, int clientHeight) {
    const int dx = clientWidth - kClientWidth;
    const int dy = clientHeight - kClientHeight;
    const QRect& r = control.rect;
    switch (control.follows) {
    case Follows::TopRight:
        return r.translated(dx, 0);
    case Follows::BottomRight:
        return r.translated(dx, dy);
    case Follows::AllEdges:
        return {r.x(), r.y(), std::max(0, r.width() + dx), std::max(0, r.height() + dy)};
    }
    return r;
}

// The table name becomes the object name so that LayoutControls can find the widget again. The
// caption is passed only to buttons, check boxes and labels.
QWidget* CreateControl(const ControlEntry& control, QWidget* parent) {
    const QString caption = QString::fromUtf8(control.caption);
    QWidget* w = nullptr;
    switch (control.kind) {
    case ControlKind::DropDown:
        w = new ElidingComboBox(parent);
        break;
    case ControlKind::Button:
        w = new QPushButton(caption, parent);
        break;
    case ControlKind::CheckBox:
        w = new WholeAreaCheckBox(caption, parent);
        break;
    case ControlKind::Label:
        w = new QLabel(caption, parent);
        break;
    case ControlKind::Slider:
        w = new QSlider(Qt::Horizontal, parent);
        break;
    case ControlKind::Picture:
        w = new PictureBox(parent);
        break;
    }
    w->setObjectName(QString::fromLatin1(control.name));
    w->setGeometry(control.rect);
    // An empty hint ("") leaves the widget without a tooltip.
    if (*control.hint) {
        w->setToolTip(QString::fromUtf8(control.hint));
    }
    return w;
}

int ElidingComboBox::textRoom(const QStyleOptionComboBox& option) const {
    // The label is drawn into the edit field less a pixel on each side.
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return field.width() - 2;
}

QString ElidingComboBox::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // In the middle: names of one model differ at their ends ("vivid (platform:vivid-000)").
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, textRoom(option));
}

// The popup is made as wide as the widest entry, plus a scroll bar when there are more entries
// than visible rows, plus both frame edges.
void ElidingComboBox::showPopup() {
    // Styles that open the list at the box's width would cut long names off there.
    int widest = view()->sizeHintForColumn(0);
    if (count() > maxVisibleItems()) {
        widest += view()->verticalScrollBar()->sizeHint().width();
    }
    view()->setMinimumWidth(widest + 2 * view()->frameWidth());
    QComboBox::showPopup();
}

// The whole name is shown as the tooltip only when the box shows it elided; otherwise the ordinary
// tooltip, the hint, goes through QComboBox.
bool ElidingComboBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !isEditable() && shownText() != currentText()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), currentText(), this);
        return true;
    }
    return QComboBox::event(event);
}

// A placeholder is drawn when no entry is current. An editable box keeps its own text unelided,
// matching the tooltip test in event.
void ElidingComboBox::paintEvent(QPaintEvent*) {
    // QComboBox's own painting, with the current text elided.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    } else if (!isEditable()) {
        option.currentText = shownText();
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool WholeAreaCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

// Only direct children are matched by name, and table rows without a widget are skipped.
void LayoutControls(QWidget* client, int clientWidth, int clientHeight) {
    for (const ControlEntry& control : kForm1Controls) {
        if (auto* w = client->findChild<QWidget*>(QString::fromLatin1(control.name),
                                                  Qt::FindDirectChildrenOnly)) {
            w->setGeometry(ControlRect(control, clientWidth, clientHeight));
        }
    }
}

} // namespace pixmora
