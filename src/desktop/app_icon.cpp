/*
 * Draws the icon with QPainter, back to front: the page, the lens over it, then the handle.
 */
#include "desktop/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace vorn::desktop {
namespace {

// A magnifying glass over a page, at `size` pixels.
QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Shapes are laid out on a 16 by 16 grid. At size 32 a unit is 2 pixels, so the page is 18 by 24
  // pixels.
  const qreal unit = size / 16.0;
  painter.setPen(QPen(QColor(60, 60, 60), unit * 0.8));
  painter.setBrush(QColor(250, 250, 245));
  painter.drawRect(QRectF(unit * 1, unit * 1, unit * 9, unit * 12));
  painter.setPen(QPen(QColor(20, 70, 150), unit * 1.6));
  // The alpha of 200 lets the page show faintly through the lens.
  painter.setBrush(QColor(200, 225, 255, 200));
  painter.drawEllipse(QRectF(unit * 4.5, unit * 4.5, unit * 7, unit * 7));
  painter.setPen(QPen(QColor(20, 70, 150), unit * 2.2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(unit * 10.5, unit * 10.5), QPointF(unit * 14.5, unit * 14.5));
  return pixmap;
}

}  // namespace

QIcon AppIcon() {
  QIcon icon;
  // Each size is drawn afresh, which keeps lines sharper than scaling one picture.
  for (int size : {16, 32, 64}) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace vorn::desktop
