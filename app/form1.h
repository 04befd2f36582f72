#pragma once
// TForm1: the main window. The live picture fills its left side, a column of controls sits at its
// right edge, a status bar runs along its bottom. Its creation sets up the shared state record
// (app/form1_state.h), restores the window placement and the settings, and searches the cameras;
// closing it stops the camera and writes the settings back. User-interface thread only.
//
// The implementation is split by concern:
//   form1.cpp            creation (its controls from the table), showing, activation, closing,
//                        resizing, keys, help, about
//   form1_controls.cpp   the control table and its widget kit (creating a row, placing the rows)
//   picture_box.cpp      the picture area
//   form1_settings.cpp   reading and writing the window's settings
//   form1_camera.cpp     camera list, opening a camera, resolutions, device changes
//   form1_camera_settings.cpp  the camera's own settings, its capture format, its profile
//   form1_picture.cpp    frames: the pipeline around each frame, drawing, zoom, status bar
//   form1_colour.cpp     the colour corrections dialog's values towards the pipeline
//   form1_snapshots.cpp  snapshots and the clipboard (hand-off points)
//   form1_recording.cpp  recording and motion-triggered capture (hand-off points)
//   form1_motion.cpp     the motion options, meter and mask (the motion dialog)

#include "app/form1_controls.h"
#include "app/form1_state.h"
#include "app/picture_box.h"
#include "app/sounds.h"
#include "capture/camera_profile.h"
#include "capture/capture_backend.h"
#include "capture/device_monitor.h"
#include "imaging/pipeline.h"
#include "media/qt/capture_session.h"
#include "mylib/band_pool.h"
#include "mylib/ini_settings.h"
#include "mylib/qt/busy_cursor.h"
#include "settings/motion_settings.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pixmora {

class CameraSettingsDialog;
class Tcolorcorrectionsform;
class Tmotionform;
class TvxAboutDialog;
class TvxHelpDialog;

// A failed assertion of the window's code: what() is the message, source() names the part of the
// program that checked ("unit1": the main window's drawing code).
class AssertionFailure : public std::logic_error {
public:
    AssertionFailure(const std::string& message, const char* source)
        : std::logic_error(message)
        , m_source(source) {}
    const char* source() const { return m_source; }

private:
    const char* m_source;
};

// What the window is built on; tests put in a scripted camera.
struct Form1Services {
    // Lists and opens the cameras; empty: createCaptureBackend() (V4L2, or the synthetic camera
    // with PIXMORA_CAPTURE=synthetic).
    std::shared_ptr<CaptureBackend> backend;
    // Reports devices plugged in or removed; null: OpenUdevMonitor() (which may give none, for
    // example in a container: the program then runs on without device events).
    std::unique_ptr<DeviceMonitor> deviceMonitor;
    // Plays the shutter sound and the motion tones; null: CreateSounds() (Qt Multimedia).
    std::unique_ptr<Sounds> sounds;
    // Opens a folder in the file manager; empty: QDesktopServices::openUrl.
    std::function<bool(const QUrl&)> openUrl;
    // The frame sources' millisecond tick (stream watch, idle gate, frame rate), called on the
    // user-interface and the streaming threads; empty: monotonicTickMs(). Tests move it on to
    // make a camera look stalled.
    std::function<uint32_t()> tickMs;
};

class TForm1 : public QMainWindow, private Form1State {
    Q_OBJECT
    // The tests reach the window's state and handlers through this one friend (tests/app/).
    friend struct Form1TestAccess;

public:
    explicit TForm1(QWidget* parent = nullptr);
    explicit TForm1(Form1Services services, QWidget* parent = nullptr);
    ~TForm1() override;

    // --- window (form1.cpp) ---

    // Stops the camera and writes the placement and the settings back; runs once, from closing
    // or from destruction.
    void FormDestroy();
    // Opens the camera when no resolution list is loaded; loads the colour settings when asked.
    void FormShow();
    // Every activation: the camera search (which works only while camerassought is false).
    void FormActivate();
    // Toggles maximized and normal; the double-click handler of the picture area (picturebox).
    void PaintBox2DblClick();
    void aboutbtnClick();
    void helpbtnClick();
    // Brings the window to the front, restoring it first when minimized (second start).
    void activateFromOtherInstance();
    // The program was asked to end (no camera at all); the entry then does not run the window.
    bool TerminateRequested() const { return m_terminateRequested; }
    // The window's settings store (IniSettings1), for the dialogs the entry creates with it.
    TIniSettings& settingsStore() { return IniSettings1; }

    // --- camera (form1_camera.cpp) ---

