#pragma once
// Window placement arithmetic as pure functions of rectangles and densities, so that it is tested
// without a screen. Plain C++, any thread.

namespace pixmora {

struct WinRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WinRect&, const WinRect&) = default;
};

// Centres a window of the given size on a screen: each half truncated toward zero.
WinRect CentreRect(WinRect window, int screenWidth, int screenHeight);

// Strict: the whole window on the screen where it fits. Lenient: only a window that is almost
// entirely off an edge (less than 80 pixels left) is moved.
WinRect KeepRectOnScreen(WinRect window, int screenWidth, int screenHeight, bool lenient);

// The rules applied after a window placement is restored: at least 60 pixels reachable at the left
// and top, pulled back inside when it starts within 60 pixels of the right or bottom edge.
WinRect KeepRectReachable(WinRect window, int screenWidth, int screenHeight);

// 1.0 up to 110 dpi, 1.25 up to 134, 1.5 up to 170, 2.0 above.
double DpiScaleFactor(int dpi);

// Moves a scaled window back into the work area (right and bottom edges first, then left and
// top), as done after scaling a window to the screen's density.
WinRect FitRectInWorkArea(WinRect window, WinRect workArea);

} // namespace pixmora
