/*
 * Watches the application for windows being shown and brings them into the free area of their
 * screen. KeepWindowsOnScreen puts one event filter on qApp, so the QApplication must exist before
 * the call; a repeated call adds no second filter.
 */
#include "ui/OnScreen.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace textmason {
namespace {

class WindowsOnScreen final : public QObject {
 public:
  explicit WindowsOnScreen(QObject* application) : QObject(application) {
    application->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* window = static_cast<QWidget*>(watched);
      const Qt::WindowType type = window->windowType();
      if (window->isWindow() && (type == Qt::Window || type == Qt::Dialog)) FitOnScreen(*window);
    }
    return false;
  }
};

}  // namespace

void KeepWindowsOnScreen() {
  [[maybe_unused]] static const WindowsOnScreen* filter = new WindowsOnScreen(qApp);
}

void FitOnScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
  if (!screen) screen = window.screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The window's place is its frame's; the frame is known once the window has been shown.
  const QSize frame = window.frameGeometry().size() - window.size();
  // The minimum size is applied last and wins: with an area 800 high, a frame of 30 and a minimum
  // of 780, the height is 780, not 770.
  const QSize size = window.size().boundedTo(area.size() - frame).expandedTo(window.minimumSize());
  if (size != window.size()) window.resize(size);
  const QSize outer = size + frame;
  // right() is left + width - 1, hence the + 1. The max keeps the upper bound from falling below
  // the lower one when the window is larger than the area.
  const QPoint place(
      std::clamp(window.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
      std::clamp(window.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
  if (place != window.pos()) window.move(place);
}

}  // namespace textmason
