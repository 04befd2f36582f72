#pragma once
// The main window's shared state: the fields that the window's handlers (camera, picture,
// colours, snapshots, recording, motion) read and write directly, with their starting values, and
// the window's controls, dialogs, settings store and timers. TForm1 derives from this record
// privately: its handlers reach each field by its plain name (`lastbmp`), found by a plain search;
// outside the window nothing reaches them, except the tests through their one friend
// (Form1TestAccess). The options that the settings file keeps come from WindowOptions
// (settings/qt/window_options.h) under the same names. User-interface thread only. The
// recording's own state (running, started by motion, finished) belongs to its RecordingSession;
// TForm1 shows it as `recording()`, `detection_video()` and `RecordProcessingFinished()`.

#include "capture/qt/usb_class.h"
#include "capture/video_image.h"
#include "imaging/motion_detect.h"
#include "mylib/bitmap24.h"
#include "mylib/ini_settings.h"
#include "settings/motion_settings.h"
#include "settings/qt/window_options.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStatusBar;

namespace pixmora {

class PictureBox;
class Tcolorcorrectionsform;
class Tmotionform;
class TvxAboutDialog;
class TvxHelpDialog;

struct Form1State : WindowOptions {
    // --- per-window record ---

    // The device-change notifier: cameras and USB devices plugged in or removed (UsbChange).
    std::unique_ptr<TUsbClass> USB;
    // Frames handled since the last one-second status tick (Timer1 sets it to 0).
    int32_t framect = 0;
    // Full path of the temporary recording file ("tmp.mjpeg" in the temporary folder, or in the
    // program folder when there is no temporary folder).
    QString tmpmjpeg;
    // The snapshot in progress was started by motion.
    bool detection = false;
    // Seconds the running recording has lasted.
    int32_t numseconds = 0;
    // The last fully processed frame, the source of snapshots; width 0 until the first frame.
    Bitmap24 lastbmp;
    // Zoom factor of the picture, 1.0..3.0; used only while the zoom slider is above 0.
    float zoomamt = 1.0f;
    // Seconds left of a delayed snapshot.
    int32_t delaycounter = 0;
    // The window caption after creation, restored after a delayed snapshot.
    QString savecaption;

    // --- objects shared by the window's code (one per process) ---

    // The frame source (the camera); replaced on every device change.
    std::unique_ptr<TVideoImage> videoimage;
    // The motion detector; empty while the camera or the resolution is being changed.
    std::unique_ptr<TMotionDetect_bmp> motiondetector;
    // The camera list has been filled; cleared by a device change.
    bool camerassought = false;
    // The camera list / the resolution list is being filled (their change handlers stand aside).
    bool cameralistbusy = false;
    bool resolutionsloading = false;
    // The user's pictures folder (snapshots) and videos folder (recordings).
    QString picturesfolder;
    QString videosfolder;
    // The program folder's "snapshot2.wav"; empty when there is no such file.
    QString snapshotsoundfile;

    // --- the window's dialogs, controls, settings store and timers ---

    // The colour corrections dialog (TForm1::setColourDialog); null until it is given.
    Tcolorcorrectionsform* colorcorrectionsform = nullptr;
    // The motion settings in use (section "Motion", and the current camera's mask).
    MotionSettings motionsettings;
    Tmotionform* motionform = nullptr; // the Tune button's dialog, once shown

    // --- controls (created from kForm1Controls) ---
    PictureBox* picturebox = nullptr; // the picture area
    QComboBox* camerascb = nullptr;
    QComboBox* resolutionscb = nullptr;
    QPushButton* settingsbtn = nullptr;
    QCheckBox* grayscalecb = nullptr;
    QCheckBox* mirrorcb = nullptr;
    QCheckBox* sharpencb = nullptr;
    QLabel* Label1 = nullptr; // the caption "Zoom:" before the zoom factor
    QLabel* zoomnumlabel = nullptr;
    QSlider* zoomtrack = nullptr;
    QCheckBox* motiondetectcb = nullptr;
    QCheckBox* highlightcb = nullptr;
    QPushButton* motionbtn = nullptr; // "Tune": the motion dialog
    QPushButton* snapshotbtn = nullptr;
    QCheckBox* multicb = nullptr;
    QComboBox* saveastypecb = nullptr;
    QPushButton* copybtn = nullptr;
    QPushButton* recordbtn = nullptr;
    QPushButton* folderbtn = nullptr;
    QPushButton* videosbtn = nullptr;
    QPushButton* camerasettingsbtn = nullptr;
    QPushButton* captureformatbtn = nullptr;
    QPushButton* Optionsbtn = nullptr;
    QPushButton* helpbtn = nullptr;
    QPushButton* aboutbtn = nullptr;
    QStatusBar* sb = nullptr; // the status bar, three panels

    TIniSettings IniSettings1;                // the settings store of the window
    TvxAboutDialog* vxAboutDialog1 = nullptr; // the about box
    TvxHelpDialog* vxHelpDialog1 = nullptr;   // the help viewer (help file in the program folder)

    QTimer Timer1;             // the one-second status tick (Timer1Timer)
    QTimer flashtimer;         // recording: blinks the Record button
    QTimer snapshottimer;      // Multi snapshots: one a second
    QTimer snapshotdelaytimer; // a delayed snapshot
    QTimer countdowntimer;     // a delayed snapshot's countdown in the caption
};

} // namespace pixmora
