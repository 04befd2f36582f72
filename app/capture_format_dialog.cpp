// The capture format dialog: three lists that narrow each other (format, size, rate).
#include "app/capture_format_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace pixmora {

// Reads an entry of the form "W*H (ABCD)": up to six digits per side, exactly four characters in
// the parentheses, with spaces allowed around it. "640*480 (ABCD)" gives 640, 480 and "ABCD". A
// zero side or any other shape returns false and leaves the outputs unchanged.
bool ParseFormatEntry(const QString& entry, QString& fourCC, int& width, int& height) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,6})\\*(\\d{1,6})\\s+\\((.{4})\\)\\s*$"));
    const QRegularExpressionMatch m = pattern.match(entry);
    if (!m.hasMatch()) {
        return false;
    }
    const int w = m.captured(1).toInt();
    const int h = m.captured(2).toInt();
    if (w <= 0 || h <= 0) {
        return false;
    }
    width = w;
    height = h;
    fourCC = m.captured(3);
    return true;
}

QString RateText(const FrameInterval& interval) {
    if (!interval.valid()) {
        return QStringLiteral("The camera's own rate");
    }
    // Two decimals with trailing zeros and dot trimmed: 30.00 becomes "30 fps", 7.50 becomes "7.5
    // fps" and 29.97 stays.
    QString text = QString::number(interval.framesPerSecond(), 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text + QStringLiteral(" fps");
}

// The format list gets each fourCC once, in the order the choices first show it. The starting
// choice is the one whose index is currentIndex, else the first. With no choices, the lists stay
// empty and OK is disabled.
CaptureFormatDialog::CaptureFormatDialog(std::vector<FormatChoice> choices, int currentIndex,
                                         const FrameInterval& currentRate, QWidget* parent)
    : QDialog(parent)
    , m_choices(std::move(choices)) {
    setObjectName(QStringLiteral("CaptureFormatDialog"));
    setWindowTitle(QStringLiteral("Capture Format"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("formatcb"));
    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("sizecb"));
    m_rate = new QComboBox(this);
    m_rate->setObjectName(QStringLiteral("ratecb"));
    form->addRow(QStringLiteral("&Pixel format:"), m_format);
    form->addRow(QStringLiteral("&Size:"), m_size);
    form->addRow(QStringLiteral("&Frame rate:"), m_rate);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_choices.empty());
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const FormatChoice* current = nullptr;
    for (const FormatChoice& c : m_choices) {
        // findText skips a fourCC already listed.
        if (m_format->findText(c.fourCC) < 0) {
            m_format->addItem(c.fourCC);
        }
        if (c.index == currentIndex) {
            current = &c;
        }
    }
    if (!current && !m_choices.empty()) {
        current = &m_choices.front();
    }
    if (current) {
        m_format->setCurrentIndex(m_format->findText(current->fourCC));
        fillSizes(current->width, current->height);
        fillRates(currentRate);
    }
    // Another format keeps the size where it has it, another size the rate where it has it.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] {
        fillSizes(m_shownWidth, m_shownHeight);
        fillRates(m_shownRate);
    });
    // The new size becomes the remembered one, so a later format change can reselect it.
    connect(m_size, &QComboBox::currentIndexChanged, this, [this] {
        const FormatChoice* c = chosen();
        m_shownWidth = c ? c->width : 0;
        m_shownHeight = c ? c->height : 0;
        fillRates(m_shownRate);
    });
    // The rate is remembered so a later size or format can reselect it when it offers the same
    // interval.
    connect(m_rate, &QComboBox::currentIndexChanged, this,
            [this] { m_shownRate = chosenInterval(); });
    resize(360, sizeHint().height());
}

// The size item's data is the choice's index. With no size listed, currentData is invalid and the
// index -1 is looked up instead.
const FormatChoice* CaptureFormatDialog::chosen() const {
    const int index = m_size->currentData().isValid() ? m_size->currentData().toInt() : -1;
    for (const FormatChoice& c : m_choices) {
        if (c.index == index) {
            return &c;
        }
    }
    return nullptr;
}

void CaptureFormatDialog::fillSizes(int keepWidth, int keepHeight) {
    const QString fourCC = m_format->currentText();
    // Blocked so clearing and refilling does not run the size handler. The caller refills the
    // rates itself.
    const QSignalBlocker block(m_size);
    m_size->clear();
    int keep = -1;
    for (const FormatChoice& c : m_choices) {
        if (c.fourCC != fourCC) {
            continue;
        }
        if (c.width == keepWidth && c.height == keepHeight) {
            keep = m_size->count();
        }
        m_size->addItem(QStringLiteral("%1 × %2").arg(c.width).arg(c.height), c.index);
    }
    // Another format without the size shown: its largest.
    m_size->setCurrentIndex(keep >= 0 ? keep : m_size->count() - 1);
    const FormatChoice* c = chosen();
    m_shownWidth = c ? c->width : 0;
    m_shownHeight = c ? c->height : 0;
}

// Item data is the interval's position in the chosen size's list; chosenInterval maps it back.
void CaptureFormatDialog::fillRates(const FrameInterval& keep) {
    const QSignalBlocker block(m_rate);
    m_rate->clear();
    const FormatChoice* c = chosen();
    if (!c) {
        return;
    }
    if (c->intervals.empty()) {
        // The single "own rate" item has no data, so chosenInterval gives an invalid interval for
        // it.
        m_rate->addItem(RateText({}));
        return; // m_shownRate stays: a later size that lists it shows it again
    }
    int kept = 0; // the fastest when the rate shown is not offered
    for (size_t i = 0; i < c->intervals.size(); ++i) {
        if (c->intervals[i] == keep) {
            kept = static_cast<int>(i);
        }
        m_rate->addItem(RateText(c->intervals[i]), static_cast<int>(i));
    }
    m_rate->setCurrentIndex(kept);
    m_shownRate = chosenInterval();
}

int CaptureFormatDialog::chosenIndex() const {
    const FormatChoice* c = chosen();
    return c ? c->index : -1;
}

FrameInterval CaptureFormatDialog::chosenInterval() const {
    const FormatChoice* c = chosen();
    const int i = m_rate->currentData().isValid() ? m_rate->currentData().toInt() : -1;
    if (!c || i < 0 || i >= static_cast<int>(c->intervals.size())) {
        return {};
    }
    return c->intervals[static_cast<size_t>(i)];
}

// Runs the dialog modally. The outputs are written only when the user accepts with a format
// chosen.
bool ShowPropertyDialog_CaptureStream(std::vector<FormatChoice> choices, int currentIndex,
                                      const FrameInterval& currentRate, QWidget* parent, int& index,
                                      FrameInterval& rate) {
    CaptureFormatDialog dialog(std::move(choices), currentIndex, currentRate, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.chosenIndex() < 0) {
        return false;
    }
    index = dialog.chosenIndex();
    rate = dialog.chosenInterval();
    return true;
}

} // namespace pixmora
