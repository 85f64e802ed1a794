/*
 * Paints control frames, the arrow of a closed combo and radio marks with Qt. A frame is painted
 * from the outside in: first the background colour or picture, then the outline and bevels, each
 * shrinking the rectangle by a pixel per side, and last the text in what remains. The painting
 * methods save the painter's state and restore it before they return, so pens, brushes and clips
 * do not carry over to the next control.
 */
#include "sfm/gui/frame_painter.h"

#include <QFont>
#include <QPolygon>
#include <algorithm>

#include "sfm/gui/qt_picture.h"
#include "sfm/gui/screen_geometry.h"
#include "sfm/search_control.h"

namespace vorn::calvora::gui {

namespace {

// The system's three-dimensional colours.
const QColor kHighlight(255, 255, 255);
const QColor kLight(227, 227, 227);
const QColor kShadow(160, 160, 160);
const QColor kDarkShadow(105, 105, 105);
constexpr int kArrowWidth = 16;

// One line on the top and left sides and one on the bottom and right,
// inside r.
void DrawBevel(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  // QRect's right and bottom are the last pixels inside it, so the lines stay within r. The second
  // colour is drawn later and therefore takes the top-right and bottom-left corners.
  painter.setPen(topLeft);
  painter.drawLine(r.left(), r.top(), r.right(), r.top());
  painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
  painter.setPen(bottomRight);
  painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// A value that matches none of the named alignments falls back to left or top.
Qt::Alignment ToQtAlignment(int h, int v) {
  Qt::Alignment a = h == kAlignCenter ? Qt::AlignHCenter : h == kAlignRight ? Qt::AlignRight : Qt::AlignLeft;
  a |= v == kAlignVCenter ? Qt::AlignVCenter : v == kAlignBottom ? Qt::AlignBottom : Qt::AlignTop;
  return a;
}

}  // namespace

const QColor kButtonFace(240, 240, 240);

QColor ToQColor(uint32_t rgb) {
  const Rgb c = Channels(rgb);
  return QColor(c.red, c.green, c.blue);
}

QRect ToQRect(const Rect& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

QFont ControlFont(const VornSearchControl& control, int dpiY) {
  QFont font;
  // An empty name keeps the default family of a new QFont.
  if (!control.GetFont().empty()) font.setFamily(QString::fromStdString(control.GetFont()));
  const int pixels = FontPixelHeight(control.GetFontSize(), dpiY);
  // Qt accepts only pixel sizes above zero, so for other heights the font keeps its default size.
  if (pixels > 0) font.setPixelSize(pixels);
  font.setWeight(QFont::Normal);
  return font;
}

bool QtFramePainter::Meets(const Rect& rect) const { return m_clip.intersects(ToQRect(rect)); }

void QtFramePainter::PaintFrame(const VornDrawRect& frame, const Rect& rect) {
  const VornSearchControl* control = frame.GetControl();
  if (control == nullptr || rect.IsEmpty()) return;
  QRect r = ToQRect(rect);
  m_painter.save();
  // Intersecting keeps a clip that is already set on the painter, and it cuts off text or an
  // unstretched picture that is larger than the frame.
  m_painter.setClipRect(r, Qt::IntersectClip);
  if (!frame.GetTransparent()) {
    const QImage* picture = nullptr;
    if (m_pictures != nullptr && !frame.GetPicture().empty()) {
      picture = &m_pictures->Get(frame.GetPicture());
      // A null image counts as no picture, so the frame is filled with the control's background
      // colour instead.
      if (picture->isNull()) picture = nullptr;
    }
    if (picture == nullptr) {
      m_painter.fillRect(r, ToQColor(control->GetEffectiveBackColor()));
    } else if (frame.GetStretch()) {
      m_painter.drawImage(r, *picture);
    } else {
      m_painter.drawImage(r.topLeft(), *picture);
    }
  }
  const int style = frame.GetStyle();
  if (style & kFrameOutline) {
    m_painter.setPen(Qt::black);
    m_painter.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the width and height given. A frame
    // of 100 by 20 is therefore drawn as 99 by 19 to keep its right and bottom lines inside.
    m_painter.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  if (style & kFrameEdge) {
    // Light is taken to fall from the top left: a raised edge is bright there and dark at the
    // bottom right, and a sunken one swaps the two.
    const bool sunken = (style & kFrameSunken) != 0;
    DrawBevel(m_painter, r, sunken ? kShadow : kHighlight, sunken ? kHighlight : kDarkShadow);
    r.adjust(1, 1, -1, -1);
    // The inner bevel is drawn only together with the outer one. With outline, edge and inner all
    // set, a frame of 100 by 20 leaves 94 by 14 for the text.
    if (style & kFrameInner) {
      DrawBevel(m_painter, r, sunken ? kDarkShadow : kLight, sunken ? kLight : kShadow);
      r.adjust(1, 1, -1, -1);
    }
  }
  if (frame.GetDrawText()) {
    m_painter.setFont(ControlFont(*control, m_dpiY));
    m_painter.setPen(ToQColor(control->GetEffectiveForeColor()));
    m_painter.drawText(r,
                       static_cast<int>(ToQtAlignment(control->GetHAlign(), control->GetVAlign()) | Qt::TextSingleLine),
                       QString::fromStdString(control->GetDisplayText()));
  }
  m_painter.restore();
}

void QtFramePainter::PaintClosedCombo(const Rect& rect) {
  if (rect.IsEmpty()) return;
  // The arrow button at the right edge, inside the box's sunken edge.
  const QRect box = ToQRect(rect).adjusted(2, 2, -2, -2);
  // A rectangle of four pixels or less in either direction has nothing left once the edge is taken
  // off both sides.
  if (box.width() <= 0 || box.height() <= 0) return;
  // Adding 1 to right() gives the edge just past the box. A box from 2 to 97 puts the button at 98
  // - 16 = 82. In a box narrower than the arrow width, the button starts at the left edge and
  // fills it.
  const QRect button(std::max(box.left(), box.right() + 1 - kArrowWidth), box.top(), std::min(kArrowWidth, box.width()),
                     box.height());
  m_painter.save();
  m_painter.fillRect(button, kButtonFace);
  DrawBevel(m_painter, button, kLight, kDarkShadow);
  // A second bevel one pixel further in gives the button its raised look.
  DrawBevel(m_painter, button.adjusted(1, 1, -1, -1), kHighlight, kShadow);
  // The arrow: a small downward triangle in the middle of the button.
  const QPoint centre = button.center();
  const QPolygon arrow({QPoint(centre.x() - 3, centre.y() - 1), QPoint(centre.x() + 3, centre.y() - 1),
                        QPoint(centre.x(), centre.y() + 2)});
  m_painter.setPen(Qt::black);
  m_painter.setBrush(Qt::black);
  m_painter.drawPolygon(arrow);
  m_painter.restore();
}

void QtFramePainter::PaintRadioMark(const Rect& rect, int checked) {
  if (rect.IsEmpty()) return;
  // The outline needs one pixel more than the rectangle it is given, as in PaintFrame, so the mark
  // is made one smaller each way.
  const QRect mark = ToQRect(rect).adjusted(0, 0, -1, -1);
  m_painter.save();
  m_painter.setRenderHint(QPainter::Antialiasing);
  m_painter.setPen(kDarkShadow);
  m_painter.setBrush(Qt::white);
  m_painter.drawEllipse(mark);
  if (checked) {
    // Without a pen the dot gets no outline that would enlarge it. A mark rectangle of 13 by 13
    // gives a circle of 12 by 12 and a dot of 4 by 4.
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(Qt::black);
    m_painter.drawEllipse(mark.adjusted(4, 4, -4, -4));
  }
  m_painter.restore();
}

}  // namespace vorn::calvora::gui
