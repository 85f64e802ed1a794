#pragma once
// The Painter of the controls' frames over a QPainter: picture or
// background, outline, three-dimensional edge and inner line, then the
// control's text in its font and colour with its alignment.
#include <QPainter>
#include <QRegion>

#include "sfm/control_windows.h"

class QPaintDevice;
class QFont;

namespace vorn::calvora {
class VornSearchControl;
}

namespace vorn::calvora::gui {

class PictureCache;

// The control's font on a screen of `dpiY` dots per inch.
QFont ControlFont(const VornSearchControl& control, int dpiY);
QColor ToQColor(uint32_t rgb);
QRect ToQRect(const Rect& rect);
// The button face of the closed combo box.
extern const QColor kButtonFace;

class QtFramePainter : public Painter {
 public:
  // `clip`: the area being repainted; `pictures` may be null (no pictures).
  QtFramePainter(QPainter& painter, const QRegion& clip, PictureCache* pictures, int dpiY)
      : m_painter(painter), m_clip(clip), m_pictures(pictures), m_dpiY(dpiY) {}

  bool Meets(const Rect& rect) const override;
  void PaintFrame(const VornDrawRect& frame, const Rect& rect) override;
  void PaintClosedCombo(const Rect& rect) override;
  void PaintRadioMark(const Rect& rect, int checked) override;

 private:
  QPainter& m_painter;
  QRegion m_clip;
  PictureCache* m_pictures;
  int m_dpiY;
};

}  // namespace vorn::calvora::gui
