#include "ui/Windows.h"

#include <QApplication>
#include <QWidget>

namespace textmason {

int RunWindows(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Textmason"));
  window.show();
  return application.exec();
}

}  // namespace textmason
