// The main window's life: creation (its controls from the table), showing, activation, resizing,
// closing; its keys, Help and About.
#include "app/form1.h"

#include "app/about_dialog.h"
#include "capture/backend_factory.h"
#include "capture/qt/video_image_qt.h"
#include "help/help_component.h"
#include "media/qt/finish_recording.h"
#include "mylib/qt/forms.h"
#include "mylib/qt/ini_qt.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/messages.h"
#include "mylib/qt/system.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QWindow>

#include <utility>

namespace pixmora {

TForm1::TForm1(QWidget* parent)
    : TForm1(Form1Services{}, parent) {}

TForm1::TForm1(Form1Services services, QWidget* parent)
    : QMainWindow(parent)
    , m_services(std::move(services)) {
    if (!m_services.backend) {
        m_services.backend = createCaptureBackend();
    }
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::FormCreate() {
    // The second start's activation reaches activateFromOtherInstance() through the entry's
    // single-instance server; no window procedure needs wrapping.
    SetApplicationTitle(QStringLiteral("Pixmora"));
    setWindowTitle(QStringLiteral("Pixmora"));
    createControls();
    resize(kClientWidth, kClientHeight);
    setMinimumSize(kMinWidth, kMinHeight);
    IniSettings1 = UserSettingsStore();

    m_pipeline.motiondetector = nullptr;
    m_pipeline.pool = &m_bandPool;
    snapshotdelay = 0;
    snapshotdelaytimer.setInterval(0);
    countdowntimer.setInterval(1000);

    SetProgramFolder();
    // The temporary recording file lives in a folder only this user may write (the user's cache
    // folder), not in the shared temporary folder, where another user could plant a link there.
    tmpmjpeg = RecordingTempFile();
    createCaptureSession();

    detection = false;
    static_cast<WindowOptions&>(*this) = WindowOptions{}; // until readSettings
    // Moving the slider from its starting position 1 to 0 runs zoomtrackChange: zoom 1.0, "0".
    zoomamt = 2.0f;
    zoomtrack->setValue(0);
    CreateMotionDetector();
    framect = numseconds = 0;
    snapshottimer.stop();

    // Centred, then the stored placement kept reachable; made again with the frame once the
    // window manager has framed the shown window.
    PlaceFormWhenFramed(this, [this] {
        CentreForm(this);
        QtWindowAccess placement(this);
        IniSettings1.readwindowpos(placement, "", false);
    });
    readSettings();
    connectCaptureControls();
    applyMotionSettings();

    USB = std::make_unique<TUsbClass>(m_services.deviceMonitor ? std::move(m_services.deviceMonitor)
                                                               : OpenUdevMonitor());
    USB->OnUsbChange = [this](bool inserted, const std::string& type, const std::string& driver,
                              const std::string& name) { UsbChange(inserted, type, driver, name); };
    m_deviceSettleTimer.setSingleShot(true);
    m_deviceSettleTimer.setInterval(1000);
    connect(&m_deviceSettleTimer, &QTimer::timeout, this, &TForm1::deviceChangeSettled);
    m_cameraSwitchTimer.setSingleShot(true);
    m_cameraSwitchTimer.setInterval(500);
    connect(&m_cameraSwitchTimer, &QTimer::timeout, this, &TForm1::openChosenCamera);

    // The camera list is filled before the window is first shown, so that showing it can open
    // the first camera. (Where restoring the placement activates the window, that activation
    // runs this search; here activation comes only after showing.) The flag stays set afterwards:
    // clearing it would make the first activation after showing search again, emptying the
    // resolution list of the camera just opened.
    FormActivate();
    resolutionsloading = cameralistbusy = false;

    videoimage = createVideoImage(m_services.backend, m_services.tickMs);
    attachFrameHandler();

    picturesfolder = GetPicturesFolder();
    videosfolder = GetVideosFolder();
    snapshotsoundfile = programfolder + QStringLiteral("snapshot2.wav");
    if (!QFileInfo::exists(snapshotsoundfile)) {
        snapshotsoundfile.clear();
    }
    savecaption = windowTitle();
    if (!m_services.sounds) {
        m_services.sounds = CreateSounds(snapshotsound ? snapshotsoundfile : QString());
    }
    // A recording that no finishing step released (the program was killed while recording) is
    // saved into the videos folder; the user is told once the window runs.
    const FinishOutcome recovered = RecoverRecordingAtStart(tmpmjpeg, videosfolder);
    if (!recovered.message.isEmpty()) {
        qCWarning(lcMedia) << recovered.message << recovered.detail;
        m_startupMessage = {recovered.message, recovered.detail};
    }

    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1.start();
    flashtimer.stop();

    vxAboutDialog1 = new TvxAboutDialog(this);
    vxHelpDialog1 = new TvxHelpDialog(this);
    vxHelpDialog1->setObjectName(QStringLiteral("vxHelpDialog1"));
    vxHelpDialog1->SetTitle(QStringLiteral("Help"));

    m_stats = qEnvironmentVariable("PIXMORA_STATS") == QLatin1String("1");
    m_statsClock.start();
    if (m_stats) {
        m_statsTimer.setInterval(1000);
        connect(&m_statsTimer, &QTimer::timeout, this, &TForm1::printStats);
        m_statsTimer.start();
    }

    // Keys are seen by the window before its controls, and the wheel never reaches them.
    qApp->installEventFilter(this);
}

void TForm1::FormShow() {
    if (resolutionscb->count() == 0) {
        OpenCamera();
    }
    if (autoloadsettings) {
        LoadColorSettings();
    }
    QTimer::singleShot(0, this, &TForm1::showStartupMessage);
}

void TForm1::showStartupMessage() {
    // Told over the main window once it is on the screen: a message box shown before the window
    // manager has mapped the main window would stand alone and hold it back.
    if (m_startupMessage.first.isEmpty() || m_destroyed) {
        return;
    }
    if (!windowHandle() || !windowHandle()->isExposed()) {
        QTimer::singleShot(100, this, &TForm1::showStartupMessage);
        return;
    }
    const auto [message, detail] = std::exchange(m_startupMessage, {});
    ShowInfo(MessageKind::Warning, message, detail);
}

void TForm1::FormActivate() {
    SeekCameras();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && !m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_destroyed) {
        FormActivate();
    }
}

void TForm1::requestTerminate() {
    // Ends the message loop once it runs (or at once when it already runs); the entry checks
    // TerminateRequested() before it shows the window.
    m_terminateRequested = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TForm1::FormDestroy() {
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    closeCameraDialogs(); // before the camera they show is closed
    qApp->removeEventFilter(this);
    Timer1.stop();
    m_statsTimer.stop();
    // Closing waits for a recording to be finished (closeEvent); a window destroyed without
    // closing leaves an unfinished one to the next start's recovery (RecordingSession).
    snapshottimer.stop();
    snapshotdelaytimer.stop();
    countdowntimer.stop();
    flashtimer.stop();
    m_framesAttached = false;
    m_deviceSettleTimer.stop();
    m_cameraSwitchTimer.stop();
    if (videoimage && videoimage->VideoRunning()) {
        videoimage->VideoStop(); // joins the streaming thread: no frame arrives after it
    }
    // The help window closes with the main window.
    if (vxHelpDialog1 && vxHelpDialog1->HelpDialog()) {
        vxHelpDialog1->HelpDialog()->close();
    }
    m_pipeline.tmpbmp = Bitmap24();
    try {
        // A refused write is shown and ends the writing; the program still ends.
        QtWindowAccess placement(this);
        IniSettings1.writewindowpos(placement, "");
        writeSettings();
    } catch (const std::exception& e) {
        qCWarning(lcSettings) << "writing the settings failed:" << e.what();
        ShowInfo(MessageKind::Error, QString::fromLocal8Bit(e.what()));
    }
    if (picturebox) {
        picturebox->ClearPicture(); // the views over lastbmp and the pipeline's picture too
    }
    m_pipeline.motiondetector = nullptr;
    motiondetector.reset();
    USB.reset();
    // Closing can happen inside a frame's message processing: the source handling that frame
    // is freed once it has returned.
    if (videoimage) {
        m_retiredSources.push_back(std::move(videoimage));
    }
    releaseRetiredSources();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (m_capture->recordingState() != RecordingSession::State::Idle) {
        // A recording is running, draining or being finished: it is stopped, and the window
        // closes once it has been converted or moved (recordingFinished closes it again).
        m_closeWhenFinished = true;
        event->ignore();
        StopRecording();
        return;
    }
    FormDestroy();
    event->accept();
    emit closed();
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
    vxAboutDialog1->setVersion(QStringLiteral("v" PIXMORA_VERSION));
    vxAboutDialog1->exec();
}

void TForm1::helpbtnClick() {
    vxHelpDialog1->SetHTMLFileName(programfolder + QStringLiteral("Pixmora help.html"));
    vxHelpDialog1->Execute();
}

void TForm1::activateFromOtherInstance() {
    if (m_destroyed) {
        return;
    }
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

QString TForm1::statusText(int panel) const {
    return m_sbPanels.at(static_cast<size_t>(panel))->text();
}

void TForm1::setStatusText(int panel, const QString& text) {
    m_sbPanels.at(static_cast<size_t>(panel))->setText(text);
}

QString TForm1::statusNote() const {
    return m_sbNote->text();
}

void TForm1::setStatusNote(const QString& text) {
    m_sbNote->setText(text);
    m_sbNote->setToolTip(text); // the whole text where the bar is too narrow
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
    if (m_client) {
        LayoutControls(m_client, width(), height());
    }
}

} // namespace pixmora
