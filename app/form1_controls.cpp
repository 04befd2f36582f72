// The control table's rows made into widgets, and their places when the window is resized.
#include "app/form1_controls.h"

#include "app/form1.h"
#include "app/picture_box.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

namespace pixmora {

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

void ElidingComboBox::showPopup() {
    // Styles that open the list at the box's width would cut long names off there.
    int widest = view()->sizeHintForColumn(0);
    if (count() > maxVisibleItems()) {
        widest += view()->verticalScrollBar()->sizeHint().width();
    }
    view()->setMinimumWidth(widest + 2 * view()->frameWidth());
    QComboBox::showPopup();
}

bool ElidingComboBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !isEditable() && shownText() != currentText()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), currentText(), this);
        return true;
    }
    return QComboBox::event(event);
}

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

namespace {

template<class T>
T* control(QWidget* parent, const char* name) {
    auto* w = parent->findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT_X(w, name, "control missing from kForm1Controls or of another kind");
    return w;
}

} // namespace

void TForm1::createControls() {
    setObjectName(QStringLiteral("Form1"));
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);

    QFont font;
    font.setFamilies(
        {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(13);
    setFont(font);

    for (const ControlEntry& control : kForm1Controls) {
        CreateControl(control, m_client);
    }
    picturebox = control<PictureBox>(m_client, "picturebox");
    camerascb = control<QComboBox>(m_client, "camerascb");
    resolutionscb = control<QComboBox>(m_client, "resolutionscb");
    settingsbtn = control<QPushButton>(m_client, "settingsbtn");
    grayscalecb = control<QCheckBox>(m_client, "grayscalecb");
    mirrorcb = control<QCheckBox>(m_client, "mirrorcb");
    sharpencb = control<QCheckBox>(m_client, "sharpencb");
    Label1 = control<QLabel>(m_client, "Label1");
    zoomnumlabel = control<QLabel>(m_client, "zoomnumlabel");
    zoomtrack = control<QSlider>(m_client, "zoomtrack");
    motiondetectcb = control<QCheckBox>(m_client, "motiondetectcb");
    highlightcb = control<QCheckBox>(m_client, "highlightcb");
    motionbtn = control<QPushButton>(m_client, "motionbtn");
    snapshotbtn = control<QPushButton>(m_client, "snapshotbtn");
    multicb = control<QCheckBox>(m_client, "multicb");
    saveastypecb = control<QComboBox>(m_client, "saveastypecb");
    copybtn = control<QPushButton>(m_client, "copybtn");
    recordbtn = control<QPushButton>(m_client, "recordbtn");
    folderbtn = control<QPushButton>(m_client, "folderbtn");
    videosbtn = control<QPushButton>(m_client, "videosbtn");
    camerasettingsbtn = control<QPushButton>(m_client, "camerasettingsbtn");
    captureformatbtn = control<QPushButton>(m_client, "captureformatbtn");
    Optionsbtn = control<QPushButton>(m_client, "Optionsbtn");
    helpbtn = control<QPushButton>(m_client, "helpbtn");
    aboutbtn = control<QPushButton>(m_client, "aboutbtn");

    // What the table does not say: ranges, items, states.
    zoomnumlabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zoomtrack->setRange(0, 20);
    zoomtrack->setPageStep(1);
    zoomtrack->setTickPosition(QSlider::NoTicks);
    zoomtrack->setValue(1); // the layout's position; creation moves it to 0
    highlightcb->setChecked(true);
    highlightcb->setEnabled(false); // until motion detection is on
    saveastypecb->addItems({QStringLiteral("PNG"), QStringLiteral("JPG"), QStringLiteral("BMP")});
    saveastypecb->setCurrentIndex(0);

    sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb"));
    sb->setFixedHeight(kStatusHeight);
    sb->setSizeGripEnabled(true);
    for (size_t i = 0; i < m_sbPanels.size(); ++i) {
        m_sbPanels[i] = new QLabel(sb);
        m_sbPanels[i]->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        // The last panel grows with " Recording. . . 00:00:00" and FFmpeg's progress.
        if (i + 1 < m_sbPanels.size()) {
            m_sbPanels[i]->setFixedWidth(kStatusPanelWidths[i]);
        } else {
            m_sbPanels[i]->setMinimumWidth(kStatusPanelWidths[i]);
        }
        sb->addWidget(m_sbPanels[i]);
    }
    // The motion meter, shown while Motion detect is ticked.
    m_sbMotion = new QLabel(sb);
    m_sbMotion->setObjectName(QStringLiteral("sbMotion"));
    m_sbMotion->setVisible(false);
    sb->addWidget(m_sbMotion);
    m_sbNote = new QLabel(sb);
    m_sbNote->setObjectName(QStringLiteral("sbNote"));
    m_sbNote->setMinimumWidth(0);
    sb->addWidget(m_sbNote, 1);
    setStatusBar(sb);

    connect(zoomtrack, &QSlider::valueChanged, this, &TForm1::zoomtrackChange);
    connect(picturebox, &PictureBox::doubleClicked, this, &TForm1::PaintBox2DblClick);
    connect(aboutbtn, &QPushButton::clicked, this, &TForm1::aboutbtnClick);
    connect(helpbtn, &QPushButton::clicked, this, &TForm1::helpbtnClick);
    connect(settingsbtn, &QPushButton::clicked, this, &TForm1::settingsbtnClick);
    connect(snapshotbtn, &QPushButton::clicked, this, [this] { snapshotbtnClick(snapshotbtn); });
    connect(copybtn, &QPushButton::clicked, this, &TForm1::CopyToClipboard);
    // Only the user's choice runs the change handlers; code selects entries with the handlers
    // standing aside (activated is not raised for selections made from code).
    connect(camerascb, &QComboBox::activated, this, &TForm1::camerascbChange);
    connect(resolutionscb, &QComboBox::activated, this, [this] {
        if (changeResolution(FrameInterval{})) {
            rememberChosenFormat(FrameInterval{}); // the user's choice: kept in the profile
        }
    });
    connect(camerasettingsbtn, &QPushButton::clicked, this, &TForm1::ShowProperty);
    connect(captureformatbtn, &QPushButton::clicked, this, &TForm1::ShowProperty_Stream);
    // The camera list's context menu (also the menu key) offers the same two.
    camerascb->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(camerascb, &QWidget::customContextMenuRequested, this, &TForm1::showCameraMenu);
    connect(motiondetectcb, &QCheckBox::clicked, this, &TForm1::motiondetectcbClick);
    connect(motionbtn, &QPushButton::clicked, this, &TForm1::motionbtnClick);
    connect(picturebox, &PictureBox::pictureDrag, this, &TForm1::paintMotionMask);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // FormResize: the picture area draws its last picture into its new size itself.
    layoutControls();
}

void TForm1::layoutControls() {
    if (!m_client) {
        return;
    }
    for (const ControlEntry& control : kForm1Controls) {
        if (auto* w = m_client->findChild<QWidget*>(QString::fromLatin1(control.name),
                                                    Qt::FindDirectChildrenOnly)) {
            w->setGeometry(ControlRect(control, width(), height()));
        }
    }
}

} // namespace pixmora