    void SeekCameras();
    void camerascbChange();
    void OpenCamera();
    bool SelectPreferredResolution(const QString& W);
    void resolutionscbChange();
    // A device arrived or was removed: rebuild the frame source and the camera list and open the
    // first camera, once the devices have settled for a second. The arguments are not used.
    void UsbChange(bool bInserted, const std::string& ADevType, const std::string& ADriverName,
                   const std::string& AFriendlyName);
    // Device index of each camera entry and format index of each resolution entry (their
    // positions in the frame source's lists before entries were left out).
    static constexpr int kIndexRole = Qt::UserRole;
    // Among the resolution entries, the row SelectPreferredResolution takes for the width W: the
    // last entry whose text contains W and that offers YUY2 or MJPG (the largest size of that
    // width), and among the entries of that same size the one with the highest frame rate
    // (fps(row), 0 when unknown; the later entry on a tie). -1 when none matches.
    static int PreferredEntry(const QStringList& entries, const QString& W,
                              const std::function<double(int row)>& fps);

    // --- the camera's own settings and its profile (form1_camera_settings.cpp) ---

    // The camera settings dialog of the open camera (raised when it is open already).
    void ShowProperty();
    // The capture format dialog; OK applies the choice as a resolution change.
    void ShowProperty_Stream();
    // Switches the open camera to the resolution entry with format index `index` at `rate`
    // (invalid: the fastest), through the resolution list, and keeps the choice in the camera's
    // profile. False when the list holds no such entry.
    bool applyCaptureFormat(int index, const FrameInterval& rate);
    // The settings file's section of the chosen camera's profile, "Camera " + its identity;
    // empty when no camera is chosen.
    QString cameraProfileSection() const;
    // The chosen camera's stable identity (its name where the camera has none); empty when none.
    std::string cameraIdentity() const;
    // The camera settings dialog while it is open, else null.
    CameraSettingsDialog* cameraSettingsDialog() const;
    CameraProfiles& cameraProfiles() { return m_profiles; }

    // --- frames and picture (form1_picture.cpp) ---

    // The frame source's new-frame event with the frame's picture: process it (it becomes
    // lastbmp by exchange; the frame source gets the old buffer back) and draw it, unless newer
    // frames wait (a recording takes every frame; only the newest is drawn).
    void NewVideoFrame(TVideoImage* Sender, Bitmap24& Picture);
    // Processes the frame bitmap in place: message processing, the pipeline, the capture
    // session's outputs (recording, pictures kept before a motion start) and lastbmp.
    void ProcessFrame(Bitmap24& frame);
    // The same; with frameIsScratch the finished frame becomes lastbmp by exchanging the two
    // bitmaps (no copy), and frame is left holding an older picture.
    void processFrame(Bitmap24& frame, bool frameIsScratch);
    // Draws bitmap (width x height as the caller sees it) into the largest rectangle of its aspect
    // ratio inside target, centred (PictureBox::drawScaled). Throws AssertionFailure for no
    // canvas or a size not above 0.
    void DrawScaled(PictureBox* canvas, const QRect& target, const QImage* bitmap, int width,
                    int height);
    void CreateMotionDetector();
    void zoomtrackChange();
    // The one-second status tick: frame rate, recording time, frame counter.
    void Timer1Timer();
    // zoomamt for a slider position: position / maximum * 2 + 1, as a 32-bit float.
    static float ZoomAmount(int position, int maximum);
    // The zoom label: "0" for no zoom, else "x" and the factor to one decimal ("x1.5", "x2").
    static QString ZoomLabelText(float zoomamt);
    // The fps panel: " 25 fps", empty while the rate rounds to 0 (halves to even).
    static QString FpsText(double framesPerSecond);
    // Seconds as "hh:nn:ss" with the locale's time separator; 24 hours and more wrap to 00.
    static QString RecordingTimeText(int32_t seconds);

    // --- colours (form1_colour.cpp) ---

    // The colour corrections dialog, created by the entry after this window; null in tests that
    // do not need it (the pipeline then reads neutral values).
    void setColourDialog(Tcolorcorrectionsform* dialog);
    void settingsbtnClick();
    // The colour values and request flags the pipeline reads on every frame.
    const ColourSettings& colourSettings() const;
    ColourRequests& colourRequests();
    // Load or save the dialog's eight values in the settings file.
    void LoadColorSettings();
    void SaveColorSettings();

    // --- snapshots (form1_snapshots.cpp) ---

