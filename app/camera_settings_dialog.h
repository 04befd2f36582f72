#pragma once
// The camera's own settings ("Camera Settings"): every control the open camera offers, one tab
// per control class, each with the widget its type needs (ControlEditor). A value is written to
// the camera as it changes; afterwards, and on every control event of the camera, each widget
// shows what the camera has: inactive controls greyed (exposure time while auto exposure is on),
// read-only ones read-only. A value the camera refuses shows why beside the control, and the
// widget goes back to the camera's value. "Reset to defaults" puts every control back to the
// camera's default.
//
// ShowPropertyDialog opens it modeless over the main window; the window closes it (deviceGone)
// before the camera it shows is closed. User-interface thread only.

#include "capture/camera_controls.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSocketNotifier;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace pixmora {

class CaptureDevice;

// The widgets of one control, built from its ControlInfo:
//   Integer              slider and spin box, both keeping the driver's step
//   Boolean              check box
//   Menu, IntegerMenu    combo box of the driver's item names (an integer menu's numbers)
//   Button               push button with the control's name
// plus the name's label (none for a button) and a small label for a refusal, hidden while empty.
// The widgets are children of `parent` (the editor itself is owned by the caller, and must not
// outlive `parent`); the caller lays them out (label(), editor(), refusal()).
class ControlEditor : public QObject {
    Q_OBJECT
public:
    ControlEditor(const ControlInfo& info, QWidget* parent);

    const ControlInfo& info() const { return m_info; }
    QLabel* label() const { return m_label; }
    // The editing widget (a row holding slider and spin box for an integer).
    QWidget* editor() const { return m_editor; }
    QLabel* refusal() const { return m_refusal; }
    // Every widget that takes the keyboard focus, in tab order.
    QList<QWidget*> focusWidgets() const;

    // Shows the camera's value and flags, without writing anything back. A number the user is
    // typing stays as typed until Enter, the focus leaving the box or a pause commits it.
    void show(const ControlInfo& info);
    // A refusal in plain words beside the control; empty hides it.
    void setRefusal(const QString& text);
    // The value the widgets show.
    int64_t shownValue() const;

    // A pause this long in typing a number writes it.
    static constexpr int kTypingPauseMs = 1000;
    // True while the user is typing a number into the box (until Enter or the focus leaves).
    bool typing() const { return m_typing; }
    // The pause after typing has passed (the timer calls it; tests too): a typed number that is
    // complete and in range is written.
    void commitTyped();

    QSlider* slider() const { return m_slider; }
    QSpinBox* spinBox() const { return m_spin; }
    QCheckBox* checkBox() const { return m_check; }
    QComboBox* comboBox() const { return m_combo; }
    QPushButton* button() const { return m_button; }

signals:
    // The user chose a value (for a button: pressed it).
    void valueChosen(uint32_t id, qint64 value);

private:
    void choose(int64_t value);
    int64_t snapped(int64_t value) const;
    void typingFinished();

    ControlInfo m_info;
    bool m_showing = false; // show() is setting the widgets: their signals are not the user's
    bool m_typing = false;  // the user typed into the spin box since it last showed a value
    QTimer* m_typingPause = nullptr;
    QLabel* m_label = nullptr;
    QWidget* m_editor = nullptr;
    QLabel* m_refusal = nullptr;
    QSlider* m_slider = nullptr;
    QSpinBox* m_spin = nullptr;
    QCheckBox* m_check = nullptr;
    QComboBox* m_combo = nullptr;
    QPushButton* m_button = nullptr;
};

// What the dialog tells the program around it.
struct CameraSettingsHooks {
    // The camera took a value the user chose (the profile keeps it).
    std::function<void(const ControlInfo& control, int64_t value)> changed;
    // The user put every control back to the camera's default.
    std::function<void()> reset;
};

class CameraSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // device: the open camera, not owned; it must stay open until deviceGone() or the dialog's
    // end.
    CameraSettingsDialog(CaptureDevice& device, const QString& cameraName,
                         CameraSettingsHooks hooks, QWidget* parent = nullptr);
    ~CameraSettingsDialog() override;

    // The camera is about to be closed: the dialog lets go of it and closes.
    void deviceGone();
    // Takes the camera's waiting control events and shows the controls they name, only those
    // (run by the event descriptor's notifier; tests call it).
    void readControlEvents();
    // "Reset to defaults".
    void resetToDefaults();

    ControlEditor* editor(uint32_t id) const;
    const std::vector<std::unique_ptr<ControlEditor>>& editors() const { return m_editors; }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* closeButton() const { return m_close; }

private:
    void write(uint32_t id, int64_t value);
    // Reads the controls from the camera and shows them: those of `only`, or every one (after a
    // write, which may change other controls' states).
    void refresh(const std::vector<uint32_t>& only = {});

    CaptureDevice* m_device;
    CameraSettingsHooks m_hooks;
    std::vector<std::unique_ptr<ControlEditor>> m_editors;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_close = nullptr;
    QSocketNotifier* m_events = nullptr;
};

// Opens the camera settings dialog for `device` over `parent`, modeless; the dialog deletes
// itself when closed.
CameraSettingsDialog* ShowPropertyDialog(CaptureDevice& device, const QString& cameraName,
                                         CameraSettingsHooks hooks, QWidget* parent);

} // namespace pixmora
