/*
 * Builds the modeless motion dialog and moves motion settings into and out of its controls. The
 * constructor lays out three groups: the detection options, the meter and the mask tools. Every
 * option control is wired to one lambda that raises changed() unless fill is writing the controls;
 * the window answers by calling takeBack. The mask buttons only forward their clicks as signals,
 * and the dialog keeps no mask of its own. showMeter moves the bar and rewrites the label through
 * MeterText.
 */
#include "app/motion_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pixmora {

Tmotionform::Tmotionform(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("motionform"));
    setWindowTitle(QStringLiteral("Motion detection"));

    auto* options = new QGroupBox(QStringLiteral("What counts as motion"), this);
    auto* form = new QFormLayout(options);
    sharespin = new QDoubleSpinBox(options);
    sharespin->setObjectName(QStringLiteral("sharespin"));
    sharespin->setRange(0.0, 100.0);
    sharespin->setDecimals(2);
    sharespin->setSingleStep(0.05);
    sharespin->setSuffix(QStringLiteral(" %"));
    // QDoubleSpinBox shows this text instead of a number only at its minimum, 0.00; value() still
    // returns 0 there, so takeBack stores 0.
    sharespin->setSpecialValueText(QStringLiteral("1000 pixels"));
    sharespin->setToolTip(QStringLiteral("How much of the picture must change to start motion; "
                                         "the lowest value counts 1000 pixels at every size"));
    form->addRow(QStringLiteral("Motion starts at"), sharespin);
    noisecb =
        new QCheckBox(QStringLiteral("Ignore camera noise (learnt while nothing moves)"), options);
    noisecb->setObjectName(QStringLiteral("noisecb"));
    form->addRow(noisecb);
    lightcb = new QCheckBox(QStringLiteral("Ignore light changes of the whole picture"), options);
    lightcb->setObjectName(QStringLiteral("lightcb"));
    form->addRow(lightcb);
    minframesspin = new QSpinBox(options);
    minframesspin->setObjectName(QStringLiteral("minframesspin"));
    minframesspin->setRange(1, 30);
    minframesspin->setToolTip(QStringLiteral("Frames in a row that must change before motion "
                                             "starts; more ignores single-frame glitches"));
    form->addRow(QStringLiteral("Frames in motion"), minframesspin);
    beforespin = new QSpinBox(options);
    beforespin->setObjectName(QStringLiteral("beforespin"));
    // The upper bound comes from MotionSettings, so the dialog cannot hand back more seconds than
    // the settings define.
    beforespin->setRange(0, MotionSettings::kMaxSecondsBefore);
    beforespin->setSuffix(QStringLiteral(" s"));
    beforespin->setToolTip(QStringLiteral("A motion recording starts this long before the motion"));
    form->addRow(QStringLiteral("Record before motion"), beforespin);

    auto* meter = new QGroupBox(QStringLiteral("Meter"), this);
    auto* meterLayout = new QVBoxLayout(meter);
    meterbar = new QProgressBar(meter);
    meterbar->setObjectName(QStringLiteral("meterbar"));
    // The level that starts motion is the middle of the bar.
    meterbar->setRange(0, 200);
    meterbar->setTextVisible(false);
    meterlabel = new QLabel(meter);
    meterlabel->setObjectName(QStringLiteral("meterlabel"));
    meterLayout->addWidget(meterbar);
    meterLayout->addWidget(meterlabel);

    auto* mask = new QGroupBox(QStringLiteral("Regions to ignore"), this);
    auto* maskLayout = new QVBoxLayout(mask);
    auto* maskButtons = new QHBoxLayout;
    paintbtn = new QPushButton(QStringLiteral("Paint"), mask);
    paintbtn->setObjectName(QStringLiteral("paintbtn"));
    // Checkable, so toggled carries the on/off state straight into paintModeChanged.
    paintbtn->setCheckable(true);
    clearbtn = new QPushButton(QStringLiteral("Clear"), mask);
    clearbtn->setObjectName(QStringLiteral("clearbtn"));
    invertbtn = new QPushButton(QStringLiteral("Invert"), mask);
    invertbtn->setObjectName(QStringLiteral("invertbtn"));
    maskButtons->addWidget(paintbtn);
    maskButtons->addWidget(clearbtn);
    maskButtons->addWidget(invertbtn);
    maskLayout->addLayout(maskButtons);
    auto* hint = new QLabel(QStringLiteral("While Paint is down: the left mouse button marks "
                                           "regions to ignore on the picture, the right button "
                                           "unmarks them. Kept for this camera."),
                            mask);
    hint->setWordWrap(true);
    maskLayout->addWidget(hint);

    closebtn = new QPushButton(QStringLiteral("Close"), this);
    closebtn->setObjectName(QStringLiteral("closebtn"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addWidget(meter);
    layout->addWidget(mask);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(closebtn);
    layout->addLayout(bottom);

    // fill sets the controls one by one, and each setter fires its change signal. Without this
    // guard, the window would take back controls that still show the previous values before fill
    // has finished.
    const auto edited = [this] {
        if (!m_filling) {
            emit changed();
        }
    };
    connect(sharespin, &QDoubleSpinBox::valueChanged, this, edited);
    connect(noisecb, &QCheckBox::toggled, this, edited);
    connect(lightcb, &QCheckBox::toggled, this, edited);
    connect(minframesspin, &QSpinBox::valueChanged, this, edited);
    connect(beforespin, &QSpinBox::valueChanged, this, edited);
    connect(paintbtn, &QPushButton::toggled, this, &Tmotionform::paintModeChanged);
    connect(clearbtn, &QPushButton::clicked, this, &Tmotionform::clearMask);
    connect(invertbtn, &QPushButton::clicked, this, &Tmotionform::invertMask);
    connect(closebtn, &QPushButton::clicked, this, &QDialog::close);
    // With a trigger of 0 the position is 0, so the bar starts empty and the label reads 0.00
    // against 0.00.
    showMeter(0, 0, false);
}

// Qt clamps and rounds the values set here. A changedShare of 0.333 shows as 0.33, and a minFrames
// of 50 shows as 30. A later takeBack therefore returns the adjusted value.
void Tmotionform::fill(const MotionSettings& settings) {
    m_filling = true;
    sharespin->setValue(settings.options.changedShare);
    noisecb->setChecked(settings.options.learnNoise);
    lightcb->setChecked(settings.options.ignoreLight);
    minframesspin->setValue(settings.options.minFrames);
    beforespin->setValue(settings.secondsBefore);
    m_filling = false;
}

// Only these five fields are written. The mask and every other member of settings keep their
// values.
void Tmotionform::takeBack(MotionSettings& settings) const {
    settings.options.changedShare = sharespin->value();
    settings.options.learnNoise = noisecb->isChecked();
    settings.options.ignoreLight = lightcb->isChecked();
    settings.options.minFrames = minframesspin->value();
    settings.secondsBefore = beforespin->value();
}

// A default QLocale formats with the user's decimal separator and two decimals, so 1.5 may read
// "1,50" in a comma locale.
QString Tmotionform::MeterText(double changedPercent, double triggerPercent) {
    const QLocale locale;
    return QStringLiteral("%1 % of the picture changed; motion starts at %2 %")
        .arg(locale.toString(changedPercent, 'f', 2), locale.toString(triggerPercent, 'f', 2));
}

void Tmotionform::showMeter(double changedPercent, double triggerPercent, bool motion) {
    // The trigger level maps to 100, the middle of the 0..200 bar. A change of 0.05 against a
    // trigger of 0.10 gives 50. A change of 0.5 against 0.1 gives 500, which the clamp caps at
    // 200. A trigger of 0 gives 0 rather than dividing by zero.
    const int position =
        triggerPercent > 0 ? static_cast<int>(std::lround(100.0 * changedPercent / triggerPercent))
                           : 0;
    meterbar->setValue(std::clamp(position, 0, 200));
    meterlabel->setText(MeterText(changedPercent, triggerPercent) +
                        (motion ? QStringLiteral(" (motion)") : QString()));
}

} // namespace pixmora
