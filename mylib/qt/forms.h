#pragma once
// Window placement helpers over QWidget: centring, keeping on screen, pixel-density scaling.
// The arithmetic lives in mylib/screen_geometry.h; these apply it to a window. UI thread only.

#include <QMargins>
#include <QRect>

#include <functional>

class QWidget;

namespace pixmora {

// A window's placement is what the user sees: the frame the window manager draws around it
// (title bar and borders). Its position is Qt's pos(); its extent beyond the client area is only
// known once the window manager has framed the shown window (all margins are 0 before).
QMargins FormFrameMargins(const QWidget* window);
// The frame's rectangle: pos() and the client size grown by the frame margins.
QRect FormFrameRect(const QWidget* window);
// Moves the window so that its frame's top-left corner lands at (left, top).
void MoveFormFrame(QWidget* window, int left, int top);

// The placement a window has in its normal state, or returns to while it is maximized or
// minimized: the frame's position and the client size. Kept from the moment a placement is set
// with SetFormNormalPlacement: every move or resize of the shown window in its normal state
// renews it. Invalid for a window that was never placed that way.
QRect FormNormalPlacement(const QWidget* window);
// Sets the placement the window is given for its normal state (frame position, client size) and
// keeps it current from then on.
void SetFormNormalPlacement(QWidget* window, const QRect& placement);

// Runs place() now, and once more when the window manager first reports the shown window's frame,
// so that a placement made before the frame was known is made again with it. A window without a
// frame (no window manager) keeps the first placement.
void PlaceFormWhenFramed(QWidget* window, std::function<void()> place);

// Centres the window's frame on the primary screen (no window: nothing).
void CentreForm(QWidget* window);
// Keeps the window's frame on the primary screen, strictly or leniently
// (mylib/screen_geometry.h).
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
