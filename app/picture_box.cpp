// The picture area: the views over the finished frame's bytes, the scaled draw, the resize redraw,
// the mask overlay and the mouse over the picture.
#include "app/picture_box.h"

#include "imaging/frame_ops.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <utility>

namespace pixmora {

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent) {
    // Every paint covers the whole area (picture plus black strips), so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const QImage& PictureBox::frameView(const uchar* bits, int width, int height, qsizetype stride,
                                    QImage::Format format) {
    // The view is kept while the buffer stays the same; the finished frame alternates between two
    // buffers, so two views are kept and no frame allocates here.
    const auto fits = [&](const QImage& image) {
        return image.constBits() == bits && image.width() == width && image.height() == height &&
               image.bytesPerLine() == stride && image.format() == format;
    };
    if (!fits(m_view)) {
        std::swap(m_view, m_viewSpare);
        if (!fits(m_view)) {
            m_view = bits ? QImage(bits, width, height, stride, format) // read-only view
                          : QImage();
        }
    }
    return m_view;
}

void PictureBox::drawScaled(const QRect& target, const QImage& image, int width, int height) {
    if (image.isNull()) {
        return;
    }
    const IntRect r = DrawScaledRect({target.left(), target.top(), target.left() + target.width(),
                                      target.top() + target.height()},
                                     width, height);
    if (r.isEmpty()) {
        return;
    }
    ShowPicture(image, QRect(r.left, r.top, r.width(), r.height()));
}

void PictureBox::ShowPicture(const QImage& image, const QRect& target) {
    m_image = image; // shares the caller's bytes (QImage over external memory), no pixel copy
    m_target = target;
    repaint();
}

void PictureBox::ClearPicture() {
    m_image = QImage();
    m_target = QRect();
    m_view = QImage();
    m_viewSpare = QImage();
    update();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The last picture is drawn again into the resized area at once; waiting for the next frame
    // (seconds away with a slow camera) would leave the old rectangle's picture there.
    if (!m_image.isNull() && !m_target.isEmpty()) {
        const QImage shown = m_image; // ShowPicture replaces m_image
        drawScaled(rect(), shown, shown.width(), shown.height());
    } else {
        update();
    }
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = rect();
    if (m_image.isNull() || m_target.isEmpty()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    // The strips beside the picture (above and below, or left and right of it).
    const QRect t = m_target.intersected(area);
    const QRect strips[] = {
        {area.left(), area.top(), area.width(), t.top() - area.top()},
        {area.left(), t.bottom() + 1, area.width(), area.bottom() - t.bottom()},
        {area.left(), t.top(), t.left() - area.left(), t.height()},
        {t.right() + 1, t.top(), area.right() - t.right(), t.height()},
    };
    for (const QRect& r : strips) {
        if (r.isValid()) {
            painter.fillRect(r, Qt::black);
        }
    }
    painter.drawImage(m_target, m_image);
    if (!m_overlay.isNull()) {
        // Each overlay pixel as the rectangle of its share of the picture, tinted by its colour
        // and hatched, so that it reads as covered on every colour of the picture.
        const double cw = static_cast<double>(m_target.width()) / m_overlay.width();
        const double ch = static_cast<double>(m_target.height()) / m_overlay.height();
        const QBrush hatch(QColor(255, 255, 255, 170), Qt::BDiagPattern);
        for (int y = 0; y < m_overlay.height(); ++y) {
            for (int x = 0; x < m_overlay.width(); ++x) {
                const QRgb c = m_overlay.pixel(x, y);
                if (qAlpha(c) != 0) {
                    const QRectF cell(m_target.left() + x * cw, m_target.top() + y * ch, cw, ch);
                    painter.fillRect(cell, QColor::fromRgba(c));
                    painter.fillRect(cell, hatch);
                }
            }
        }
    }
}

void PictureBox::setOverlay(const QImage& overlay) {
    m_overlay = overlay;
    update();
}

void PictureBox::setDragReports(bool on) {
    m_dragReports = on;
    m_dragButton = Qt::NoButton;
    if (on) {
        setCursor(Qt::CrossCursor);
    } else {
        unsetCursor();
    }
}

void PictureBox::reportDrag(QMouseEvent* event, bool pressed) {
    if (!m_dragReports || m_image.isNull() || m_target.isEmpty()) {
        return;
    }
    const QPointF p = event->position();
    const QPointF inPicture((p.x() - m_target.left()) * m_image.width() / m_target.width(),
                            (p.y() - m_target.top()) * m_image.height() / m_target.height());
    emit pictureDrag(inPicture, m_dragButton, pressed);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        m_dragButton = event->button();
        reportDrag(event, true);
    }
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragButton != Qt::NoButton && (event->buttons() & m_dragButton)) {
        reportDrag(event, false);
    }
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

} // namespace pixmora
