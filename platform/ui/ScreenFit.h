#pragma once

#include <QRect>

class QWidget;

// Windows fit the screen they open on: a window never asks for more than the
// screen's free area (without the task bars), and a window that opens
// maximised covers that area also where no window manager maximises it.
namespace ScreenFit {

// Room for a window's title bar and borders while the window manager has not
// told their size yet.
constexpr int FrameWidth = 8;
constexpr int FrameHeight = 36;

// The free area of the screen the window opens on (its parent's screen, else
// the primary screen).
QRect availableArea(const QWidget* window);

// The largest size the window itself (without its frame) may take there.
QSize largestSize(const QWidget* window);

// Sizes a top-level window for its content (a fixed size grows where the
// content needs more) and to at most largestSize(), and moves it so that it
// lies on the screen (centred where it had to move).
void fit(QWidget* window);

// Opens a top-level window maximised: its normal geometry is the whole free
// area, so it fills the screen also without a window manager.
void maximize(QWidget* window);

} // namespace ScreenFit
