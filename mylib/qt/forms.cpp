#include "mylib/qt/forms.h"

#include "mylib/screen_geometry.h"

#include <QGuiApplication>
#include <QLayout>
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
    const QRect r = w->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

} // namespace

void CentreForm(QWidget* window) {
    if (!window) {
        return;
    }
    const QRect screen = primaryScreenRect();
    const WinRect r = CentreRect(frameRect(window), screen.width(), screen.height());
    window->move(r.left, r.top);
}

void KeepFormOnScreen(QWidget* window, bool lenient) {
    if (!window) {
        return;
    }
    const QRect screen = primaryScreenRect();
    const WinRect r = KeepRectOnScreen(frameRect(window), screen.width(), screen.height(), lenient);
    window->move(r.left, r.top);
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