    // The one snapshot operation. sender tells who asks: &snapshottimer (Multi's next picture),
    // &snapshotdelaytimer (the countdown has run out), anything else a user request (the Snapshot
    // button, the space bar, a motion start). Space without modifiers and Ctrl+C reach the window
    // before any control sees the key.
    void snapshotbtnClick(QObject* sender);
    void snapshottimerTimer();
    void snapshotdelaytimerTimer();
    void countdowntimerTimer();
    // The camera's latest frame as it arrived (without zoom, colours or mirror) to the clipboard.
    void CopyToClipboard();
    void folderbtnClick();
    void videosbtnClick();
    // Plays a wave file in the background (the flags are those of the shutter sound, 3: play
    // asynchronously, no default sound; this platform always plays that way).
    void PlaySnapshotSound(const QString& fileName, unsigned flags);

    // --- recording and motion-triggered capture (form1_recording.cpp) ---

    // The Record button: Stop during a manual recording, a motion start while its face says
    // Trigger, else a new recording. Decided by the recording's state, not by the caption.
    void recordbtnClick();
    // Starts a recording; motion: started by a motion start (MotionBegin).
    void StartRecording(bool motion = false);
    // Stops a running recording; finishing follows by itself (RecordingSession). Nothing when
    // none runs.
    void StopRecording();
    // The camera stopped sending pictures (its stream ended or stalled; `why` in the camera's
    // words): a running recording is stopped and finished at once, and its message says why.
    void CameraStoppedWhileRecording(const QString& why);
    void flashtimerTimer();
    void motiondetectcbClick();
    // The motion detector's start and end, answered by the capture session (which signals back
    // the beeps, the snapshot and the recording).
    void MotionBegin(TMotionDetect* sender);
    void MotionEnd(TMotionDetect* sender);
    // The tones of a motion start (880 Hz) and end (440 Hz), 100 ms, in the background.
    void Beep(int frequencyHz, int durationMs);
    // A recording is running (frames are taken).
    bool recording() const { return m_capture->isRecording(); }
    // The running recording was started by motion.
    bool detection_video() const { return m_capture->isMotionRecording(); }
    // The last recording has been converted or moved (false from a start until then).
    bool RecordProcessingFinished() const { return m_capture->processingFinished(); }
    // What happens to each finished frame: the recording and its rate, the motion reactions, the
    // pictures kept before a motion start; and what it says as it goes.
    CaptureSession& captureSession() { return *m_capture; }

    // --- motion options, meter and mask (form1_motion.cpp) ---

    // The Tune button: shows the motion dialog (modeless), whose changes apply at once.
    void motionbtnClick();
    // The detector takes the threshold, options and mask; the recorder the seconds before.
    void applyMotionSettings();
    // A drag over the picture while the mask is painted: the left button marks, the right
    // unmarks (where: the picture's pixels).
    void paintMotionMask(QPointF where, Qt::MouseButton button, bool pressed);
    // Writes the mask into the current camera's section (or removes it when empty).
    void saveMotionMask();
    // Reads the current camera's mask and applies the motion settings (a camera is opened).
    void loadCameraMotionMask();
    // The meter's status text (" Motion 0.12 % / 0.33 %").
    static QString MotionMeterText(double changedPercent, double triggerPercent);

    // --- options (form1_settings.cpp) ---

    // Runs the options dialog over the window's fields; Ok takes them back.
    void OptionsbtnClick();

    // --- status bar ---

    QString statusText(int panel) const;
    void setStatusText(int panel, const QString& text);
    // The camera's trouble in plain words (in use elsewhere, no permission, too little USB
    // bandwidth, stopped sending pictures), beside the three panels; empty hides it.
    QString statusNote() const;
    void setStatusNote(const QString& text);

    // The pipeline's objects kept between frames: tmpbmp, workbmp32, motioninit (and the
    // detector's address, taken from motiondetector on every frame).
    PipelineState& pipelineState() { return m_pipeline; }

signals:
    // A user's snapshot request (button, space bar, motion start) and a clipboard request, raised
    // as they are carried out.
    void snapshotRequested();
    void copyRequested();
    // The main window has closed: the program ends.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void createControls();
    void readSettings();
    void writeSettings();
    void connectCaptureControls();
    // The Record button's caption and hint: "Trigger" while Motion detect records on motion,
    // "Stop" during a manual recording, else "Record".
    void setRecordButtonFace();
    void setRecordButtonFlashing(bool on);
    void setBusyCursor(bool on);
    // The capture session and the window's answers to what it says.
    void createCaptureSession();
    void motionSnapshot();
    void motionRecordingNotStarted(const QString& why);
    void motionEnded();
    void recordingStarted(bool motion);
    void recordingStopping(const RecordingFrameCounts& counts);
    void recordingFinishing(const QString& progress);
    void recordingFinished(const FinishOutcome& outcome);
    void showStartupMessage();
    void requestTerminate();

