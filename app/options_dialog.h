#pragma once
// The options dialog Toptionsform: video saving (FFmpeg, output size, rate, bit rate), motion
// detection (snapshot, video, beep, sensitivity) and miscellaneous settings. The main window
// hands its options in (WindowOptions, settings/qt/window_options.h) and takes them back after Ok
// (EditOptions).
// User-interface thread only.

#include "media/qt/ffmpeg_runner.h" // FindFfmpegOnPath, FfmpegLocationAtStart
#include "settings/qt/window_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <cstdint>
#include <functional>

namespace pixmora {

// The main window's fields that the dialog edits: the window's options, snapshot delay included.
using OptionsFields = WindowOptions;

class Toptionsform : public QDialog {
    Q_OBJECT
public:
    // Slider position of the default sensitivity (256 - 32 = 224).
    static constexpr int kDefaultSensitivityPosition =
        256 - settings::kMotionSensitivity.defaultValue;
    // bitratecombo's entry shown when the stored bit rate is none of the list ("2400").
    static constexpr int kDefaultBitrateIndex = 6;

    // Builds the controls; FormCreate empties Edit1 and unchecks autoloadcb.
    explicit Toptionsform(QWidget* parent = nullptr);

    // Shows the fields in the controls, in the order of the fields. An index outside a list, or
    // a bit rate none of the list's entries shows, leaves that list without a selection.
    void fill(const OptionsFields& fields);
    // Takes the controls back into fields (after Ok): the FFmpeg location trimmed, the bit rate as
    // a number, sensitivity := 256 - slider position, the list indices (-1 without a selection).
    // Does not check the FFmpeg location (EditOptions does).
    void takeBack(OptionsFields& fields) const;

    // Asks for a file: (parent, caption, folder, filter) -> the chosen file or empty. Tests
    // replace it; the default is QFileDialog::getOpenFileName.
    std::function<QString(QWidget*, const QString&, const QString&, const QString&)> chooseFile;

    // The browse dialog's filter: the FFmpeg executable by its name on this platform, then all
    // files.
    static QString FfmpegFileFilter();

    // --- controls ---
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* browsebtn = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* framesizecombo = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* frameratecombo = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* bitratecombo = nullptr;
    QCheckBox* detectsnapshotcb = nullptr;
    QCheckBox* detectvideocb = nullptr;
    QCheckBox* beepcb = nullptr;
    QLabel* Label4 = nullptr;
    QSlider* sensitivitytrack = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QCheckBox* autoloadcb = nullptr;
    QCheckBox* snapshotsoundcb = nullptr;
    QCheckBox* smoothingcb = nullptr;
    QLabel* Label7 = nullptr;
    QSpinBox* snaptimerse = nullptr;
    QLabel* Label8 = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* cancelbtn = nullptr;

    void browsebtnClick();
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
};

// OptionsbtnClick's work: a new dialog owned by parent, filled from fields, shown modally. On Ok
// the values are taken back and, when the FFmpeg location names no existing file, "File not
// found" is shown with the name as detail and the location emptied. Returns true on Ok (the
// caller then sets the motion detector's sensitivity to fields.motionsensitivity & 0xFF).
bool EditOptions(QWidget* parent, OptionsFields& fields);

} // namespace pixmora
