/*
 * Paints the icons at run time onto transparent pixmaps, layer by layer, so later shapes cover
 * earlier ones. A status icon is a coloured disc, then a white mark for its state, then the
 * warning corner if the index is not ready.
 */
#include "admin/windows/status_icons.h"

#include <QPainter>
#include <QPixmap>

namespace vorn::brennick {

namespace {

// A value outside the five named states gets the light grey of the default.
QColor ColourOf(StatusIcon icon) {
  switch (icon) {
    case kIconRunning: return QColor(40, 160, 60);
    case kIconRunningUpdating: return QColor(40, 120, 200);
    case kIconStopped: return QColor(200, 50, 40);
    case kIconStoppedUpdating: return QColor(220, 140, 30);
    case kIconNotIndexed: return QColor(130, 130, 130);
    default: return QColor(200, 200, 200);
  }
}

}  // namespace

QIcon StatusIconPicture(StatusIcon icon, bool indexOk) {
  // Without a status there is no picture at all, not even the warning corner when indexOk is
  // false.
  if (icon == kIconNone) return {};
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(ColourOf(icon));
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  painter.setPen(QPen(Qt::white, 2));
  switch (icon) {
    case kIconRunning:  // a play mark
      painter.setBrush(Qt::white);
      painter.setPen(Qt::NoPen);
      painter.drawPolygon(QPolygonF({QPointF(6, 4.5), QPointF(11.5, 8), QPointF(6, 11.5)}));
      break;
    case kIconStopped:
      painter.fillRect(QRectF(5, 5, 6, 6), Qt::white);
      break;
    case kIconRunningUpdating:
    case kIconStoppedUpdating:  // circling arrows, as a ring
      painter.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, hence the factor 16: the arc starts at 30
      // degrees and sweeps 280 counter-clockwise to 310, leaving a gap of 80.
      painter.drawArc(QRectF(4.5, 4.5, 7, 7), 30 * 16, 280 * 16);
      break;
    // kIconNotIndexed ends here and stays a plain disc.
    default:
      break;
  }
  if (!indexOk) {  // the overlay: a small yellow warning corner
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(250, 220, 40));
    painter.drawPolygon(QPolygonF({QPointF(9, 15.5), QPointF(12.5, 9), QPointF(15.5, 15.5)}));
  }
  return QIcon(picture);
}

QIcon ClientIcon() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(40, 90, 160));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
  painter.setPen(QPen(Qt::white, 3));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QRectF(7, 7, 13, 13));
  // The handle starts on the lens's rim: the circle's centre is 13.5 and its radius 6.5, so the
  // rim lies near 18.1 on the diagonal.
  painter.drawLine(QPointF(18, 18), QPointF(25, 25));
  return QIcon(picture);
}

}  // namespace vorn::brennick
