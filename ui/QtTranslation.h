#pragma once

#include <QString>

namespace textmason {

// Qt's standard dialogs and buttons ("Yes", "Cancel", "Save As") speak Russian, with Qt's own
// Russian translation, while `programCaption` (a caption of the program's, as the language file
// left it) is Russian; otherwise they keep Qt's English. Without the translation on the system
// they stay English.
void MatchQtLanguage(const QString& programCaption);

}  // namespace textmason
