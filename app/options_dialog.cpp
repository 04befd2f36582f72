/*
 * Builds the modal options dialog and copies the window's options into and out of its controls.
 * The constructor lays out the video-saving, motion-detect and miscellaneous groups with Ok and
 * Cancel, then FormCreate blanks the FFmpeg entry. EditOptions drives the whole round: construct,
 * fill from the fields, exec, takeBack on Ok, then check the FFmpeg location. Each show started by
 * the program runs FormShow, which gives the bit rate list a selection if fill found none. The
 * file chooser is a replaceable function object, so browsing can run without a real file dialog.
 */
#include "app/options_dialog.h"

#include "mylib/qt/messages.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace pixmora {

namespace {

// The bit rate is matched by its decimal text in fill and parsed back with toInt in takeBack, so
// each entry must be a plain integer. Index 6 is "2400", the kDefaultBitrateIndex entry.
const char* const kBitrates[] = {"64",   "128",  "246",  "512",  "1024",
                                 "2048", "2400", "2614", "3000", "4000"};
// Only the selected index is stored (outputframesize), not the text. The order of the entries is
// therefore what a stored number means, and index 0 is "Same as input".
const char* const kFrameSizes[] = {
    "Same as input",          "896 x 504 (SD, 16:9)",    "960 x 540 (LowHD, 16:9)",
    "1280 x 720 (HD, 16:9)",  "1920 x 1080 (FHD, 16:9)", "2560 x 1440 (2k, 16:9)",
    "3840 x 2160 (4k, 16:9)", "5120 x 2880 (5k, 16:9)",
};
// Stored by index like the frame sizes (outputframerate), with 0 meaning "Same as input".
const char* const kFrameRates[] = {"Same as input", "1 fps",  "5 fps",  "10 fps",
                                   "15 fps",        "25 fps", "30 fps", "60 fps"};

// N is deduced from the array, so the loop adds exactly the array's entries in order, and their
// index matches the stored value.
template<size_t N>
QComboBox* MakeList(QWidget* parent, const char* name, const char* const (&items)[N]) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(false); // only the list's items, no typing
    for (const char* item : items) {
        combo->addItem(QString::fromLatin1(item));
    }
    return combo;
}

// An index outside the list becomes -1, which leaves the list with no selection. A stored frame
// size of 9 against 8 entries shows nothing, and takeBack then stores -1.
void SelectIndex(QComboBox* combo, int index) {
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

} // namespace

