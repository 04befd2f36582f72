#pragma once
// TForm1: the main window. Its creation sets up the shared state record and restores the window
// placement and the settings; its destruction writes them back. User-interface thread only.

#include "mylib/bitmap24.h"
#include "mylib/ini_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>

namespace pixmora {

class TvxAboutDialog;
class TvxHelpDialog;

// The picture area: every frame is drawn here; a double-click toggles maximized and normal.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Designed client size and the smallest window size.
    static constexpr int kDesignWidth = 1078;
    static constexpr int kDesignHeight = 756;
    static constexpr int kMinWidth = 600;
    static constexpr int kMinHeight = 740;
    static constexpr int kStatusHeight = 25;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Writes the placement and the settings back; runs once, from closing or destruction.
    void FormDestroy();

    // The zoom label text for a slider position and maximum ("0", "x1.5", "x2", "x3").
    static QString ZoomLabelText(float zoomamt);
    static float ZoomAmount(int position, int maximum);

    // --- state record (read and written directly by the window's handlers) ---
    Bitmap24 fVideoBitmap;
    int32_t framect = 0;
    bool recording = false;
    QString tmpmjpeg;
    int32_t outputbitrate = -1;
    int32_t motionsensitivity = 32;
    bool detectmakesnapshot = false;
    bool detectmakevideo = false;
    bool detection = false;
    bool detection_video = false;
    bool motionbeep = false;
    QString ffmpeg;
    bool smoothing = true;
    bool snapshotsound = true;
    bool autoloadsettings = false;
    bool CloseFrameSaveThread = false;
    bool RecordProcessingFinished = false;
    int32_t defframesize = 2;
    int32_t defframerate = 0;
    int32_t outputframesize = 2;
    int32_t outputframerate = 0;
    int32_t numseconds = 0;
    Bitmap24 lastbmp;
    int32_t syncompression = 80;
    float zoomamt = 1.0f;
    int32_t snapshotdelay = 0;
    int32_t delaycounter = 0;
    QString savecaption;

    // --- unit-level objects ---
    Bitmap24 tmpbmp;
    bool FrameDue = false;
    bool camerassought = false;
    bool cameralistbusy = false;
    bool resolutionsloading = false;
    QString picturesfolder;
    QString videosfolder;
    QString snapshotsoundfile;

    // --- controls, as designed ---
    PictureBox* picturebox = nullptr;
    QComboBox* camerascb = nullptr;
    QComboBox* resolutionscb = nullptr;
    QPushButton* settingsbtn = nullptr;
    QCheckBox* grayscalecb = nullptr;
    QCheckBox* mirrorcb = nullptr;
    QCheckBox* sharpencb = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* zoomnumlabel = nullptr;
    QSlider* zoomtrack = nullptr;
    QCheckBox* motiondetectcb = nullptr;
    QCheckBox* highlightcb = nullptr;
    QPushButton* snapshotbtn = nullptr;
    QCheckBox* multicb = nullptr;
    QComboBox* saveastypecb = nullptr;
    QPushButton* copybtn = nullptr;
    QPushButton* recordbtn = nullptr;
    QPushButton* folderbtn = nullptr;
    QPushButton* videosbtn = nullptr;
    QPushButton* Optionsbtn = nullptr;
    QPushButton* helpbtn = nullptr;
    QPushButton* aboutbtn = nullptr;
    QStatusBar* sb = nullptr;
    std::array<QLabel*, 3> sbPanels{};

    TIniSettings IniSettings1;
    TvxAboutDialog* vxAboutDialog1 = nullptr;
    TvxHelpDialog* vxHelpDialog1 = nullptr;

    QTimer Timer1;
    QTimer flashtimer;
    QTimer snapshottimer;
    QTimer snapshotdelaytimer;
    QTimer frameratetimer;
    QTimer countdowntimer;

    // Handlers of this window.
    void aboutbtnClick();
    void helpbtnClick();
    void PaintBox2DblClick();
    void zoomtrackChange();
    // Space without modifiers and Ctrl+C reach these before any control sees the key.
    void snapshotbtnClick(QObject* sender);
    void CopyToClipboard();

    // Brings the window to the front, restoring it first when minimized (second start).
    void activateFromOtherInstance();

signals:
    // Raised by the keys until snapshots and the clipboard copy are connected.
    void snapshotRequested();
    void copyRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void createControls();
    void layoutControls();
    void readSettings();
    void writeSettings();

    QWidget* m_client = nullptr;
    bool m_destroyed = false;
};

} // namespace pixmora
