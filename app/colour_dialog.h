#pragma once
// Tcolorcorrectionsform: the modeless colour corrections dialog ("Color Corrections"). Eight
// sliders, each coupled to a spin box, set brightness and contrast, the red, green and blue gains
// and hue, saturation and luminance; the frame pipeline reads the values and the request flags on
// every frame, so a change shows from the next frame on. OK keeps the values; Cancel, Escape and
// the title bar's close button put back the slider positions of the dialog's last activation.
// Save and Load keep the values in the settings file (section "Settings").
//
// Created hidden at start-up and kept for the whole run. User-interface thread only: the main
// window reads settings() and requests() between frames on the same thread, so no lock is needed.
//
// Main window wiring:
//   - ProcessFrame copies settings() into PipelineSettings::colour, passes requests() to
//     RunFramePipeline (which ORs into them) and clears them after the frame (requests() = {});
//   - motioninitRequested() sets the pipeline's motioninit, so that a colour change becomes the
//     motion detector's new reference instead of motion;
//   - settingsbtnClick calls ShowBeside(this); LoadColorSettings/SaveColorSettings forward to the
//     methods of the same name here with IniSettings1 (FormShow when autoloadsettings is set).

#include "imaging/pipeline.h"
#include "settings/settings_keys.h"

#include <QDialog>

#include <array>
#include <cstdint>

class QGroupBox;
class QPushButton;
class QSlider;
class QSpinBox;

namespace pixmora {

class TIniSettings;

class Tcolorcorrectionsform : public QDialog {
    Q_OBJECT
public:
    // Client area of the window, in pixels.
    static constexpr int kClientWidth = 549;
    static constexpr int kClientHeight = 607;
    // A stored value that reads as this (or a key that is absent) leaves the value unchanged.
    static constexpr int32_t kMissingMarker = settings::kColourMissingMarker;

    // store: the settings store the Save and Load buttons use (the main window's IniSettings1);
    // not owned, must outlive the dialog; null leaves the two buttons without effect.
    explicit Tcolorcorrectionsform(QWidget* parent = nullptr, TIniSettings* store = nullptr);

    // The eight values (brightnessSetting ... lumsetting), always the slider positions except
    // while stored values are being loaded.
    const ColourSettings& settings() const { return m_values; }
    // The request flags dobrightcont, dorgb and dohsl: set here when a slider of the group moves,
    // ORed into and cleared by the main window's frame processing.
    ColourRequests& requests() { return m_requests; }
    const ColourRequests& requests() const { return m_requests; }

    // Writes the eight values as integer keys "Brightness" ... "Luminance" into section
    // "Settings" (settings::kColourKeys). A refused write is shown to the user and logged; returns
    // false then.
    bool SaveColorSettings(TIniSettings& ini);
    // Reads the eight keys; an absent key or one holding -10000 leaves its value unchanged, a
    // value outside its slider's range is put at the nearest end. A value that is not a whole
    // number, or a settings file that cannot be read, leaves the values unchanged and is shown
    // to the user once. Returns false when something could not be read.
    bool LoadColorSettings(TIniSettings& ini);

    // Opens the dialog beside the main window: its left edge at the main window's right edge,
    // its top a third of the way down the main window, moved back inside the main window's
    // screen where it would reach past it.
    void ShowBeside(const QWidget* mainWindow);
    // Top-left of the dialog's frame for ShowBeside; screen is the available screen area.
    static QPoint PlaceBeside(const QRect& mainFrame, const QSize& dialogFrame,
                              const QRect& screen);

    // --- handlers, as named in the window's control table ---
    void brightspinChange();
    void contspinChange();
    void redspinChange();
    void greenspinChange();
    void bluespinChange();
    void huespinChange();
    void satspinChange();
    void lumspinChange();
    // Slider group handlers; Sender is the control that caused the change (a slider of the group,
    // the dialog itself at creation, or the Load button).
    void brighttrackChange(QObject* Sender);
    void redtrackChange(QObject* Sender);
    void huetrackChange(QObject* Sender);
    void defaultsbtnClick();
    void savebtnClick();
    void loadbtnClick();
    void okbtnClick();
    void cancelbtnClick();
    // Puts the sliders back at the positions recorded by the last activation.
    void RestoreSettings();

    // --- controls ---
    QGroupBox* brightcontgb = nullptr;
    QGroupBox* rgbgb = nullptr;
    QGroupBox* huesatlumgb = nullptr;
    QSpinBox* brightspin = nullptr;
    QSpinBox* contspin = nullptr;
    QSpinBox* redspin = nullptr;
    QSpinBox* greenspin = nullptr;
    QSpinBox* bluespin = nullptr;
    QSpinBox* huespin = nullptr;
    QSpinBox* satspin = nullptr;
    QSpinBox* lumspin = nullptr;
    QSlider* brighttrack = nullptr;
    QSlider* conttrack = nullptr;
    QSlider* redtrack = nullptr;
    QSlider* greentrack = nullptr;
    QSlider* bluetrack = nullptr;
    QSlider* huetrack = nullptr;
    QSlider* sattrack = nullptr;
    QSlider* lumtrack = nullptr;
    QPushButton* defaultsbtn = nullptr;
    QPushButton* savebtn = nullptr;
    QPushButton* loadbtn = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* cancelbtn = nullptr;

    // Slider positions recorded when the dialog was last activated.
    int32_t savbrightness = ColourSettings{}.brightnessSetting;
    int32_t savcontrast = ColourSettings{}.contrastSetting;
    int32_t savred = ColourSettings{}.redSetting;
    int32_t savgreen = ColourSettings{}.greenSetting;
    int32_t savblue = ColourSettings{}.blueSetting;
    int32_t savhue = ColourSettings{}.huesetting;
    int32_t savsat = ColourSettings{}.satsetting;
    int32_t savlum = ColourSettings{}.lumsetting;
    // OK was pressed since the last activation.
    bool okclicked = false;

signals:
    // A slider group changed: the motion detector must take the next frame as its reference.
    void motioninitRequested();

public slots:
    // OK (and Enter), Escape and the close button all end here; only OK keeps the values.
    void done(int result) override;

protected:
    bool event(QEvent* e) override;

private:
    // One slider with its spin box; the value it sets lives in m_values.
    struct Pair {
        QSpinBox* spin = nullptr;
        QSlider* track = nullptr;
        int32_t ColourSettings::*value = nullptr;
        int32_t Tcolorcorrectionsform::*saved = nullptr;
        int group = 0; // 0 brightness/contrast, 1 colour balance, 2 hue/saturation/luminance
        int neutral = 0;
    };

    void FormCreate();
    void FormActivate();
    void FormCloseQuery();
    void createControls();
    void spinChange(const Pair& pair);
    void trackGroupChange(int group, QObject* Sender);

    std::array<Pair, 8> m_pairs{};
    ColourSettings m_values;
    ColourRequests m_requests;
    TIniSettings* m_store = nullptr;
    // The spin box whose own text change is being handled: its text is not rewritten.
    QSpinBox* m_typing = nullptr;
};

} // namespace pixmora
