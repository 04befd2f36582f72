/*
 * Pure rectangle arithmetic for placing windows: centring, keeping a window on or reachable from
 * the screen, mapping a density to a scale factor and fitting a rectangle into a work area. Each
 * function takes and returns a WinRect by value and changes only left and top.
 */
#include "mylib/screen_geometry.h"

#include <algorithm>

namespace pixmora {

WinRect CentreRect(WinRect w, int screenWidth, int screenHeight) {
    // C++ integer division truncates toward zero, as the placement rule wants.
    w.left = screenWidth / 2 - w.width / 2;
    // Example: a 1920 by 1080 screen and an 801 by 600 window give left 960 - 400 = 560 and top
    // 540 - 300 = 240.
    w.top = screenHeight / 2 - w.height / 2;
    return w;
}

WinRect KeepRectOnScreen(WinRect w, int sw, int sh, bool lenient) {
    if (!lenient) {
        if (w.left < 0) {
            w.left = 0;
        }
        if (w.top < 0) {
            w.top = 0;
        }
        // The right-edge check comes after the left one, so a window wider than the screen ends
        // with a negative left.
        if (w.left + w.width > sw) {
            w.left = sw - w.width;
        }
        if (w.top + w.height > sh) {
            w.top = sh - w.height;
        }
        return w;
    }
    if (w.left < 0 && w.left + w.width < 80) {
        w.left = 0;
    }
    if (w.top < 0 && w.top + w.height < 80) {
        w.top = 0;
    }
    // A window starting within 80 pixels of the right edge is moved to 300 pixels inside it, not
    // flush with the edge.
    if (w.left + w.width > sw && w.left > sw - 80) {
        w.left = sw - 300;
    }
    if (w.top + w.height > sh && w.top > sh - 80) {
        w.top = sh - 300;
    }
    return w;
}

WinRect KeepRectReachable(WinRect w, int sw, int sh) {
    if (w.left + w.width < 60) {
        w.left = 0;
    }
    if (w.top + w.height < 60) {
        w.top = 0;
    }
    // Example: with sw 1920, left 1870 exceeds 1860, so left becomes 1920 minus the width.
    if (w.left > sw - 60) {
        w.left = sw - w.width;
    }
    if (w.top > sh - 60) {
        w.top = sh - w.height;
    }
    return w;
}

double DpiScaleFactor(int dpi) {
    if (dpi <= 110) {
        return 1.0;
    }
    if (dpi <= 134) {
        return 1.25;
    }
    if (dpi <= 170) {
        return 1.5;
    }
    return 2.0;
}

WinRect FitRectInWorkArea(WinRect w, WinRect area) {
    if (w.left + w.width > area.left + area.width) {
        w.left = area.left + area.width - w.width;
    }
    if (w.top + w.height > area.top + area.height) {
        w.top = area.top + area.height - w.height;
    }
    // Left and top are clamped last, so a window larger than the area keeps its top-left corner
    // inside and overhangs at the right and bottom.
    w.left = std::max(w.left, area.left);
    w.top = std::max(w.top, area.top);
    return w;
}

} // namespace pixmora
