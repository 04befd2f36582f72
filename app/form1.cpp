#include "app/form1.h"

#include "app/about_dialog.h"
#include "help/help_component.h"
#include "mylib/qt/forms.h"
#include "mylib/qt/ini_qt.h"
#include "mylib/qt/messages.h"
#include "mylib/qt/system.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace pixmora {

namespace {

const std::string kSection = "Settings";

// Distance of the right-hand column from the right edge and of the bottom buttons from the
// bottom edge, in the designed client area.
constexpr int kColumnLeft = 909;

} // namespace

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent) {
    // The window paints no background behind the picture; every frame covers it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent) {
    FormCreate();
}

TForm1::~TForm1() {
    if (!m_destroyed) {
        FormDestroy();
    }
}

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

    const auto place = [](QWidget* w, const char* name, int x, int y, int width, int height,
                          const char* hint) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(x, y, width, height);
        if (hint && *hint) {
            w->setToolTip(QString::fromUtf8(hint));
        }
    };
    const auto button = [&](const char* name, const char* caption, int x, int y, int width,
                            int height, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(caption), m_client);
        place(b, name, x, y, width, height, hint);
        return b;
    };
    const auto check = [&](const char* name, const char* caption, int x, int y, int width,
                           int height, const char* hint) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), m_client);
        place(c, name, x, y, width, height, hint);
        return c;
    };
    const auto combo = [&](const char* name, int x, int y, int width, int height,
                           const char* hint) {
        auto* c = new QComboBox(m_client);
        place(c, name, x, y, width, height, hint);
        return c;
    };

    camerascb = combo("camerascb", 909, 16, 161, 28, "Select camera");
    resolutionscb = combo("resolutionscb", 909, 50, 161, 28, "Select resolution");
    settingsbtn =
        button("settingsbtn", "Image settings", 909, 95, 161, 25, "Image color adjustment");
    grayscalecb =
        check("grayscalecb", "Grayscale", 918, 138, 152, 21, "Display image in grayscale");
    mirrorcb = check("mirrorcb", "Mirror", 918, 160, 152, 19, "Flip the image horizontally");
    sharpencb = check("sharpencb", "Sharpen", 918, 180, 152, 21, "Sharpen the image");
    Label1 = new QLabel(QStringLiteral("Zoom:"), m_client);
    place(Label1, "Label1", 918, 215, 50, 20, nullptr);
    zoomnumlabel = new QLabel(m_client);
    place(zoomnumlabel, "zoomnumlabel", 970, 215, 100, 20, nullptr);
    zoomnumlabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zoomtrack = new QSlider(Qt::Horizontal, m_client);
    place(zoomtrack, "zoomtrack", 918, 236, 152, 24, nullptr);
    zoomtrack->setRange(0, 20);
    zoomtrack->setPageStep(1);
    zoomtrack->setTickPosition(QSlider::NoTicks);
    zoomtrack->setValue(1); // the designed position; creation moves it to 0
    motiondetectcb = check("motiondetectcb", "Motion detect", 918, 286, 152, 22, "Detect motion");
    highlightcb =
        check("highlightcb", "Highlight", 970, 308, 100, 20, "Highlight motion on the image");
    highlightcb->setChecked(true);
    highlightcb->setEnabled(false);
    snapshotbtn =
        button("snapshotbtn", "&Snapshot", 909, 349, 161, 25, "Save a snapshot (hotkey: spacebar)");
    multicb = check("multicb", "Multi", 909, 379, 97, 17,
                    "Take a snapshot every second until you  press the snapshot button a second "
                    "time");
    saveastypecb = combo("saveastypecb", 1008, 375, 62, 28, "Save as type");
    saveastypecb->addItems({QStringLiteral("PNG"), QStringLiteral("JPG"), QStringLiteral("BMP")});
    saveastypecb->setCurrentIndex(0);
    copybtn = button("copybtn", "Copy (Ctrl-C)", 909, 416, 161, 25, "Copy image to the clipboard");
    recordbtn = button("recordbtn", "Record", 909, 459, 161, 25, "Record video");
    folderbtn =
        button("folderbtn", "&Images folder", 909, 514, 161, 25, "Open saved screenshots folder");
    videosbtn =
        button("videosbtn", "&Videos folder", 909, 545, 161, 25, "Open savaed videos folder");
    Optionsbtn = button("Optionsbtn", "&Options", 909, 585, 161, 25, "Options for this program");
    helpbtn = button("helpbtn", "&Help", 909, 668, 161, 25, "Help on this software");
    aboutbtn = button("aboutbtn", "&About", 909, 699, 161, 25, "About this program");

    sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb"));
    sb->setFixedHeight(kStatusHeight);
    sb->setSizeGripEnabled(true);
    const int panelWidths[3] = {150, 100, 100};
    for (int i = 0; i < 3; ++i) {
        sbPanels[i] = new QLabel(sb);
        sbPanels[i]->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        sbPanels[i]->setFixedWidth(panelWidths[i]);
        sb->addWidget(sbPanels[i]);
    }
    setStatusBar(sb);

    picturebox = new PictureBox(m_client);
    picturebox->setObjectName(QStringLiteral("picturebox"));
    picturebox->setGeometry(8, 8, 891, 716);

    connect(zoomtrack, &QSlider::valueChanged, this, &TForm1::zoomtrackChange);
    connect(picturebox, &PictureBox::doubleClicked, this, &TForm1::PaintBox2DblClick);
    connect(aboutbtn, &QPushButton::clicked, this, &TForm1::aboutbtnClick);
    connect(helpbtn, &QPushButton::clicked, this, &TForm1::helpbtnClick);
    connect(snapshotbtn, &QPushButton::clicked, this, [this] { snapshotbtnClick(snapshotbtn); });
    connect(copybtn, &QPushButton::clicked, this, &TForm1::CopyToClipboard);
}

