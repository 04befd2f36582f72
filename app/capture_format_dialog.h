#pragma once
// The capture stream's format ("Capture Format"): pixel format, size and frame rate of the open
// camera, from the entries of the window's resolution list and every frame interval the camera
// lists for each. OK gives the chosen entry's format index and interval; the window applies them
// as it applies a choice in the resolution list. User-interface thread only.

#include "capture/camera_controls.h"

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;

namespace pixmora {

// One entry of the resolution list with the intervals its format offers (fastest first; empty
// when the camera lists none and streams at its own rate).
struct FormatChoice {
    QString fourCC; // "YUY2"
    int width = 0;
    int height = 0;
    int index = 0; // the format index the frame source switches by
    std::vector<FrameInterval> intervals;
};

// Reads an entry of the resolution list, "1280*720  (MJPG)"; false for any other text.
bool ParseFormatEntry(const QString& entry, QString& fourCC, int& width, int& height);
// "30 fps", "7.5 fps", "29.97 fps".
QString RateText(const FrameInterval& interval);

class CaptureFormatDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the entry whose index is currentIndex (else the first) at currentRate (else the
    // fastest).
    CaptureFormatDialog(std::vector<FormatChoice> choices, int currentIndex,
                        const FrameInterval& currentRate, QWidget* parent = nullptr);

    // The chosen entry's format index (-1 when there is none) and interval (invalid for the
    // camera's own rate).
    int chosenIndex() const;
    FrameInterval chosenInterval() const;

    QComboBox* formatBox() const { return m_format; }
    QComboBox* sizeBox() const { return m_size; }
    QComboBox* rateBox() const { return m_rate; }

private:
    void fillSizes(int keepWidth, int keepHeight);
    void fillRates(const FrameInterval& keep);
    const FormatChoice* chosen() const;

    std::vector<FormatChoice> m_choices;
    // The size and rate the user sees, kept across a change of format or size.
    int m_shownWidth = 0;
    int m_shownHeight = 0;
    FrameInterval m_shownRate;
    QComboBox* m_format = nullptr;
    QComboBox* m_size = nullptr;
    QComboBox* m_rate = nullptr;
};

// Runs the dialog modally; true with the choice when the user pressed OK.
bool ShowPropertyDialog_CaptureStream(std::vector<FormatChoice> choices, int currentIndex,
                                      const FrameInterval& currentRate, QWidget* parent, int& index,
                                      FrameInterval& rate);

} // namespace pixmora