    // Frame sources: one current (videoimage); replaced ones wait here until no frame of theirs
    // is being handled, because a replacement can happen inside a frame's message processing.
    void replaceFrameSource();
    void releaseRetiredSources(const TVideoImage* inUse = nullptr);
    void deviceChangeSettled();
    void openChosenCamera();
    void attachFrameHandler();
    // The camera's profile: its stored controls applied to the device before it streams, the
    // remembered format found in the resolution list (-1 when none), the dialogs closed before
    // their camera is.
    void applyCameraProfile(CaptureDevice& device);
    int rememberedFormatEntry(FrameInterval& rate);
    void closeCameraDialogs();
    void rememberChosenFormat(const FrameInterval& rate);
    void showCameraMenu(const QPoint& pos);
    // resolutionscbChange asking for `rate` (invalid: the fastest); true when the camera took it.
    bool changeResolution(const FrameInterval& rate);
    // PIXMORA_FRAME_THREADS: the threads of the frame's work, 0 (unset or not a number) one per
    // core; 1 keeps all of it on the UI thread (no pool, no conversion ahead).
    static int FrameThreadsSetting();
    // Once a second with PIXMORA_STATS=1: frames shown and skipped, capture rate, on stderr.
    void printStats();

    Form1Services m_services;
    // The threads of the frame's per-pixel stages, one per core; the UI thread takes a band too.
    BandPool m_bandPool{FrameThreadsSetting()};
    PipelineState m_pipeline;
    // Each finished frame's way into the recording, and the recording to its finished file.
    std::unique_ptr<CaptureSession> m_capture;
    // The user closed the window during a recording: it closes once the recording is finished.
    bool m_closeWhenFinished = false;
    BusyCursor m_busyCursor{false}; // from stopping until the recording is finished
    Bitmap24 m_clipboardFrame;      // the camera frame for the clipboard, kept between copies
    // Said once the window is shown: a recording saved at start-up (message, detail).
    std::pair<QString, QString> m_startupMessage;
    QWidget* m_client = nullptr;
    std::array<QLabel*, 3> m_sbPanels{};
    QLabel* m_sbNote = nullptr;
    QLabel* m_sbMotion = nullptr; // the motion meter while Motion detect is ticked
    // After each frame with Motion detect: the meter in the status bar and the motion dialog.
    void updateMotionMeter();
    // The mask drawn over the picture while the motion dialog is open.
    void showMaskOverlay();
    bool m_destroyed = false;
    bool m_terminateRequested = false;
    bool m_shownOnce = false;

    std::vector<std::unique_ptr<TVideoImage>> m_retiredSources;
    bool m_inFrame = false;        // NewVideoFrame is running
    bool m_framesAttached = false; // frames are handled (off while a camera is being opened)
    // A device change runs in steps, each a continuation of the event loop: it waits for the
    // devices to settle (m_deviceSettleTimer, restarted by every further notification, which
    // is thus folded into the running change), then searches the cameras and opens the first.
    // A notification during the search or the opening starts one more change after it.
    enum class DeviceChangeStep { None, Waiting, Searching };
    DeviceChangeStep m_deviceChange = DeviceChangeStep::None;
    bool m_deviceChangeAgain = false;
    QTimer m_deviceSettleTimer;
    // A camera chosen in the list opens once the stopped one has settled (half a second).
    QTimer m_cameraSwitchTimer;
    // Counts camera openings: a choice made for one camera (the capture format dialog's) is
    // dropped once another opening has begun.
    uint64_t m_openSerial = 0;
    // The stable identity of each camera of the last search, by device index.
    std::vector<std::string> m_cameraIdentities;
    CameraProfiles m_profiles{IniSettings1};
    QPointer<CameraSettingsDialog> m_cameraDialog;

    // The last frame's picture to show (RunFramePipeline), handed to the picture area as a view
    // over its bytes (PictureBox::frameView).
    ShownPicture m_shown;
    // Panel 0's frame-size text, rebuilt only when the size changes.
    QString m_sizeText;
    int m_sizeTextWidth = -1;
    int m_sizeTextHeight = -1;

    // What the pipeline reads without a colour corrections dialog.
    ColourSettings m_neutralColour;
    ColourRequests m_noColourRequests;

    // Figures of PIXMORA_STATS.
    bool m_stats = false;
    int m_statsShown = 0;
    // The longest a frame held the UI thread without answering input: from the end of its
    // message processing to the end of its drawing (the worst wait of a click), in ns.
    QElapsedTimer m_statsClock;
    int64_t m_statsWorkStartNs = 0;
    int64_t m_statsLongestNs = 0;
    int64_t m_statsSkippedBase = 0;
    const TVideoImage* m_statsSource = nullptr;
    QTimer m_statsTimer;
};

} // namespace pixmora