void TForm1::FormCreate() {
    // 1-3: the single-instance message is received by the entry (main.cpp), which calls
    // activateFromOtherInstance(); no window procedure needs wrapping here.
    QApplication::setApplicationDisplayName(QStringLiteral("Pixmora"));
    setWindowTitle(QStringLiteral("Pixmora"));
    createControls();
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(kMinWidth, kMinHeight);
    IniSettings1 = TIniSettings(GetAppDataFolder().toStdString());
    IniSettings1.setCompanyName("TarnwickSoftware");
    IniSettings1.setProductName("lumivex");

    // 5
    snapshotdelay = 0;
    snapshotdelaytimer.setInterval(0);
    countdowntimer.setInterval(1000);
    // 7-8
    SetProgramFolder();
    const QString temp = GetTempFolder();
    tmpmjpeg = (!temp.isEmpty() && QDir(temp).exists() ? temp : programfolder) +
               QStringLiteral("tmp.mjpeg");
    // 9-10
    recording = detection = detection_video = false;
    motionsensitivity = 32;
    detectmakesnapshot = detectmakevideo = motionbeep = false;
    smoothing = true;
    autoloadsettings = false;
    // 11: moving the slider from its designed position runs zoomtrackChange
    zoomamt = 2.0f;
    zoomtrack->setValue(0);
    // 12, 14-16
    FrameDue = false;
    framect = numseconds = 0;
    syncompression = 80;
    defframesize = 2;
    defframerate = 0;
    // 17-18
    CentreForm(this);
    QtWindowAccess placement(this);
    IniSettings1.readwindowpos(placement, "", false);
    // 19
    readSettings();
    // 21
    resolutionsloading = cameralistbusy = camerassought = false;
    // 23-24
    picturesfolder = GetPicturesFolder();
    videosfolder = GetVideosFolder();
    snapshotsoundfile = programfolder + QStringLiteral("snapshot2.wav");
    if (!QFileInfo::exists(snapshotsoundfile)) {
        snapshotsoundfile.clear();
    }
    // 26
    savecaption = windowTitle();

    Timer1.setInterval(1000);
    Timer1.start();
    flashtimer.stop();
    snapshottimer.stop();
    frameratetimer.stop();

    vxAboutDialog1 = new TvxAboutDialog(this);
    vxHelpDialog1 = new TvxHelpDialog(this);
    vxHelpDialog1->setObjectName(QStringLiteral("vxHelpDialog1"));
    vxHelpDialog1->SetTitle(QStringLiteral("Help"));

    // Keys are seen by the window before its controls, and the wheel never reaches them.
    qApp->installEventFilter(this);
}

void TForm1::readSettings() {
    auto& ini = IniSettings1;
    const int saveAs = ini.readinteger("SAVEASTYPE", 0, kSection);
    saveastypecb->setCurrentIndex(saveAs >= 0 && saveAs < saveastypecb->count() ? saveAs : -1);
    autoloadsettings = ini.readbool("AutoLoadSettings", false, kSection);
    motionsensitivity = ini.readinteger("MotionSensitivity", 32, kSection);
    detectmakesnapshot = ini.readbool("DetectMakeSnapshot", false, kSection);
    detectmakevideo = ini.readbool("DetectMakeVideo", false, kSection);
    ffmpeg = QString::fromStdString(ini.readstring("FFMpegLocation", "", kSection));
    outputbitrate = ini.readinteger("OutputBitrate", -1, kSection);
    motionbeep = ini.readbool("MotionBeep", false, kSection);
    smoothing = ini.readbool("Smoothing", true, kSection);
    snapshotsound = ini.readbool("SnapshotSound", true, kSection);
    outputframesize = ini.readinteger("OutputFrameSize", defframesize, kSection);
    outputframerate = ini.readinteger("OutputFrameRate", defframerate, kSection);
}

