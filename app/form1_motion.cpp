// The motion options, meter and mask: the motion dialog beside the window, the mask painted over
// the picture, and the settings they keep (settings/motion_settings.h).
#include "app/form1.h"

#include "app/motion_dialog.h"
#include "mylib/qt/log_qt.h"

#include <QLocale>
#include <QPainter>

namespace pixmora {

void TForm1::applyMotionSettings() {
    motionsettings.motionsensitivity = motionsensitivity;
    if (motiondetector) {
        ApplyMotionSettings(*motiondetector, motionsettings);
    }
    m_capture->setSecondsBefore(motionsettings.secondsBefore);
    showMaskOverlay();
}

void TForm1::motionbtnClick() {
    if (!motionform) {
        motionform = new Tmotionform(this);
        connect(motionform, &Tmotionform::changed, this, [this] {
            motionform->takeBack(motionsettings);
            // A change of the way of comparing starts the detector afresh from the next frame.
            m_pipeline.motioninit = true;
            applyMotionSettings();
        });
        connect(motionform, &Tmotionform::paintModeChanged, this,
                [this](bool on) { picturebox->setDragReports(on); });
        connect(motionform, &Tmotionform::clearMask, this, [this] {
            motionsettings.mask.clear();
            applyMotionSettings();
            saveMotionMask();
        });
        connect(motionform, &Tmotionform::invertMask, this, [this] {
            motionsettings.mask.invert();
            applyMotionSettings();
            saveMotionMask();
        });
        connect(motionform, &QDialog::finished, this, [this] {
            motionform->paintbtn->setChecked(false);
            picturebox->setDragReports(false);
            showMaskOverlay();
            saveMotionMask();
        });
    }
    motionform->fill(motionsettings);
    motionform->show();
    motionform->raise();
    showMaskOverlay();
}

void TForm1::paintMotionMask(QPointF where, Qt::MouseButton button, bool) {
    const int w = lastbmp.width();
    const int h = lastbmp.height();
    if (w <= 0 || h <= 0) {
        return;
    }
    // A brush of a twentieth of the picture's width.
    motionsettings.mask.paint(where.x(), where.y(), w / 40.0, w, h, button == Qt::LeftButton);
    if (motiondetector) {
        motiondetector->setMask(motionsettings.mask);
    }
    showMaskOverlay();
}

void TForm1::loadCameraMotionMask() {
    motionsettings.mask =
        LoadMotionSettings(IniSettings1, cameraProfileSection().toStdString()).mask;
    applyMotionSettings();
}

void TForm1::saveMotionMask() {
    try {
        SaveMotionMask(IniSettings1, motionsettings.mask, cameraProfileSection().toStdString());
    } catch (const std::exception& e) {
        qCWarning(lcSettings) << "Motion mask not saved:" << e.what();
    }
}

void TForm1::showMaskOverlay() {
    const bool shown = motionform && motionform->isVisible();
    if (!shown || motionsettings.mask.empty()) {
        if (!picturebox->overlay().isNull()) {
            picturebox->setOverlay(QImage());
        }
        return;
    }
    // One pixel per mask cell, stretched over the picture: masked cells a see-through blue.
    QImage overlay(MotionMask::kColumns, MotionMask::kRows, QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    const QRgb blue = qRgba(40, 90, 255, 130);
    for (int row = 0; row < MotionMask::kRows; ++row) {
        auto* line = reinterpret_cast<QRgb*>(overlay.scanLine(row));
        for (int column = 0; column < MotionMask::kColumns; ++column) {
            if (motionsettings.mask.masked(column, row)) {
                line[column] = blue;
            }
        }
    }
    picturebox->setOverlay(overlay);
}

QString TForm1::MotionMeterText(double changedPercent, double triggerPercent) {
    const QLocale locale;
    return QStringLiteral(" Motion %1 % / %2 %")
        .arg(locale.toString(changedPercent, 'f', 2), locale.toString(triggerPercent, 'f', 2));
}

void TForm1::updateMotionMeter() {
    if (!motiondetector) {
        return;
    }
    const double changed = motiondetector->changedPercent();
    const double trigger = motiondetector->triggerPercent();
    // Three times a second is enough to read, and spares the status bar a layout per frame.
    if (framect % 10 == 0) {
        m_sbMotion->setText(MotionMeterText(changed, trigger));
    }
    if (motionform && motionform->isVisible()) {
        motionform->showMeter(changed, trigger, motiondetector->hasMotion);
    }
}

} // namespace pixmora
