#pragma once
// The main window's picture area: the live picture drawn scaled into it, black strips beside it,
// the motion mask over it while the mask is edited, and the mouse over the picture reported in the
// picture's own pixels. User-interface thread only.

#include <QImage>
#include <QRect>
#include <QWidget>

namespace pixmora {

// The picture area. It keeps the last picture drawn into it and repaints only that; a resize draws
// that picture again, fitted into the new area, at once (a slow camera's next frame may be seconds
// away). A double-click toggles maximized and normal (doubleClicked). It paints every pixel
// itself, so no background is painted behind it.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent);

    // A read-only QImage over the caller's picture bytes (width x height, stride bytes a row, in
    // format), for ShowPicture. The view is kept while the bytes stay where they are; two are
    // kept, since the finished frame alternates between two buffers, so a frame of a known buffer
    // allocates nothing. Null for null bits. The bytes must stay valid until ClearPicture() or the
    // next picture; ClearPicture() forgets the views too.
    const QImage& frameView(const uchar* bits, int width, int height, qsizetype stride,
                            QImage::Format format);
    // Shows image (its picture width x height as the caller sees it, above 0) in the largest
    // rectangle of that aspect ratio inside target (this widget's coordinates), centred
    // (DrawScaledRect). Nothing for a null image or a target too small for a pixel.
    void drawScaled(const QRect& target, const QImage& image, int width, int height);
    // Shows image stretched into target (this widget's coordinates), nearest-neighbour as the
    // platform's plain stretch-draw. The image must stay valid and unchanged until the next call
    // or ClearPicture(): it is painted from the caller's bytes, without a copy. Repaints at once,
    // so that each frame is drawn exactly once.
    void ShowPicture(const QImage& image, const QRect& target);
    // Forgets the picture and the views over the caller's bytes (their buffers may be freed or
    // reallocated next); the area shows black until the next one.
    void ClearPicture();
    // The target rectangle of the last picture (empty when none).
    QRect pictureRect() const { return m_target; }
    // The last picture (null when none).
    const QImage& picture() const { return m_image; }
    // A picture drawn over the live one, stretched to its rectangle (the motion mask while it is
    // edited); null draws nothing.
    void setOverlay(const QImage& overlay);
    const QImage& overlay() const { return m_overlay; }
    // While on, pressing and dragging a mouse button over the picture reports where
    // (pictureDrag), in the picture's own pixels (0..width, 0..height of the last picture), and
    // the cursor is a cross.
    void setDragReports(bool on);

signals:
    void doubleClicked();
    // button: Qt::LeftButton or Qt::RightButton; pressed: the drag begins here.
    void pictureDrag(QPointF where, Qt::MouseButton button, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void reportDrag(QMouseEvent* event, bool pressed);

    QImage m_image;
    QRect m_target;
    QImage m_overlay;
    // The views over the finished frame's bytes (frameView): the last one and the other buffer's.
    QImage m_view;
    QImage m_viewSpare;
    bool m_dragReports = false;
    Qt::MouseButton m_dragButton = Qt::NoButton;
};

} // namespace pixmora
