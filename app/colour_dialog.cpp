/*
 * Builds the colour dialog's eight slider and spin-box rows from settings::kColourKeys and keeps
 * the controls, m_values and the request flags in step. A spin box edit moves its slider. A slider
 * move, through its group handler, copies that slider into its spin box unless that box is being
 * typed in, copies every slider of the group into m_values, sets the group's request flag and
 * emits motioninitRequested. Each activation records the slider positions, and closing without OK
 * moves the sliders back to them along the same path. Save and Load go through the settings store
 * and report failures to the user and the log.
 */
#include "app/colour_dialog.h"

#include "mylib/ini_settings.h"
#include "mylib/qt/busy_cursor.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/messages.h"
#include "settings/settings_store.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <string>

namespace pixmora {

namespace {

// Width of a spin box and the slider's size; the table gives only their left and top.
constexpr int kSpinWidth = 100;
constexpr int kSpinHeight = 28;
constexpr int kTrackWidth = 253;
constexpr int kTrackHeight = 32;
// Labels sit at each group box's left, at their spin box's top and height.
constexpr int kLabelLeft = 16;
constexpr int kLabelWidth = 90;

} // namespace

// The store is kept but not owned and may be null; Save and Load check it.
Tcolorcorrectionsform::Tcolorcorrectionsform(QWidget* parent, TIniSettings* store)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_store(store) {
    // FormCreate reads the sliders through m_pairs, so the controls must exist before it runs.
    createControls();
    FormCreate();
}

void Tcolorcorrectionsform::createControls() {
    setObjectName(QStringLiteral("colorcorrectionsform"));
    setWindowTitle(QStringLiteral("Color Corrections"));
    // The table's coordinates are client pixels, so the dialog cannot be resized.
    setFixedSize(kClientWidth, kClientHeight);
    setAttribute(Qt::WA_AlwaysShowToolTips, true);

    const auto group = [this](const char* name, const QString& title, int x, int y, int w, int h) {
        auto* g = new QGroupBox(title, this);
        g->setObjectName(QString::fromLatin1(name));
        g->setGeometry(x, y, w, h);
        return g;
    };
    brightcontgb = group("brightcontgb", QString(), 25, 10, 499, 127);
    rgbgb = group("rgbgb", QStringLiteral("Color balance"), 25, 149, 499, 186);
    huesatlumgb = group("huesatlumgb", QString(), 25, 348, 499, 176);

    // One row per slider and its spin box, in the order of settings::kColourKeys (which gives
    // the stored key, the range and the value it sets; its neutral position is ColourSettings{}'s).
    struct Row {
        // Pointers to members let one loop create every row and store each control into its named
        // field.
        QSpinBox* Tcolorcorrectionsform::*spin;
        QSlider* Tcolorcorrectionsform::*track;
        const char* spinName;
        const char* trackName;
        int group;
        int spinLeft, spinTop, trackTop;
        int32_t Tcolorcorrectionsform::*saved;
    };
    using T = Tcolorcorrectionsform;
    // Row i goes with kColourKeys[i], which supplies the label text, the range and the
    // ColourSettings field the row drives, so the two orders must match.
    const Row rows[settings::kColourKeys.size()] = {
        {&T::brightspin, &T::brighttrack, "brightspin", "brighttrack", 0, 109, 20, 20,
         &T::savbrightness},
        {&T::contspin, &T::conttrack, "contspin", "conttrack", 0, 109, 68, 72, &T::savcontrast},
        {&T::redspin, &T::redtrack, "redspin", "redtrack", 1, 111, 35, 35, &T::savred},
        {&T::greenspin, &T::greentrack, "greenspin", "greentrack", 1, 111, 84, 84, &T::savgreen},
        {&T::bluespin, &T::bluetrack, "bluespin", "bluetrack", 1, 111, 132, 132, &T::savblue},
        {&T::huespin, &T::huetrack, "huespin", "huetrack", 2, 111, 25, 25, &T::savhue},
        {&T::satspin, &T::sattrack, "satspin", "sattrack", 2, 111, 73, 73, &T::savsat},
        {&T::lumspin, &T::lumtrack, "lumspin", "lumtrack", 2, 111, 122, 122, &T::savlum},
    };
    // Indexed by Row::group; the same numbers choose the request flag in trackGroupChange.
    QGroupBox* const groups[3] = {brightcontgb, rgbgb, huesatlumgb};
    const ColourSettings neutral;

    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const settings::ColourKey& key = settings::kColourKeys[i];
        QGroupBox* g = groups[r.group];
        // Read from a default ColourSettings through the key's member pointer, so the first
        // display and Set to defaults use the same neutral numbers.
        const int rowNeutral = neutral.*key.value;

        auto* label = new QLabel(QString::fromLatin1(key.name), g);
        label->setGeometry(kLabelLeft, r.spinTop, kLabelWidth, kSpinHeight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        auto* spin = new QSpinBox(g);
        spin->setObjectName(QString::fromLatin1(r.spinName));
        spin->setGeometry(r.spinLeft, r.spinTop, kSpinWidth, kSpinHeight);
        spin->setRange(key.minimum, key.maximum);
        // Set before any connection exists, so no handler runs while the controls are built.
        spin->setValue(rowNeutral);
        spin->setAccelerated(true);
        if (auto* edit = spin->findChild<QLineEdit*>()) {
            edit->setMaxLength(4);
        }
        label->setBuddy(spin);

        auto* track = new QSlider(Qt::Horizontal, g);
        track->setObjectName(QString::fromLatin1(r.trackName));
        track->setGeometry(226, r.trackTop, kTrackWidth, kTrackHeight);
        track->setRange(key.minimum, key.maximum);
        track->setValue(rowNeutral);
        track->setTickPosition(QSlider::TicksBelow);
        track->setTickInterval(10);
        // Page Up and Page Down, and a click in the groove, move by the tick spacing of 10.
        track->setPageStep(10);

        // Stores into the named member (brightspin, brighttrack, ...), so the rest of the class
        // reaches each control by name.
        this->*r.spin = spin;
        this->*r.track = track;
        // m_pairs[i] mirrors row i; the spin handler table below is indexed by the same i.
        m_pairs[i] = Pair{spin, track, key.value, r.saved, r.group, rowNeutral};
    }

    const auto button = [this](const char* name, const char* caption, int x, int y, int w, int h,
                               const char* hint) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, w, h);
        if (hint) {
            b->setToolTip(QString::fromLatin1(hint));
        }
        b->setAutoDefault(false);
        return b;
    };
    defaultsbtn = button("defaultsbtn", "&Set to defaults", 25, 544, 133, 46, nullptr);
    savebtn = button("savebtn", "&Save", 178, 541, 85, 25, "Save settings");
    loadbtn = button("loadbtn", "&Load", 178, 570, 85, 25, "Load settings");
    okbtn = button("okbtn", "&Ok", 309, 544, 98, 46, nullptr);
    cancelbtn = button("cancelbtn", "&Cancel", 426, 544, 98, 46, nullptr);
    okbtn->setDefault(true); // Enter; Escape reaches reject() and so done()

    using SpinHandler = void (Tcolorcorrectionsform::*)();
    // Same order as m_pairs; each entry only calls spinChange with its own pair.
    const SpinHandler spinHandlers[8] = {
        &T::brightspinChange, &T::contspinChange, &T::redspinChange, &T::greenspinChange,
        &T::bluespinChange,   &T::huespinChange,  &T::satspinChange, &T::lumspinChange,
    };
    using GroupHandler = void (Tcolorcorrectionsform::*)(QObject*);
    // Indexed by Pair::group: 0 brightness and contrast, 1 colour balance, 2 hue, saturation and
    // luminance.
    const GroupHandler groupHandlers[3] = {&T::brighttrackChange, &T::redtrackChange,
                                           &T::huetrackChange};
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        const Pair& p = m_pairs[i];
        // A value set from code or a whole number typed raises valueChanged; the editor's own
        // text change also covers text that is not a number yet ("", "-").
        const auto spinHandler = [this, handler = spinHandlers[i]] { (this->*handler)(); };
        connect(p.spin, &QSpinBox::valueChanged, this, spinHandler);
        if (auto* edit = p.spin->findChild<QLineEdit*>()) {
            connect(edit, &QLineEdit::textEdited, this, spinHandler);
        }
        // The slider itself is passed as Sender, so trackGroupChange copies only that slider into
        // its spin box.
        connect(
            p.track, &QSlider::valueChanged, this,
            [this, handler = groupHandlers[p.group], track = p.track] { (this->*handler)(track); });
    }
    connect(defaultsbtn, &QPushButton::clicked, this, &Tcolorcorrectionsform::defaultsbtnClick);
    connect(savebtn, &QPushButton::clicked, this, &Tcolorcorrectionsform::savebtnClick);
    connect(loadbtn, &QPushButton::clicked, this, &Tcolorcorrectionsform::loadbtnClick);
    connect(okbtn, &QPushButton::clicked, this, &Tcolorcorrectionsform::okbtnClick);
    connect(cancelbtn, &QPushButton::clicked, this, &Tcolorcorrectionsform::cancelbtnClick);
}

