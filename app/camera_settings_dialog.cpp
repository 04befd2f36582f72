// The camera settings dialog: one editor per control, grouped by class, kept current from the
// camera after each write and on its control events.
#include "app/camera_settings_dialog.h"

#include "capture/capture_backend.h"
#include "mylib/qt/log_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <map>

namespace pixmora {

namespace {

// Spin boxes hold an int, so a 64-bit control's limits and step are pinned to the int range here.
// The box can then cover less than the driver's range, while the slider still spans all of it.
int clampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// A slider has at most this many positions; a wider range (a 32-bit test control) moves by
// several of the driver's steps per position, the spin box still by one.
constexpr int64_t kMaxSliderPositions = 10000;

// Driver steps per slider position: the range counted in steps, divided by kMaxSliderPositions and
// rounded up, never below 1. For 0..255 step 1 this is 1. For a full 32-bit range step 1,
// (4294967295 + 9999) / 10000 gives 429497, which leaves slider positions 0..9999.
int64_t stepsPerPosition(const ControlInfo& info) {
    const int64_t step = std::max<int64_t>(1, info.step);
    // Unsigned so that a span wider than int64 can hold wraps to the true difference instead of
    // overflowing; the cast back cannot exceed the span divided by 10000.
    const uint64_t steps =
        (static_cast<uint64_t>(info.maximum) - static_cast<uint64_t>(info.minimum)) /
        static_cast<uint64_t>(step);
    return static_cast<int64_t>(
        std::max<uint64_t>(1, (steps + kMaxSliderPositions - 1) / kMaxSliderPositions));
}

// A value is clamped into the range, its offset from the minimum is counted in whole steps, and
// that count is divided by the steps per position, rounding down. For -10..10 step 3, the value 10
// has offset 20, which is 6 steps and position 6.
int sliderPosition(const ControlInfo& info, int64_t value) {
    const uint64_t step = static_cast<uint64_t>(std::max<int64_t>(1, info.step));
    const uint64_t offset = static_cast<uint64_t>(std::clamp(value, info.minimum, info.maximum)) -
                            static_cast<uint64_t>(info.minimum);
    return static_cast<int>(offset / step / static_cast<uint64_t>(stepsPerPosition(info)));
}

// Inverse of sliderPosition: position × steps per position × step from the minimum, capped at the
// largest value on the step grid. For -10..10 step 3, position 2 gives -10 + 6 = -4.
int64_t sliderValue(const ControlInfo& info, int position) {
    const uint64_t step = static_cast<uint64_t>(std::max<int64_t>(1, info.step));
    const uint64_t room = static_cast<uint64_t>(info.maximum) - static_cast<uint64_t>(info.minimum);
    const uint64_t last = room / step * step; // the largest value on the step
    // The top position maps straight to the last grid value, because rounding can leave it short.
    // For the 32-bit range, position 9999 × 429497 is 4294680503, below the 4294967295 the maximum
    // needs. For -10..10 step 3, position 6 gives -10 + 18 = 8.
    const uint64_t offset = position >= sliderPosition(info, info.maximum)
                                ? last
                                : static_cast<uint64_t>(position) *
                                      static_cast<uint64_t>(stepsPerPosition(info)) * step;
    return static_cast<int64_t>(static_cast<uint64_t>(info.minimum) + std::min(offset, last));
}

// Tooltips set by show(); a read-only control gets the read-only hint even when it is also
// inactive.
const char* const kInactiveHint = "Set by the camera while its automatic mode is on.";
const char* const kReadOnlyHint = "The camera shows this value; it cannot be changed.";

} // namespace

// Builds the widgets for the control's type, all parented to `parent`; the editor object itself
// has no QObject parent. Every user signal is routed through choose(). The closing show(info) sets
// the starting values with m_showing raised, so building writes nothing to the camera.
ControlEditor::ControlEditor(const ControlInfo& info, QWidget* parent)
    : m_info(info) {
    const QString name = QString::fromStdString(info.name);
    const QString objectName = QStringLiteral("control_") + QString::fromStdString(info.key);
    // A button carries the control's name as its own text, so m_label stays null for it; show()
    // checks for that.
    if (info.type != ControlType::Button) {
        m_label = new QLabel(name, parent);
    }
    switch (info.type) {
    case ControlType::Integer: {
        m_editor = new QWidget(parent);
        auto* row = new QHBoxLayout(m_editor);
        row->setContentsMargins(0, 0, 0, 0);
        const int64_t step = std::max<int64_t>(1, info.step);
        // The slider counts steps, so that every position is a value the driver takes.
        m_slider = new QSlider(Qt::Horizontal, m_editor);
        m_slider->setRange(0, sliderPosition(info, info.maximum));
        // Page Up/Down moves a tenth of the positions, and at least one.
        m_slider->setPageStep(std::max(1, m_slider->maximum() / 10));
        m_spin = new QSpinBox(m_editor);
        m_spin->setRange(clampToInt(info.minimum), clampToInt(info.maximum));
        m_spin->setSingleStep(clampToInt(step));
        // A typed number is written once it is complete: on Enter, when the box loses the focus,
        // or after a pause in the typing.
        m_spin->setKeyboardTracking(false);
        m_spin->setMinimumWidth(80);
        // Child of the editor, so the timer goes away with it.
        m_typingPause = new QTimer(this);
        m_typingPause->setSingleShot(true);
        m_typingPause->setInterval(kTypingPauseMs);
        connect(m_typingPause, &QTimer::timeout, this, &ControlEditor::commitTyped);
        // textEdited comes only from keystrokes, never from setValue. Setting m_typing keeps
        // show() and choose() from overwriting the text, and each edit restarts the pause.
        if (auto* edit = m_spin->findChild<QLineEdit*>()) {
            connect(edit, &QLineEdit::textEdited, this, [this] {
                m_typing = true;
                m_typingPause->start();
            });
        }
        connect(m_spin, &QSpinBox::editingFinished, this, &ControlEditor::typingFinished);
        row->addWidget(m_slider, 1);
        row->addWidget(m_spin);
        // The label's shortcut puts the focus into the spin box.
        m_label->setBuddy(m_spin);
        connect(m_slider, &QSlider::valueChanged, this,
                [this](int position) { choose(sliderValue(m_info, position)); });
        // With keyboard tracking off, this fires for arrow steps and for committed text, not for
        // each keystroke.
        connect(m_spin, &QSpinBox::valueChanged, this, [this](int value) { choose(value); });
        break;
    }
    case ControlType::Boolean:
        m_check = new QCheckBox(parent);
        m_editor = m_check;
        m_label->setBuddy(m_check);
        // A check box writes 1 for on and 0 for off.
        connect(m_check, &QCheckBox::toggled, this, [this](bool on) { choose(on ? 1 : 0); });
        break;
    case ControlType::Menu:
    case ControlType::IntegerMenu:
        m_combo = new QComboBox(parent);
        // Each item's data is its driver index. That index is the value written, and show()
        // matches it again. An integer-menu item without a name shows its number instead.
        for (const ControlMenuItem& item : info.items) {
            const QString text = info.type == ControlType::IntegerMenu && item.name.empty()
                                     ? QString::number(item.number)
                                     : QString::fromStdString(item.name);
            m_combo->addItem(text, QVariant::fromValue<qint64>(item.index));
        }
        m_editor = m_combo;
        m_label->setBuddy(m_combo);
        // activated comes only from the user, unlike currentIndexChanged, so show()'s
        // setCurrentIndex never writes.
        connect(m_combo, &QComboBox::activated, this,
                [this](int row) { choose(m_combo->itemData(row).toLongLong()); });
        break;
    case ControlType::Button:
        m_button = new QPushButton(name, parent);
        m_editor = m_button;
        // Each click writes 1.
        connect(m_button, &QPushButton::clicked, this, [this] { choose(1); });
        break;
    }
    m_editor->setObjectName(objectName);
    // Parented to the page so the dialog can place it in the control's row; it stays hidden until
    // setRefusal gets text.
    m_refusal = new QLabel(parent);
    m_refusal->setObjectName(objectName + QStringLiteral("_refusal"));
    m_refusal->setWordWrap(true);
    QFont small = m_refusal->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_refusal->setFont(small);
    QPalette palette = m_refusal->palette();
    palette.setColor(QPalette::WindowText, QColor(0xff, 0x9e, 0x80));
    m_refusal->setPalette(palette);
    m_refusal->hide();
    show(info);
}

// For an integer the slider comes before the spin box; for every other type the list is the single
// editing widget, so it is never empty.
QList<QWidget*> ControlEditor::focusWidgets() const {
    if (m_slider) {
        return {m_slider, m_spin};
    }
    return {m_editor};
}

// The value is clamped, then rounded to the nearest multiple of the step from the minimum, with
// halves rounding up. For 0..10 step 4, the value 7 has offset 7, 7 / 4 = 1 and 7 % 4 = 3 ≥ 2, so
// 2 steps give 8.
int64_t ControlEditor::snapped(int64_t value) const {
    // In unsigned arithmetic: a 64-bit range overflows signed differences.
    const uint64_t step = static_cast<uint64_t>(std::max<int64_t>(1, m_info.step));
    value = std::clamp(value, m_info.minimum, m_info.maximum);
    const uint64_t offset = static_cast<uint64_t>(value) - static_cast<uint64_t>(m_info.minimum);
    const uint64_t room =
        static_cast<uint64_t>(m_info.maximum) - static_cast<uint64_t>(m_info.minimum);
    uint64_t steps = offset / step + (offset % step >= (step + 1) / 2 ? 1 : 0);
    // Rounding up can pass the maximum when the range is not a whole number of steps. The value 10
    // in 0..10 step 4 rounds to 12, so it falls back to 10 / 4 = 2 steps, which is 8.
    if (steps * step > room) {
        steps = room / step;
    }
    return static_cast<int64_t>(static_cast<uint64_t>(m_info.minimum) + steps * step);
}

// Every user change ends here. It is ignored while show() fills the widgets. An integer is snapped
// first, so the value emitted for it lies on the step grid and within the range.
void ControlEditor::choose(int64_t value) {
    if (m_showing) {
        return;
    }
    if (m_info.type == ControlType::Integer) {
        value = snapped(value);
        // Both halves show the chosen value before it is written; show() corrects them after.
        // The box the user is typing in keeps the text as typed.
        const QSignalBlocker blockSlider(m_slider);
        const QSignalBlocker blockSpin(m_spin);
        m_slider->setValue(sliderPosition(m_info, value));
        if (!m_typing) {
            m_spin->setValue(clampToInt(value));
        }
    }
    emit valueChosen(m_info.id, value);
}

void ControlEditor::show(const ControlInfo& info) {
    m_showing = true;
    // Kept aside so m_info still holds the list the combo was built from when the new info carries
    // no items.
    const std::vector<ControlMenuItem> items = m_info.items;
    m_info = info;
    if (m_info.items.empty() && !items.empty()) {
        m_info.items = items;
    }
    // Greyed for both inactive and read-only; the hint tells which.
    const bool enabled = !info.inactive && !info.readOnly;
    const QString hint = info.readOnly   ? QString::fromLatin1(kReadOnlyHint)
                         : info.inactive ? QString::fromLatin1(kInactiveHint)
                                         : QString();
    if (m_label) {
        m_label->setEnabled(enabled); // read-only ones greyed too; the hint says why
        m_label->setToolTip(hint);
    }
    m_editor->setToolTip(hint);
    switch (info.type) {
    case ControlType::Integer: {
        const QSignalBlocker blockSlider(m_slider);
        const QSignalBlocker blockSpin(m_spin);
        // The slider follows the camera even while a number is being typed.
        m_slider->setValue(sliderPosition(info, info.value));
        if (!m_typing) {
            m_spin->setValue(clampToInt(info.value)); // never over a number being typed
        }
        m_slider->setEnabled(enabled);
        // A read-only box stays enabled but refuses edits and loses its arrows. Only the inactive
        // state disables it. The slider is disabled in both cases.
        m_spin->setEnabled(!info.inactive);
        m_spin->setReadOnly(info.readOnly);
        m_spin->setButtonSymbols(info.readOnly ? QAbstractSpinBox::NoButtons
                                               : QAbstractSpinBox::UpDownArrows);
        break;
    }
    case ControlType::Boolean: {
        const QSignalBlocker block(m_check);
        m_check->setChecked(info.value != 0);
        m_check->setEnabled(enabled);
        break;
    }
    case ControlType::Menu:
    case ControlType::IntegerMenu: {
        const QSignalBlocker block(m_combo);
        // findData gives -1 when the value is not among the items. The combo then shows no row,
        // and shownValue() falls back to m_info.value.
        m_combo->setCurrentIndex(m_combo->findData(QVariant::fromValue<qint64>(info.value)));
        m_combo->setEnabled(enabled);
        break;
    }
    case ControlType::Button:
        m_button->setEnabled(enabled);
        break;
    }
    m_showing = false;
}

// Stops the timer for calls made while it is still running. validate is called through
// QAbstractSpinBox, where it is public, and still reaches QSpinBox's digit and range check.
// m_typing stays set, so the text is left as typed until typingFinished.
void ControlEditor::commitTyped() {
    m_typingPause->stop();
    QString text = m_spin->text();
    int pos = 0;
    // Only a whole number in range: "", "-" or a number on its way into the range stay as typed.
    if (static_cast<QAbstractSpinBox*>(m_spin)->validate(text, pos) == QValidator::Acceptable) {
        m_spin->interpretText(); // valueChanged when it differs: written through choose()
    }
}

void ControlEditor::typingFinished() {
    // Enter or the focus gone: the box has written what was typed (valueChanged comes first)
    // and shows the camera's value again.
    m_typingPause->stop();
    // editingFinished also comes when the focus leaves an untouched box; there is nothing to
    // restore then.
    if (!m_typing) {
        return;
    }
    m_typing = false;
    const QSignalBlocker blockSpin(m_spin);
    // By now m_info holds what the refresh after the write read from the camera. The blocker keeps
    // this restore from writing that value back.
    m_spin->setValue(clampToInt(m_info.value));
}

void ControlEditor::setRefusal(const QString& text) {
    m_refusal->setText(text);
    m_refusal->setVisible(!text.isEmpty());
}

int64_t ControlEditor::shownValue() const {
    switch (m_info.type) {
    case ControlType::Integer:
        return m_spin->value();
    case ControlType::Boolean:
        return m_check->isChecked() ? 1 : 0;
    case ControlType::Menu:
    case ControlType::IntegerMenu:
        // With no current row, the camera's last value stands in.
        return m_combo->currentIndex() < 0 ? m_info.value : m_combo->currentData().toLongLong();
    case ControlType::Button:
        // A button shows no value, so it reports m_info.value.
        break;
    }
    return m_info.value;
}

CameraSettingsDialog::CameraSettingsDialog(CaptureDevice& device, const QString& cameraName,
                                           CameraSettingsHooks hooks, QWidget* parent)
    : QDialog(parent)
    , m_device(&device)
    , m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("CameraSettingsDialog"));
    setWindowTitle(QStringLiteral("Camera Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(cameraName, this);
    heading->setObjectName(QStringLiteral("cameraName"));
    layout->addWidget(heading);

    std::vector<ControlInfo> controls;
    // A failed read is treated as no controls: the "no settings" label replaces the tabs, and
    // Reset is disabled.
    if (failed(device.controls(controls))) {
        controls.clear();
        qCWarning(lcCapture) << "the controls of camera" << cameraName << "could not be read";
    }
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("classes"));
    // One tab per class, in the order the classes first appear.
    std::map<uint32_t, QGridLayout*> grids;
    for (const ControlInfo& control : controls) {
        // operator[] inserts a null pointer for a class not seen yet, so the page and grid below
        // are built once per class.
        QGridLayout*& grid = grids[control.controlClass];
        if (!grid) {
            auto* scroll = new QScrollArea(m_tabs);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* page = new QWidget(scroll);
            grid = new QGridLayout(page);
            grid->setColumnStretch(1, 1);
            grid->setColumnMinimumWidth(2, 160);
            scroll->setWidget(page);
            const QString title = control.className.empty()
                                      ? QStringLiteral("Settings")
                                      : QString::fromStdString(control.className);
            m_tabs->addTab(scroll, title);
        }
        // The editor's widgets become children of the page that holds this class's grid.
        QWidget* page = grid->parentWidget();
        auto editor = std::make_unique<ControlEditor>(control, page);
        // Each control takes the next row: name in column 0, editing widget in the stretching
        // column 1, refusal in column 2.
        const int row = grid->rowCount();
        if (editor->label()) {
            grid->addWidget(editor->label(), row, 0);
        }
        grid->addWidget(editor->editor(), row, 1);
        grid->addWidget(editor->refusal(), row, 2);
        // Every choice made in any editor goes through write().
        connect(editor.get(), &ControlEditor::valueChosen, this,
                [this](uint32_t id, qint64 value) { write(id, value); });
        m_editors.push_back(std::move(editor));
    }
    for (const auto& entry : grids) {
        entry.second->setRowStretch(entry.second->rowCount(), 1); // rows stay at the page's top
    }
    if (controls.empty()) {
        auto* none = new QLabel(QStringLiteral("This camera offers no settings of its own."), this);
        none->setObjectName(QStringLiteral("noControls"));
        layout->addWidget(none);
        m_tabs->hide();
    }
    layout->addWidget(m_tabs, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_reset = buttons->addButton(QStringLiteral("&Reset to defaults"), QDialogButtonBox::ResetRole);
    m_reset->setObjectName(QStringLiteral("resetbtn"));
    // With no controls there is nothing to reset.
    m_reset->setEnabled(!controls.empty());
    m_close = buttons->addButton(QDialogButtonBox::Close);
    m_close->setObjectName(QStringLiteral("closebtn"));
    m_close->setText(QStringLiteral("&Close"));
    layout->addWidget(buttons);
    connect(m_reset, &QPushButton::clicked, this, &CameraSettingsDialog::resetToDefaults);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);

    // Tab order: the class tabs, each page's controls in their order, then the buttons.
    QWidget* previous = m_tabs->tabBar();
    // Chains the focus from the tab bar through each editor's widgets, in the order the controls
    // were read.
    for (const auto& editor : m_editors) {
        for (QWidget* w : editor->focusWidgets()) {
            setTabOrder(previous, w);
            previous = w;
        }
    }
    setTabOrder(previous, m_reset);
    setTabOrder(m_reset, m_close);
    if (!m_editors.empty()) {
        // focusWidgets() is never empty, so front() always has a widget.
        m_editors.front()->focusWidgets().front()->setFocus(); // the keyboard starts at the first
    } else {
        m_close->setFocus();
    }

    // A negative handle means the camera gives no control events. The widgets then change only
    // after the dialog's own writes and resets.
    const int fd = device.controlEventHandle();
    if (fd >= 0) {
        // The camera's control events (a value or state changed by the camera itself or by
        // another program) arrive as priority data on its descriptor.
        m_events = new QSocketNotifier(fd, QSocketNotifier::Exception, this);
        connect(m_events, &QSocketNotifier::activated, this,
                &CameraSettingsDialog::readControlEvents);
    }
    resize(640, 520);
}

