#pragma once

// Windows open where they were designed to, unless that leaves part of them off the screen's
// work area (a small laptop, a panel, a scaled display): then they move just far enough to fit.

#include <QPoint>
#include <QRect>

class QWidget;

namespace lanvor {

// The top-left corner for a window whose whole frame (title bar and borders included) is frame,
// so that it lies in available: frame's own corner when it already fits; else moved up, then
// left, only as far as needed. A frame larger than available keeps its top-left corner (and so
// its title bar) in it.
QPoint fitOnScreen(const QRect &frame, const QRect &available);

// Moves window (a top-level widget) so that its frame's top-left corner is designed, or where
// fitOnScreen() puts it on the available geometry of the screen at designed. A window whose
// frame is not known yet (not shown, or only just shown) is fitted again once the window system
// has given it its frame. Call it before the window is shown, or from its first show event.
void placeOnScreen(QWidget *window, QPoint designed);

} // namespace lanvor
