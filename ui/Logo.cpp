#include "ui/Logo.h"

#include <QFont>
#include <QPainter>

namespace textmason {
namespace {

const QColor kBrick(0xB8, 0x4A, 0x2E);
const QColor kMortar(0xE8, 0xDE, 0xD0);
const QColor kInk(0x24, 0x3B, 0x6B);

void DrawBrick(QPainter& painter, const QRectF& brick) {
  painter.setPen(QPen(kMortar, 1.5));
  painter.setBrush(kBrick);
  painter.drawRoundedRect(brick, 2, 2);
}

}  // namespace

QPixmap DrawLogo() {
  const qreal ratio = 2;  // sharp on screens with a higher pixel density too
  QPixmap logo(QSize(180, 40) * ratio);
  logo.setDevicePixelRatio(ratio);
  logo.fill(Qt::transparent);
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing);
  // The cross bar of the "T": two bricks side by side; its stem: one brick standing.
  DrawBrick(painter, QRectF(4, 4, 16, 10));
  DrawBrick(painter, QRectF(21, 4, 16, 10));
  DrawBrick(painter, QRectF(15.5, 15, 10, 21));

  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(20);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(kInk);
  const QRectF textArea(44, 0, 136, 40);
  painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Text"));
  const qreal textWidth = painter.fontMetrics().horizontalAdvance(QStringLiteral("Text"));
  painter.setPen(kBrick);
  painter.drawText(textArea.adjusted(textWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("mason"));
  return logo;
}

}  // namespace textmason
