#pragma once
// The main window's controls: one table gives each control's kind, place, anchoring, caption and
// hint. It drives the creation of the controls, their layout when the window is resized, and the
// test that checks both. Positions are in the window's client area at its normal size (kClientWidth
// x kClientHeight).

#include <QCheckBox>
#include <QComboBox>
#include <QRect>
#include <QWidget>

#include <array>

namespace pixmora {

enum class ControlKind { DropDown, Button, CheckBox, Label, Slider, Picture };

// Which window edges a control keeps its distance to when the window is resized.
enum class Follows {
    TopRight,    // moves with the right edge
    BottomRight, // moves with the right and the bottom edge
    AllEdges,    // stays at its place and grows with the window
};

struct ControlEntry {
    const char* name;
    ControlKind kind;
    QRect rect; // left, top, width, height at the normal client size
    Follows follows;
    const char* caption; // "" for none
    const char* hint;    // "" for none
};

// The normal client size (status bar included) and the smallest window size.
constexpr int kClientWidth = 1078;
constexpr int kClientHeight = 756;
constexpr int kMinWidth = 600;
constexpr int kMinHeight = 740;
constexpr int kStatusHeight = 25;
constexpr std::array<int, 3> kStatusPanelWidths = {150, 100, 100};

// clang-format off
inline constexpr std::array<ControlEntry, 25> kForm1Controls = {{
    {"picturebox", ControlKind::Picture, {8, 8, 891, 716}, Follows::AllEdges, "", ""},
    {"camerascb", ControlKind::DropDown, {909, 16, 161, 28}, Follows::TopRight, "", "Select camera"},
    {"resolutionscb", ControlKind::DropDown, {909, 50, 161, 28}, Follows::TopRight, "",
     "Select resolution"},
    {"settingsbtn", ControlKind::Button, {909, 95, 161, 25}, Follows::TopRight, "Image settings",
     "Image color adjustment"},
    {"grayscalecb", ControlKind::CheckBox, {918, 138, 152, 21}, Follows::TopRight, "Grayscale",
     "Display image in grayscale"},
    {"mirrorcb", ControlKind::CheckBox, {918, 160, 152, 19}, Follows::TopRight, "Mirror",
     "Flip the image horizontally"},
    {"sharpencb", ControlKind::CheckBox, {918, 180, 152, 21}, Follows::TopRight, "Sharpen",
     "Sharpen the image"},
    {"Label1", ControlKind::Label, {918, 215, 50, 20}, Follows::TopRight, "Zoom:", ""},
    {"zoomnumlabel", ControlKind::Label, {970, 215, 100, 20}, Follows::TopRight, "", ""},
    {"zoomtrack", ControlKind::Slider, {918, 236, 152, 24}, Follows::TopRight, "", ""},
    {"motiondetectcb", ControlKind::CheckBox, {918, 286, 152, 22}, Follows::TopRight,
     "Motion detect", "Detect motion"},
    {"highlightcb", ControlKind::CheckBox, {970, 308, 100, 20}, Follows::TopRight, "Highlight",
     "Highlight motion on the image"},
    {"motionbtn", ControlKind::Button, {909, 308, 56, 22}, Follows::TopRight, "Tune",
     "Motion detection: options, meter and the regions to ignore"},
    {"snapshotbtn", ControlKind::Button, {909, 349, 161, 25}, Follows::TopRight, "&Snapshot",
     "Save a snapshot (hotkey: spacebar)"},
    {"multicb", ControlKind::CheckBox, {909, 379, 97, 17}, Follows::TopRight, "Multi",
     "Take a snapshot every second until you press the snapshot button a second time"},
    {"saveastypecb", ControlKind::DropDown, {1008, 375, 62, 28}, Follows::TopRight, "",
     "Save as type"},
    {"copybtn", ControlKind::Button, {909, 416, 161, 25}, Follows::TopRight, "Copy (Ctrl-C)",
     "Copy image to the clipboard"},
    {"recordbtn", ControlKind::Button, {909, 459, 161, 25}, Follows::TopRight, "Record",
     "Record video"},
    {"folderbtn", ControlKind::Button, {909, 494, 161, 25}, Follows::TopRight, "&Images folder",
     "Open saved screenshots folder"},
    {"videosbtn", ControlKind::Button, {909, 525, 161, 25}, Follows::TopRight, "&Videos folder",
     "Open saved videos folder"},
    {"camerasettingsbtn", ControlKind::Button, {909, 558, 161, 25}, Follows::TopRight,
     "&Camera settings…", "The camera's own settings: exposure, focus, white balance, ..."},
    {"captureformatbtn", ControlKind::Button, {909, 589, 161, 25}, Follows::TopRight,
     "Capture &format…", "The camera's pixel format, size and frame rate"},
    {"Optionsbtn", ControlKind::Button, {909, 620, 161, 25}, Follows::TopRight, "&Options",
     "Options for this program"},
    {"helpbtn", ControlKind::Button, {909, 668, 161, 25}, Follows::BottomRight, "&Help",
     "Help on this software"},
    {"aboutbtn", ControlKind::Button, {909, 699, 161, 25}, Follows::BottomRight, "&About",
     "About this program"},
}};
// clang-format on

// Where a control of the table sits in a client area of the given size.
QRect ControlRect(const ControlEntry& control, int clientWidth, int clientHeight);

// Creates the control of one table row as a child of parent, named, placed, captioned and hinted.
QWidget* CreateControl(const ControlEntry& control, QWidget* parent);

// Places the table's controls among client's direct children (found by their names) for a client
// area of the given size.
void LayoutControls(QWidget* client, int clientWidth, int clientHeight);

// A drop-down list for names that may be longer than the box (cameras of one model differ only
// at the end of their names): the closed box shows a name that does not fit with "…" in its
// middle and the whole name as its tooltip (its hint otherwise); the open list is at least as wide
// as its longest entry. The entries keep their whole texts.
class ElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    // The text the closed box shows for its current entry.
    QString shownText() const;
    void showPopup() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int textRoom(const QStyleOptionComboBox& option) const;
};

// A check box that toggles on a click anywhere in its rectangle, not only on its mark and caption,
// so that the whole row of the column reacts as its size shows.
class WholeAreaCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override;
};

} // namespace pixmora