Toptionsform::Toptionsform(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
    , chooseFile([](QWidget* p, const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(p, caption, dir, filter);
    }) {
    setObjectName(QStringLiteral("optionsform"));
    setWindowTitle(QStringLiteral("Options"));
    setFixedSize(771, 476);

    // Video saving
    auto* video = new QGroupBox(QStringLiteral("Video Saving "), this);
    Label1 = new QLabel(QStringLiteral("FFMPEG location: "), video);
    Edit1 = new QLineEdit(video);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    browsebtn = new QPushButton(QStringLiteral("&Browse"), video);
    browsebtn->setToolTip(QStringLiteral("Browse for FFMPEG.EXE"));
    Label2 = new QLabel(QStringLiteral("FFMpeg (available for free) is required for saving videos "
                                       "as MPG, \notherwise files are saved as MJPEG (motion-JPEG "
                                       "files)"),
                        video);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label5 = new QLabel(QStringLiteral("Output frame size:"), video);
    framesizecombo = MakeList(video, "framesizecombo", kFrameSizes);
    Label6 = new QLabel(QStringLiteral("Frame rate:"), video);
    Label6->setToolTip(QStringLiteral("Output frame rate"));
    frameratecombo = MakeList(video, "frameratecombo", kFrameRates);
    frameratecombo->setToolTip(QStringLiteral("Output frame rate"));
    Label3 = new QLabel(QStringLiteral("MPEG Bitrate:"), video);
    bitratecombo = MakeList(video, "bitratecombo", kBitrates);
    bitratecombo->setToolTip(
        QStringLiteral("Higher bitrate means higher quality and larger file size"));
    auto* videoGrid = new QGridLayout(video);
    videoGrid->addWidget(Label1, 0, 0);
    videoGrid->addWidget(Edit1, 0, 1, 1, 4);
    videoGrid->addWidget(browsebtn, 0, 5);
    videoGrid->addWidget(Label2, 1, 0, 1, 6);
    videoGrid->addWidget(Label5, 2, 0);
    videoGrid->addWidget(framesizecombo, 2, 1);
    videoGrid->addWidget(Label6, 2, 2, Qt::AlignRight);
    videoGrid->addWidget(frameratecombo, 2, 3);
    videoGrid->addWidget(Label3, 2, 4, Qt::AlignRight);
    videoGrid->addWidget(bitratecombo, 2, 5);
    videoGrid->setColumnStretch(1, 1);

    // Motion detect
    auto* motion = new QGroupBox(QStringLiteral("Motion Detect"), this);
    detectsnapshotcb =
        new QCheckBox(QStringLiteral("Take a snapshot when motion is detected"), motion);
    detectvideocb = new QCheckBox(QStringLiteral("Take a video when motion is detected"), motion);
    beepcb = new QCheckBox(QStringLiteral("Beep when motion starts or stops"), motion);
    const QString sensitivityHint = QStringLiteral(
        "The higher the sensitivity, the more frequently motion detect wil be triggered");
    Label4 = new QLabel(QStringLiteral("Sensitivity:"), motion);
    Label4->setToolTip(sensitivityHint);
    sensitivitytrack = new QSlider(Qt::Horizontal, motion);
    sensitivitytrack->setObjectName(QStringLiteral("sensitivitytrack"));
    // Position p stands for sensitivity 256 - p, so position 1 means 255 and position 255 means 1.
    sensitivitytrack->setRange(1, 255);
    sensitivitytrack->setToolTip(sensitivityHint);
    SpeedButton1 = new QToolButton(motion);
    SpeedButton1->setText(QStringLiteral("D"));
    SpeedButton1->setToolTip(QStringLiteral("Set to default sensitivity"));
    auto* motionGrid = new QGridLayout(motion);
    motionGrid->addWidget(detectsnapshotcb, 0, 0, 1, 3);
    motionGrid->addWidget(detectvideocb, 1, 0, 1, 3);
    motionGrid->addWidget(beepcb, 2, 0, 1, 3);
    motionGrid->addWidget(Label4, 3, 0);
    motionGrid->addWidget(sensitivitytrack, 3, 1);
    motionGrid->addWidget(SpeedButton1, 3, 2);
    motionGrid->setColumnStretch(1, 1);

    // Miscellaneous
    auto* misc = new QGroupBox(QStringLiteral("Miscellaneous "), this);
    autoloadcb =
        new QCheckBox(QStringLiteral("Auto-load image color settings when program starts"), misc);
    snapshotsoundcb = new QCheckBox(QStringLiteral("Snapshot sound"), misc);
    snapshotsoundcb->setToolTip(QStringLiteral("Play a sound when making a snapshot"));
    smoothingcb = new QCheckBox(QStringLiteral("Image smoothing in displayed image"), misc);
    smoothingcb->setToolTip(QStringLiteral("Image smoothing when resized"));
    // Hidden, but still filled and taken back, so the stored smoothing value passes through an Ok
    // unchanged.
    smoothingcb->setVisible(false);
    Label7 = new QLabel(QStringLiteral("Timer for snapshot:"), misc);
    Label7->setToolTip(QStringLiteral("Take snapshot after a delay of some seconds"));
    snaptimerse = new QSpinBox(misc);
    snaptimerse->setObjectName(QStringLiteral("snaptimerse"));
    // setValue clamps to this range, so a stored delay above 99 comes back as 99 after Ok.
    snaptimerse->setRange(0, 99);
    Label8 = new QLabel(QStringLiteral("secs"), misc);
    auto* timerRow = new QHBoxLayout;
    timerRow->addWidget(Label7);
    timerRow->addWidget(snaptimerse);
    timerRow->addWidget(Label8);
    timerRow->addStretch(1);
    auto* miscBox = new QVBoxLayout(misc);
    miscBox->addWidget(autoloadcb);
    miscBox->addWidget(snapshotsoundcb);
    miscBox->addWidget(smoothingcb);
    miscBox->addLayout(timerRow);

    auto* buttons = new QDialogButtonBox(this);
    okbtn = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    cancelbtn = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    okbtn->setDefault(true);
    // accept and reject end the exec in EditOptions with Accepted or Rejected.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browsebtn, &QPushButton::clicked, this, &Toptionsform::browsebtnClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &Toptionsform::SpeedButton1Click);

    auto* lower = new QHBoxLayout;
    lower->addWidget(motion, 1);
    lower->addWidget(misc, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(video);
    layout->addLayout(lower, 1);
    layout->addWidget(buttons);

    // Runs after every control exists; fill called later overrides what it blanks.
    FormCreate();
}

void Toptionsform::FormCreate() {
    Edit1->clear();
    autoloadcb->setChecked(false);
}

// fill runs before exec, so FormShow sees what fill left. A bit rate of 2400 finds "2400" at index
// 6. A bit rate of 3500 finds nothing, leaves -1, and FormShow then selects index 6.
void Toptionsform::fill(const OptionsFields& f) {
    Edit1->setText(f.ffmpeg);
    bitratecombo->setCurrentIndex(bitratecombo->findText(QString::number(f.outputbitrate)));
    detectsnapshotcb->setChecked(f.detectmakesnapshot);
    detectvideocb->setChecked(f.detectmakevideo);
    // The slider runs the other way: the higher the sensitivity, the lower its position. Values
    // outside 1..255 land on the slider's ends.
    sensitivitytrack->setValue(256 - f.motionsensitivity);
    beepcb->setChecked(f.motionbeep);
    smoothingcb->setChecked(f.smoothing);
    SelectIndex(framesizecombo, f.outputframesize);
    SelectIndex(frameratecombo, f.outputframerate);
    autoloadcb->setChecked(f.autoloadsettings);
    snapshotsoundcb->setChecked(f.snapshotsound);
    snaptimerse->setValue(f.snapshotdelay);
}

void Toptionsform::takeBack(OptionsFields& f) const {
    f.ffmpeg = Edit1->text().trimmed();
    // Every entry is a number; without a selection (cannot happen after FormShow) the bit rate
    // stays as it was.
    bool numeric = false;
    const int bitrate = bitratecombo->currentText().toInt(&numeric);
    if (numeric) {
        f.outputbitrate = bitrate;
    }
    f.detectmakesnapshot = detectsnapshotcb->isChecked();
    f.detectmakevideo = detectvideocb->isChecked();
    f.motionbeep = beepcb->isChecked();
    // The inverse of fill: position 224 gives back 32. fill's values outside 1..255 are clamped by
    // the slider, so a sensitivity of 0 (position 256, clamped to 255) comes back as 1.
    f.motionsensitivity = 256 - sensitivitytrack->value();
    f.smoothing = smoothingcb->isChecked();
    // Both indices are -1 when the list has no selection.
    f.outputframesize = framesizecombo->currentIndex();
    f.outputframerate = frameratecombo->currentIndex();
    f.autoloadsettings = autoloadcb->isChecked();
    f.snapshotsound = snapshotsoundcb->isChecked();
    f.snapshotdelay = snaptimerse->value();
}

// Spontaneous show events come from the window system, such as restoring a minimised window. Only
// shows the program starts run FormShow, which happens once per exec.
void Toptionsform::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

// Only an empty selection is replaced; a bit rate that fill matched stays as it was.
void Toptionsform::FormShow() {
    if (bitratecombo->currentIndex() < 0) {
        bitratecombo->setCurrentIndex(kDefaultBitrateIndex);
    }
}

// The platform is chosen at compile time; the first filter names the executable as it is spelled
// there.
QString Toptionsform::FfmpegFileFilter() {
#ifdef Q_OS_WIN
    return QStringLiteral("FFMPEG.EXE file (ffmpeg.exe);;All files (*.*)");
#else
    return QStringLiteral("FFmpeg program (ffmpeg);;All files (*)");
#endif
}

// The dialog opens in the folder of the current entry, resolved against the working folder when
// the entry is relative. An empty entry passes no folder. A cancelled choice returns empty and
// leaves the entry unchanged. A chosen file is stored as an absolute path.
void Toptionsform::browsebtnClick() {
    const QString folder = Edit1->text().trimmed().isEmpty()
                               ? QString()
                               : QFileInfo(Edit1->text().trimmed()).absolutePath();
    const QString file =
        chooseFile(this, QStringLiteral("Browse for FFmpeg"), folder, FfmpegFileFilter());
    if (!file.isEmpty()) {
        Edit1->setText(QFileInfo(file).absoluteFilePath());
    }
}

// Only moves the slider; the value reaches the fields only if Ok follows.
void Toptionsform::SpeedButton1Click() {
    sensitivitytrack->setValue(kDefaultSensitivityPosition);
}

// WA_DeleteOnClose is switched off so the dialog outlives exec and takeBack can read its controls;
// it is deleted explicitly afterwards. On Cancel, fields is not touched.
bool EditOptions(QWidget* parent, OptionsFields& fields) {
    auto* dialog = new Toptionsform(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->fill(fields);
    const bool ok = dialog->exec() == QDialog::Accepted;
    if (ok) {
        dialog->takeBack(fields);
    }
    delete dialog;
    // An empty location skips the check. A missing file still returns true after the warning, with
    // the location emptied.
    if (ok && !fields.ffmpeg.isEmpty() && !QFileInfo::exists(fields.ffmpeg)) {
        ShowInfo(MessageKind::Warning, QStringLiteral("File not found"), fields.ffmpeg);
        fields.ffmpeg.clear();
    }
    return ok;
}

} // namespace pixmora
