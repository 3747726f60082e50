#include "ui/LinkLabel.h"

#include <QPainter>

namespace textmason {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  QFont linkFont = font();
  linkFont.setUnderline(true);
  setFont(linkFont);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkLabel::sizeHint() const {
  if (!icon().isNull()) return iconSize();
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()), metrics.height()};
}

void LinkLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!icon().isNull()) {
    icon().paint(&painter, rect());
    return;
  }
  painter.setPen(isEnabled() ? QColor(Qt::blue)
                             : palette().color(QPalette::Disabled, QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace textmason