void Tcolorcorrectionsform::FormCreate() {
    // Each group handler is then run with the dialog as Sender. The dialog matches no slider, so
    // no spin box is rewritten, but m_values takes the sliders' starting positions, all three
    // request flags are set and motioninitRequested is emitted three times.
    m_requests = ColourRequests{};
    brighttrackChange(this);
    redtrackChange(this);
    huetrackChange(this);
}

// --- spin boxes ---

void Tcolorcorrectionsform::spinChange(const Pair& pair) {
    // Text that is not a number (an emptied box, a lone "-") counts as the minimum.
    bool ok = false;
    // cleanText drops any prefix and suffix; toInt fails on "" and "-".
    const int typed = pair.spin->cleanText().toInt(&ok);
    // The previous value is kept and put back, so a spin change handled inside another restores
    // the outer box. While this box is m_typing, the slider's group handler skips it. Typing "-"
    // therefore moves the slider to the minimum and leaves "-" in the box.
    QSpinBox* const outer = m_typing;
    m_typing = pair.spin;
    pair.track->setValue(ok ? typed : pair.spin->minimum()); // the slider clamps
    m_typing = outer;
}

// Each handler passes its own row, whose index is its place in kColourKeys.
void Tcolorcorrectionsform::brightspinChange() {
    spinChange(m_pairs[0]);
}
void Tcolorcorrectionsform::contspinChange() {
    spinChange(m_pairs[1]);
}
void Tcolorcorrectionsform::redspinChange() {
    spinChange(m_pairs[2]);
}
void Tcolorcorrectionsform::greenspinChange() {
    spinChange(m_pairs[3]);
}
void Tcolorcorrectionsform::bluespinChange() {
    spinChange(m_pairs[4]);
}
void Tcolorcorrectionsform::huespinChange() {
    spinChange(m_pairs[5]);
}
void Tcolorcorrectionsform::satspinChange() {
    spinChange(m_pairs[6]);
}
void Tcolorcorrectionsform::lumspinChange() {
    spinChange(m_pairs[7]);
}

