#pragma once
// Window placement helpers over QWidget: centring, keeping on screen, pixel-density scaling.
// The arithmetic lives in mylib/screen_geometry.h; these apply it to a window. UI thread only.

class QWidget;

namespace pixmora {

// Centres the window on the primary screen (no window: nothing).
void CentreForm(QWidget* window);
// Keeps the window on the primary screen, strictly or leniently (mylib/screen_geometry.h).
void KeepFormOnScreen(QWidget* window, bool lenient);
// Vertical pixel density of the window's screen (of the primary screen without a window).
int GetScreenDpi(const QWidget* window);
// 1.0, 1.25, 1.5 or 2.0 for the window's pixel density.
double DpiScaleFactor(const QWidget* window);
// Scales the window and its children by its density factor; returns the factor applied.
double StandardizeFormFont(QWidget* window, bool keepAnchors);
// Scales the window and its children by multiplier / divisor and keeps it inside the work area.
void ScaleFormBy(QWidget* window, int multiplier, int divisor, bool keepAnchors);

} // namespace pixmora
