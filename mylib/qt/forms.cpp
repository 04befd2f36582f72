#include "mylib/qt/forms.h"

#include "mylib/screen_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace pixmora {

namespace {

QRect primaryScreenRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

WinRect frameRect(const QWidget* w) {
    const QRect r = FormFrameRect(w);
    return {r.x(), r.y(), r.width(), r.height()};
}

// Watches a window until the window manager has framed it, then places it again.
class FramedPlacement : public QObject {
public:
    FramedPlacement(QWidget* window, std::function<void()> place)
        : QObject(window)
        , m_window(window)
        , m_place(std::move(place)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The frame arrives with a move (the window manager reparents the window into it).
        if (watched == m_window &&
            (event->type() == QEvent::Move || event->type() == QEvent::Show ||
             event->type() == QEvent::Resize)) {
            if (m_window->isVisible() && !FormFrameMargins(m_window).isNull()) {
                m_window->removeEventFilter(this);
                auto place = std::move(m_place);
                deleteLater();
                // A maximized window's frame is not its normal one; its normal rectangle, placed
                // before it was shown, stands.
                if (!(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
                    place();
                }
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_place;
};

// Keeps a window's normal placement (frame position, client size) as a property of the window.
// Qt's normalGeometry() cannot stand in: it is the client rectangle once the window was framed in
// its normal state, but the frame's position when the window was placed before it was ever framed
// (it starts maximized), and while maximized only the maximized frame's margins are known.
constexpr char kNormalPlacement[] = "pixmoraNormalPlacement";

class NormalPlacementKeeper : public QObject {
public:
    explicit NormalPlacementKeeper(QWidget* window)
        : QObject(window)
        , m_window(window) {
        setObjectName(QStringLiteral("pixmoraNormalPlacementKeeper"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only moves and resizes: a change of state is announced before the window manager has
        // given the window its new geometry, so the window's geometry then is the old state's.
        if (watched == m_window &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            m_window->isVisible() &&
            !(m_window->windowState() &
              (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
            m_window->setProperty(kNormalPlacement, QRect(m_window->pos(), m_window->size()));
        }
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

QRect FormNormalPlacement(const QWidget* window) {
    return window ? window->property(kNormalPlacement).toRect() : QRect();
}

void SetFormNormalPlacement(QWidget* window, const QRect& placement) {
    if (!window) {
        return;
    }
    if (!window->findChild<QObject*>(QStringLiteral("pixmoraNormalPlacementKeeper"),
                                     Qt::FindDirectChildrenOnly)) {
        new NormalPlacementKeeper(window);
    }
    window->setProperty(kNormalPlacement, placement);
}

QMargins FormFrameMargins(const QWidget* window) {
    if (!window || !window->isVisible()) {
        return {};
    }
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins m(client.left() - frame.left(), client.top() - frame.top(),
                     frame.right() - client.right(), frame.bottom() - client.bottom());
    if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0) {
        return {};
    }
    return m;
}

QRect FormFrameRect(const QWidget* window) {
    const QMargins m = FormFrameMargins(window);
    return QRect(window->pos(), window->size().grownBy(m));
}

void MoveFormFrame(QWidget* window, int left, int top) {
    // Before the frame is known, Qt hands a moved position to the window manager as the frame's
    // position; once it is known, the client area goes inside it.
    const QMargins m = FormFrameMargins(window);
    if (m.isNull()) {
        window->move(left, top);
    } else {
        window->setGeometry(left + m.left(), top + m.top(), window->width(), window->height());
    }
}

void PlaceFormWhenFramed(QWidget* window, std::function<void()> place) {
    if (!window || !place) {
        return;
    }
    place();
    if (FormFrameMargins(window).isNull()) {
        new FramedPlacement(window, std::move(place));
    }
}

void CentreForm(QWidget* window) {
    if (!window) {
        return;
    }
    const QRect screen = primaryScreenRect();
    const WinRect r = CentreRect(frameRect(window), screen.width(), screen.height());
    MoveFormFrame(window, r.left, r.top);
}

void KeepFormOnScreen(QWidget* window, bool lenient) {
    if (!window) {
        return;
    }
    const QRect screen = primaryScreenRect();
    const WinRect r = KeepRectOnScreen(frameRect(window), screen.width(), screen.height(), lenient);
    MoveFormFrame(window, r.left, r.top);
}

int GetScreenDpi(const QWidget* window) {
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return 96;
    }
    // Qt already scales by the device pixel ratio; the logical density is what is left to apply
    // (a font DPI set above 96 by the desktop).
    return static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
}

double DpiScaleFactor(const QWidget* window) {
    return DpiScaleFactor(GetScreenDpi(window));
}

double StandardizeFormFont(QWidget* window, bool keepAnchors) {
    Q_ASSERT_X(window, "ustandardizefonts", "Assertion failure");
    if (!window) {
        return 1.0;
    }
    const double factor = DpiScaleFactor(window);
    ScaleFormBy(window, static_cast<int>(std::lround(factor * 100)), 100, keepAnchors);
    return factor;
}

void ScaleFormBy(QWidget* window, int multiplier, int divisor, bool keepAnchors) {
    (void)keepAnchors; // Qt layouts and resize handlers stand in for anchors
    if (!window || divisor == 0 || multiplier == divisor || multiplier == 0) {
        return;
    }
    const auto scale = [&](int v) { return v * multiplier / divisor; };
    const QRect before = window->geometry();

    // Children placed by hand are scaled with the window; children in a layout follow it.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        QWidget* parent = child->parentWidget();
        if (child->isWindow() || (parent && parent->layout())) {
            continue;
        }
        const QRect g = child->geometry();
        child->setGeometry(scale(g.x()), scale(g.y()), scale(g.width()), scale(g.height()));
    }
    QFont font = window->font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * multiplier / divisor);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(scale(font.pixelSize()));
    }
    window->setFont(font);

    WinRect r{before.x(), before.y(), scale(before.width()), scale(before.height())};
    const QScreen* screen = window->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        r = FitRectInWorkArea(r, {area.x(), area.y(), area.width(), area.height()});
    } else {
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
    }
    window->setGeometry(r.left, r.top, r.width, r.height);
}

} // namespace pixmora