// --- sliders ---

void Tcolorcorrectionsform::trackGroupChange(int group, QObject* Sender) {
    for (const Pair& p : m_pairs) {
        // The text the user is typing is left alone. Keyed to the spin box being edited rather
        // than to the input focus, so that Escape or the mouse wheel on a slider still brings a
        // focused spin box up to date.
        if (p.group == group && Sender == p.track && p.spin != m_typing) {
            p.spin->setValue(p.track->value());
        }
    }
    // Every slider of the group is copied, not only the Sender, so the calls from creation and
    // from Load refresh the whole group.
    for (const Pair& p : m_pairs) {
        if (p.group == group) {
            m_values.*p.value = p.track->value();
        }
    }
    // Group 2, and any other number, sets dohsl.
    switch (group) {
    case 0:
        m_requests.dobrightcont = true;
        break;
    case 1:
        m_requests.dorgb = true;
        break;
    default:
        m_requests.dohsl = true;
        break;
    }
    // Emitted on every call, including those from creation and Load.
    emit motioninitRequested();
}

void Tcolorcorrectionsform::brighttrackChange(QObject* Sender) {
    trackGroupChange(0, Sender);
}
void Tcolorcorrectionsform::redtrackChange(QObject* Sender) {
    trackGroupChange(1, Sender);
}
void Tcolorcorrectionsform::huetrackChange(QObject* Sender) {
    trackGroupChange(2, Sender);
}

