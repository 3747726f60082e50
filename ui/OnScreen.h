#pragma once

class QWidget;

namespace textmason {

// From now on every window and dialog of the program opens wholly on its screen: a size or place
// that no longer fits it (stored for another screen, or drawn for a smaller scale) is made to fit
// when the window is shown.
void KeepWindowsOnScreen();

// Makes `window` no larger than the free area of its screen (the one under its centre, else the
// one it belongs to) and moves it into that area.
void FitOnScreen(QWidget& window);

}  // namespace textmason