// Defined here, where ControlEditor is complete. The m_editors member is destroyed before
// QDialog's destructor deletes the pages that own the editors' widgets.
CameraSettingsDialog::~CameraSettingsDialog() = default;

// Linear search by control id; gives nullptr for an id no editor has.
ControlEditor* CameraSettingsDialog::editor(uint32_t id) const {
    for (const auto& e : m_editors) {
        if (e->info().id == id) {
            return e.get();
        }
    }
    return nullptr;
}

// The notifier is deleted first, so no activation arrives for a descriptor about to be closed.
// Clearing m_device makes the event, reset, write and refresh paths return early.
void CameraSettingsDialog::deviceGone() {
    delete m_events;
    m_events = nullptr;
    m_device = nullptr;
    close();
}

void CameraSettingsDialog::readControlEvents() {
    if (!m_device) {
        return;
    }
    std::vector<uint32_t> changed;
    m_device->readControlEvents(changed);
    // Only named controls are refreshed; an empty list passed to refresh would mean every control.
    if (!changed.empty()) {
        refresh(changed);
    }
}

// The refusals are cleared and every control is re-read whatever resetControls returned, and the
// reset hook runs in both cases.
void CameraSettingsDialog::resetToDefaults() {
    if (!m_device) {
        return;
    }
    if (failed(m_device->resetControls())) {
        qCWarning(lcCapture) << "the camera's settings could not be reset";
    }
    for (const auto& e : m_editors) {
        e->setRefusal(QString());
    }
    refresh();
    if (m_hooks.reset) {
        m_hooks.reset();
    }
}