// --- window ---

bool Tcolorcorrectionsform::event(QEvent* e) {
    // Runs on each activation, not only when the dialog is shown. If the user moves a slider,
    // clicks the main window and comes back, the new position becomes the restore point.
    if (e->type() == QEvent::WindowActivate) {
        FormActivate();
    }
    return QDialog::event(e);
}

void Tcolorcorrectionsform::FormActivate() {
    // Cleared at each activation, so an OK from an earlier session does not keep later changes.
    okclicked = false;
    for (const Pair& p : m_pairs) {
        this->*p.saved = p.track->value();
    }
}

void Tcolorcorrectionsform::FormCloseQuery() {
    // Escape, the close button and Cancel reach this through done(); only OK skips the restore.
    if (!okclicked) {
        RestoreSettings();
    }
}

void Tcolorcorrectionsform::done(int result) {
    FormCloseQuery(); // closing is always allowed
    QDialog::done(result);
}

// Each slider that moves runs its group handler, so the spin boxes, m_values and the request flags
// follow. A slider already at its saved position raises no change.
void Tcolorcorrectionsform::RestoreSettings() {
    for (const Pair& p : m_pairs) {
        p.track->setValue(this->*p.saved);
    }
}

void Tcolorcorrectionsform::okbtnClick() {
    // Set before accept(), because accept() reaches done(), which restores unless this is set.
    okclicked = true;
    accept();
}

void Tcolorcorrectionsform::cancelbtnClick() {
    RestoreSettings();
    reject();
}

// Only the spin boxes are set. Each one's valueChanged moves its slider through spinChange, and
// the slider's group handler updates m_values.
void Tcolorcorrectionsform::defaultsbtnClick() {
    BusyCursor busy;
    for (const Pair& p : m_pairs) {
        p.spin->setValue(p.neutral);
    }
}

QPoint Tcolorcorrectionsform::PlaceBeside(const QRect& mainFrame, const QSize& dialogFrame,
                                          const QRect& screen) {
    // Worked example: a main frame at x 100, width 800, gives left 900. On a 1280-wide screen a
    // 560-wide dialog would end at 1460, so it is moved to 1280 - 560 = 720.
    int left = mainFrame.x() + mainFrame.width();
    int top = mainFrame.y() + mainFrame.height() / 3;
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    if (left + dialogFrame.width() > screenRight) {
        left = screenRight - dialogFrame.width();
    }
    // The buttons sit at the bottom: a dialog reaching below the screen is pulled up.
    if (top + dialogFrame.height() > screenBottom) {
        top = screenBottom - dialogFrame.height();
    }
    // Clamped last to the area's left and top, so a dialog larger than the area still shows its
    // top-left corner.
    return {std::max(left, screen.x()), std::max(top, screen.y())};
}

void Tcolorcorrectionsform::ShowBeside(const QWidget* mainWindow) {
    if (mainWindow) {
        const QScreen* screen = mainWindow->screen();
        // Without a screen, a 1024 by 768 area at the origin is assumed.
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // Before the first show the frame is not known yet: placed by the client size first,
        // then once more with the frame the window has once shown.
        const QSize frame = isVisible() ? frameGeometry().size() : size();
        move(PlaceBeside(mainWindow->frameGeometry(), frame, area));
        show();
        move(PlaceBeside(mainWindow->frameGeometry(), frameGeometry().size(), area));
    }
    // With no main window the dialog appears where it stands. Either way the activation that
    // follows records the restore positions.
    show();
    raise();
    activateWindow();
}