void TForm1::writeSettings() {
    auto& ini = IniSettings1;
    ini.writeinteger("SAVEASTYPE", saveastypecb->currentIndex(), kSection);
    ini.writebool("AutoLoadSettings", autoloadsettings, kSection);
    ini.writestring("FFMpegLocation", ffmpeg.toStdString(), kSection);
    ini.writeinteger("OutputBitrate", outputbitrate, kSection);
    ini.writeinteger("MotionSensitivity", motionsensitivity, kSection);
    ini.writebool("DetectMakeSnapshot", detectmakesnapshot, kSection);
    ini.writebool("DetectMakeVideo", detectmakevideo, kSection);
    ini.writebool("MotionBeep", motionbeep, kSection);
    ini.writebool("Smoothing", smoothing, kSection);
    ini.writebool("SnapshotSound", snapshotsound, kSection);
    ini.writeinteger("OutputFrameSize", outputframesize, kSection);
    ini.writeinteger("OutputFrameRate", outputframerate, kSection);
}

void TForm1::FormDestroy() {
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    qApp->removeEventFilter(this);
    Timer1.stop();
    // 3: the frame bitmaps keep nothing that needs closing.
    tmpbmp = Bitmap24();
    try {
        // 4-5. A refused write is shown and ends the destruction steps; the process still ends.
        QtWindowAccess placement(this);
        IniSettings1.writewindowpos(placement, "");
        writeSettings();
    } catch (const std::exception& e) {
        ShowInfo(QString::fromLocal8Bit(e.what()));
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormDestroy();
    event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutControls();
    if (picturebox) {
        picturebox->update();
    }
}

void TForm1::layoutControls() {
    if (!m_client) {
        return;
    }
    // The designed anchors: the column follows the right edge, the help and about buttons also
    // the bottom edge, the picture all four edges.
    const int dx = width() - kDesignWidth;
    const int dy = height() - kDesignHeight;
    picturebox->setGeometry(8, 8, std::max(0, 891 + dx), std::max(0, 716 + dy));
    struct Anchored {
        QWidget* w;
        int x, y;
        bool bottom;
    };
    const Anchored column[] = {
        {camerascb, 909, 16, false},    {resolutionscb, 909, 50, false},
        {settingsbtn, 909, 95, false},  {grayscalecb, 918, 138, false},
        {mirrorcb, 918, 160, false},    {sharpencb, 918, 180, false},
        {Label1, 918, 215, false},      {zoomnumlabel, 970, 215, false},
        {zoomtrack, 918, 236, false},   {motiondetectcb, 918, 286, false},
        {highlightcb, 970, 308, false}, {snapshotbtn, 909, 349, false},
        {multicb, 909, 379, false},     {saveastypecb, 1008, 375, false},
        {copybtn, 909, 416, false},     {recordbtn, 909, 459, false},
        {folderbtn, 909, 514, false},   {videosbtn, 909, 545, false},
        {Optionsbtn, 909, 585, false},  {helpbtn, 909, 668, true},
        {aboutbtn, 909, 699, true},
    };
    static_assert(kColumnLeft == 909);
    for (const Anchored& a : column) {
        a.w->move(a.x + dx, a.y + (a.bottom ? dy : 0));
    }
}

float TForm1::ZoomAmount(int position, int maximum) {
    return static_cast<float>(static_cast<long double>(position) / maximum * 2 + 1);
}

QString TForm1::ZoomLabelText(float amount) {
    // One decimal, halves to even in the first decimal (nearbyint rounds to even).
    const double v = std::nearbyint(static_cast<double>(amount) * 10.0) / 10.0;
    if (v == 1.0) {
        return QStringLiteral("0");
    }
    return u'x' + QLocale().toString(v, 'g', QLocale::FloatingPointShortest);
}

void TForm1::zoomtrackChange() {
    zoomamt = ZoomAmount(zoomtrack->value(), zoomtrack->maximum());
    zoomnumlabel->setText(ZoomLabelText(zoomamt));
}

void TForm1::PaintBox2DblClick() {
    if (windowState() & Qt::WindowMaximized) {
        showNormal();
    } else {
        showMaximized();
    }
}

void TForm1::aboutbtnClick() {
    vxAboutDialog1->setProgramName(QStringLiteral("Pixmora"));
    vxAboutDialog1->setVersion(QStringLiteral("v1.12"));
    vxAboutDialog1->exec();
}

void TForm1::helpbtnClick() {
    vxHelpDialog1->SetHTMLFileName(programfolder + QStringLiteral("Pixmora help.html"));
    vxHelpDialog1->Execute();
}

void TForm1::snapshotbtnClick(QObject*) {
    emit snapshotRequested();
}

void TForm1::CopyToClipboard() {
    emit copyRequested();
}

void TForm1::activateFromOtherInstance() {
    if (windowState() & Qt::WindowMinimized) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::Wheel) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) {
        return QMainWindow::eventFilter(watched, event);
    }
    if (type == QEvent::Wheel) {
        return true; // the wheel neither zooms nor scrolls the lists
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
        QGuiApplication::mouseButtons() == Qt::NoButton) {
        snapshotbtnClick(nullptr);
        return true;
    }
    if (key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier) {
        CopyToClipboard();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace pixmora
