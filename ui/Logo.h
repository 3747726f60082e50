#pragma once

#include <QPixmap>

namespace textmason {

// The program's logo, 180 x 40: three bricks laid as a "T" and the name.
QPixmap DrawLogo();

}  // namespace textmason