// --- settings file ---

bool Tcolorcorrectionsform::SaveColorSettings(TIniSettings& ini) {
    try {
        // A refused write arrives as a std::exception.
        settings::WriteColourSettings(ini, m_values);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcSettings, "Saving the color settings failed: %s", e.what());
        ShowInfo(MessageKind::Error, QStringLiteral("Could not save the color settings."),
                 QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool Tcolorcorrectionsform::LoadColorSettings(TIniSettings& ini) {
    // The store reads an unreadable file as an empty one; say so instead of silently doing
    // nothing.
    const QString fileName = QString::fromStdString(ini.GetFullIniFilename());
    const QFileInfo info(fileName);
    // A missing file is not an error here and goes on to the read; only an existing path that is a
    // folder or cannot be opened stops the load.
    if (info.exists()) {
        QFile file(fileName);
        const bool readable = !info.isDir() && file.open(QIODevice::ReadOnly);
        if (!readable) {
            const QString reason =
                info.isDir() ? QStringLiteral("It is a folder, not a file.") : file.errorString();
            qCWarning(lcSettings, "Loading the color settings from %s failed: %s",
                      qUtf8Printable(fileName), qUtf8Printable(reason));
            ShowInfo(MessageKind::Error, QStringLiteral("Could not read the color settings."),
                     fileName + QStringLiteral("\n") + reason);
            return false;
        }
    }

    // Read into a copy: each slider moved below puts its group's positions into m_values.
    // Clamped as the slider clamps, so that the value in use is the one shown even when the
    // slider already stood at that end and raises no change.
    ColourSettings stored = m_values;
    std::vector<settings::DamagedValue> bad;
    // Keys whose text is not a whole number are collected in bad, and their values are left as
    // they were in stored.
    settings::ReadColourSettings(ini, stored, bad);
    for (const Pair& p : m_pairs) {
        // Written before the slider moves, because a slider already at that position raises no
        // change and would leave m_values as it was.
        m_values.*p.value = stored.*p.value;
        p.track->setValue(m_values.*p.value);
    }
    QStringList damaged;
    for (const settings::DamagedValue& d : bad) {
        damaged << QStringLiteral("%1=%2").arg(QString::fromStdString(d.key),
                                               QString::fromStdString(d.text).left(40));
    }
    if (!damaged.isEmpty()) {
        qCWarning(lcSettings, "Color settings in %s are not whole numbers: %s",
                  qUtf8Printable(fileName), qUtf8Printable(damaged.join(QStringLiteral(", "))));
        ShowInfo(MessageKind::Warning, QStringLiteral("Some color settings could not be read."),
                 QStringLiteral("These values in %1 are not whole numbers and were left as they "
                                "were:\n%2")
                     .arg(fileName, damaged.join(QStringLiteral("\n"))));
        // The readable values are already applied; false only tells the caller something was
        // skipped.
        return false;
    }
    return true;
}

void Tcolorcorrectionsform::savebtnClick() {
    if (m_store) {
        SaveColorSettings(*m_store);
    } else {
        qCWarning(lcApp, "Save: the colour corrections dialog was given no settings store");
    }
}

void Tcolorcorrectionsform::loadbtnClick() {
    if (m_store) {
        LoadColorSettings(*m_store);
    } else {
        qCWarning(lcApp, "Load: the colour corrections dialog was given no settings store");
    }
    // Runs even without a store or after a failed load. loadbtn matches no slider, so these calls
    // only refresh m_values from every slider, set all three request flags and emit
    // motioninitRequested.
    brighttrackChange(loadbtn);
    redtrackChange(loadbtn);
    huetrackChange(loadbtn);
}

} // namespace pixmora
