// The camera's own settings and its capture format, from the two buttons of the control column
// and the camera list's context menu; and the camera's profile: the controls the user changed
// applied before each stream, the format chosen last found again when the camera opens.
#include "app/form1.h"

#include "app/camera_settings_dialog.h"
#include "app/capture_format_dialog.h"
#include "capture/video_image.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/messages.h"

#include <QMenu>

namespace pixmora {

// Returns the chosen camera's stored identity, or failing that its trimmed shown name, and empty
// when nothing is chosen. The kIndexRole data is the camera's position in the device list as read.
// SeekCameras sets it before it removes excluded names, so row 1 can hold device 2 once a virtual
// camera at row 1 is gone.
std::string TForm1::cameraIdentity() const {
    if (camerascb->count() == 0 || camerascb->currentIndex() < 0) {
        return {};
    }
    const size_t device = camerascb->currentData(kIndexRole).toUInt();
    if (device < m_cameraIdentities.size() && !m_cameraIdentities[device].empty()) {
        return m_cameraIdentities[device];
    }
    return camerascb->currentText().trimmed().toStdString();
}

// The profile section follows the identity, so two cameras with the same shown name but different
// identities keep separate sections; with no camera it is empty.
QString TForm1::cameraProfileSection() const {
    const std::string identity = cameraIdentity();
    return identity.empty() ? QString()
                            : QString::fromStdString(CameraProfiles::SectionName(identity));
}

// Runs through OnBeforeStream before every stream. Without an identity the device keeps whatever
// controls it has.
void TForm1::applyCameraProfile(CaptureDevice& device) {
    const std::string identity = cameraIdentity();
    if (!identity.empty()) {
        m_profiles.apply(identity, device);
    }
}

// Returns the row whose entry parses to the stored fourCC, width and height, and writes the stored
// interval into rate. It returns -1 with rate untouched when there is no identity, nothing valid
// is stored, or no row matches, and the caller then falls back to the preferred widths.
int TForm1::rememberedFormatEntry(FrameInterval& rate) {
    const std::string identity = cameraIdentity();
    if (identity.empty()) {
        return -1;
    }
    const StoredFormat stored = m_profiles.format(identity);
    if (!stored.valid()) {
        return -1;
    }
    for (int i = 0; i < resolutionscb->count(); ++i) {
        QString fourCC;
        int width = 0;
        int height = 0;
        if (ParseFormatEntry(resolutionscb->itemText(i), fourCC, width, height) &&
            fourCC == QString::fromStdString(stored.fourCC) && width == stored.width &&
            height == stored.height) {
            rate = stored.interval;
            return i;
        }
    }
    qCInfo(lcCapture) << "camera" << camerascb->currentText() << "no longer offers the format"
                      << QString::fromStdString(stored.fourCC) << stored.width << "x"
                      << stored.height << "kept in its profile; the preferred size is taken";
    return -1;
}

// Saves the current row's format with rate and marks this camera as chosen last. It does nothing
// without an identity or when the current text does not parse as a format entry.
void TForm1::rememberChosenFormat(const FrameInterval& rate) {
    const std::string identity = cameraIdentity();
    StoredFormat stored;
    QString fourCC;
    if (identity.empty() ||
        !ParseFormatEntry(resolutionscb->currentText(), fourCC, stored.width, stored.height)) {
        return;
    }
    stored.fourCC = fourCC.toStdString();
    stored.interval = rate;
    m_profiles.setFormat(identity, stored);
    m_profiles.setLastCamera(identity);
}

CameraSettingsDialog* TForm1::cameraSettingsDialog() const {
    return m_cameraDialog;
}

// The dialog is handed deviceGone and its pointer dropped, so the next ShowProperty builds a new
// dialog for whichever camera is open then.
void TForm1::closeCameraDialogs() {
    if (m_cameraDialog) {
        m_cameraDialog->deviceGone();
        m_cameraDialog = nullptr;
    }
}

// Only one settings dialog exists at a time; asking again raises the open one.
void TForm1::ShowProperty() {
    CaptureDevice* device = videoimage ? videoimage->Device() : nullptr;
    if (!device) {
        ShowInfo(QStringLiteral("No camera is open."),
                 QStringLiteral("Choose a camera in the list first."));
        return;
    }
    if (m_cameraDialog) {
        m_cameraDialog->raise();
        m_cameraDialog->activateWindow();
        return;
    }
    CameraSettingsHooks hooks;
    // The identity is read at each change rather than when the dialog opened, so each value lands
    // in the profile of the camera chosen at that moment.
    hooks.changed = [this](const ControlInfo& control, int64_t value) {
        const std::string identity = cameraIdentity();
        m_profiles.controlChanged(identity, control, value);
        m_profiles.setLastCamera(identity);
    };
    hooks.reset = [this] { m_profiles.forgetControls(cameraIdentity()); };
    m_cameraDialog = ShowPropertyDialog(*device, camerascb->currentText(), std::move(hooks), this);
}

void TForm1::ShowProperty_Stream() {
    if (!videoimage || !videoimage->Device() || resolutionscb->count() == 0) {
        ShowInfo(QStringLiteral("No camera is open."),
                 QStringLiteral("Choose a camera in the list first."));
        return;
    }
    // Rows that do not parse are left out. Each choice carries the device's format index
    // (kIndexRole), not its row.
    std::vector<FormatChoice> choices;
    for (int i = 0; i < resolutionscb->count(); ++i) {
        FormatChoice c;
        if (!ParseFormatEntry(resolutionscb->itemText(i), c.fourCC, c.width, c.height)) {
            continue;
        }
        c.index = resolutionscb->itemData(i, kIndexRole).toInt();
        c.intervals = videoimage->FrameIntervals(c.index);
        choices.push_back(std::move(c));
    }
    int index = -1;
    FrameInterval rate;
    // m_openSerial grows with each opening, camera switch and device change. A different value
    // after the dialog means its choice belongs to a camera no longer open.
    const uint64_t opening = m_openSerial;
    if (ShowPropertyDialog_CaptureStream(std::move(choices),
                                         resolutionscb->currentData(kIndexRole).toInt(),
                                         videoimage->CurrentFrameInterval(), this, index, rate)) {
        // Another camera opened meanwhile (a replug): the choice was made for the one before.
        if (opening == m_openSerial && !m_destroyed) {
            applyCaptureFormat(index, rate);
        }
    }
}

// Maps the device format index back to a row, e.g. index 5 at row 3. It returns false when the
// index is not listed. The format is stored only when changeResolution succeeds, so a rejected
// format, with the camera back on its previous one, is never remembered.
bool TForm1::applyCaptureFormat(int index, const FrameInterval& rate) {
    if (!videoimage) {
        return false;
    }
    const int row = resolutionscb->findData(index, kIndexRole);
    if (row < 0) {
        return false;
    }
    resolutionscb->setCurrentIndex(row);
    if (!changeResolution(rate)) {
        return false;
    }
    rememberChosenFormat(rate);
    return true;
}

// Settings needs an open device; the format item also needs at least one listed size. exec returns
// null when the menu is dismissed, which matches neither action.
void TForm1::showCameraMenu(const QPoint& pos) {
    QMenu menu(this);
    QAction* settings = menu.addAction(QStringLiteral("&Camera settings…"));
    QAction* format = menu.addAction(QStringLiteral("Capture &format…"));
    const bool open = videoimage && videoimage->Device();
    settings->setEnabled(open);
    format->setEnabled(open && resolutionscb->count() > 0);
    QAction* chosen = menu.exec(camerascb->mapToGlobal(pos));
    if (chosen == settings) {
        ShowProperty();
    } else if (chosen == format) {
        ShowProperty_Stream();
    }
}

} // namespace pixmora
