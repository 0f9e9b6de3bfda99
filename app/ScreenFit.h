#pragma once

class QWidget;

namespace vz {

// Windows of a fixed size on screens that may be smaller (a laptop at a scale
// factor of 1.5 or 2): what does not fit is reached by scrolling, and nothing
// opens off the screen.
namespace ScreenFit {

// Gives the window the size of its client area `client` (a child at 0,0 of a
// fixed size), or the screen's available area where that is smaller, the
// client area then put into a scroll area "scrClient"; centres it there.
void fitAndCentre(QWidget* window, QWidget* client);

// Moves a window placed by its owner back inside the available area of its screen.
void keepOnScreen(QWidget* window);

} // namespace ScreenFit

} // namespace vz
