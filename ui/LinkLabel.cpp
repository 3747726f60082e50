#include "ui/LinkLabel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace textmason {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);  // a click on a link leaves the focus where it was
  QFont linkFont = font();
  linkFont.setUnderline(true);
  setFont(linkFont);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {

// Links are blue, as on a web page; on the dark background of a dark theme, a light blue that
// stays readable.
QColor LinkColor(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128 ? QColor(0x8A, 0xB4, 0xF8)
                                                           : QColor(Qt::blue);
}

}  // namespace

QSize LinkLabel::sizeHint() const {
  if (!icon().isNull()) return iconSize();
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()), metrics.height()};
}

void LinkLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!icon().isNull()) {
    icon().paint(&painter, rect());
  } else {
    painter.setPen(isEnabled() ? LinkColor(palette())
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
  } else {
    QAbstractButton::keyPressEvent(event);
  }
}

}  // namespace textmason