// Writes one value. On refusal, the driver's reason, or a stock text when it gives none, goes
// beside the control, and the widgets are read back. On success the refusal is cleared, everything
// is re-read and the changed hook gets the value written.
void CameraSettingsDialog::write(uint32_t id, int64_t value) {
    ControlEditor* e = editor(id);
    if (!m_device || !e) {
        return;
    }
    std::string refusal;
    if (failed(m_device->setControl(id, value, refusal))) {
        if (refusal.empty()) {
            refusal = "The camera refused the value.";
        }
        qCInfo(lcCapture) << "camera setting" << QString::fromStdString(e->info().name) << "="
                          << value << "refused:" << QString::fromStdString(refusal);
        e->setRefusal(QString::fromStdString(refusal));
        refresh(); // the widget shows the value the camera has
        return;
    }
    e->setRefusal(QString());
    // Every control is re-read, since a write (an automatic mode switched on, say) can change
    // other controls' states.
    refresh();
    if (m_hooks.changed) {
        m_hooks.changed(e->info(), value);
    }
}

// All controls are read in one call and the wanted ones picked by id. A failed read leaves every
// widget as it was. Controls without an editor are skipped.
void CameraSettingsDialog::refresh(const std::vector<uint32_t>& only) {
    std::vector<ControlInfo> controls;
    if (!m_device || failed(m_device->controls(controls))) {
        return;
    }
    for (const ControlInfo& control : controls) {
        if (!only.empty() && std::find(only.begin(), only.end(), control.id) == only.end()) {
            continue;
        }
        if (ControlEditor* e = editor(control.id)) {
            e->show(control);
        }
    }
}

// The returned pointer is valid only until the dialog closes, because WA_DeleteOnClose deletes it
// then. raise and activateWindow bring it in front of the parent.
CameraSettingsDialog* ShowPropertyDialog(CaptureDevice& device, const QString& cameraName,
                                         CameraSettingsHooks hooks, QWidget* parent) {
    auto* dialog = new CameraSettingsDialog(device, cameraName, std::move(hooks), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace pixmora
