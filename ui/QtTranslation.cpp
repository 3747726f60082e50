/*
 * Switches the language of Qt's own texts by the script of one caption: a single Cyrillic letter
 * in it selects Russian.
 */
#include "ui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>

namespace textmason {
namespace {

bool HasCyrillicLetter(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.isLetter() && c.script() == QChar::Script_Cyrillic; });
}

}  // namespace

void MatchQtLanguage(const QString& programCaption) {
  // Loaded once, on the first call, so the application object must already exist; a failed load
  // leaves it empty.
  static QTranslator* russian = [] {
    auto* translator = new QTranslator(QCoreApplication::instance());
    (void)translator->load(QStringLiteral("qtbase_ru"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return translator;
  }();
  if (HasCyrillicLetter(programCaption) && !russian->isEmpty()) {
    QCoreApplication::installTranslator(russian);
  } else {
    QCoreApplication::removeTranslator(russian);
  }
}

}  // namespace textmason
