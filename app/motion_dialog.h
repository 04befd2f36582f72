#pragma once
// The motion dialog Tmotionform: the motion detector's options (the share of the picture that
// starts motion, camera noise, light changes, frames in motion, the seconds before the trigger in
// a motion recording), the live meter to tune them by, and the tools of the mask (paint on the
// picture, clear, invert). Modeless beside the main window, which applies every change at once.
// User-interface thread only.

#include "settings/motion_settings.h"

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

namespace pixmora {

class Tmotionform : public QDialog {
    Q_OBJECT
public:
    explicit Tmotionform(QWidget* parent = nullptr);

    // Shows the settings' options and seconds (changed() is not raised).
    void fill(const MotionSettings& settings);
    // Writes the controls' values into settings' options and seconds.
    void takeBack(MotionSettings& settings) const;
    // The meter: the share of the picture changed in the last frame against the share that starts
    // motion (both in percent); motion: a motion period runs.
    void showMeter(double changedPercent, double triggerPercent, bool motion);
    // The meter's text as shown ("0.12 % of the picture changed; motion starts at 0.33 %").
    static QString MeterText(double changedPercent, double triggerPercent);

    QDoubleSpinBox* sharespin = nullptr;
    QCheckBox* noisecb = nullptr;
    QCheckBox* lightcb = nullptr;
    QSpinBox* minframesspin = nullptr;
    QSpinBox* beforespin = nullptr;
    QProgressBar* meterbar = nullptr;
    QLabel* meterlabel = nullptr;
    QPushButton* paintbtn = nullptr; // checkable: the mask is painted on the picture while down
    QPushButton* clearbtn = nullptr;
    QPushButton* invertbtn = nullptr;
    QPushButton* closebtn = nullptr;

signals:
    // An option or the seconds changed: the window takes them back (takeBack) and applies them.
    void changed();
    void paintModeChanged(bool on);
    void clearMask();
    void invertMask();

private:
    bool m_filling = false;
};

} // namespace pixmora
