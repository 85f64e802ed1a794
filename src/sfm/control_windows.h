#pragma once
// What the search controls ask of a windowing side. This library links no
// GUI toolkit: the designer's GUI library implements these interfaces (live
// windows, design-time painting); without one, controls keep their state and
// their design frames, and nothing is shown.
//
// Geometry is in screen pixels, origin at the top left of the screen.
#include <memory>
#include <string>
#include <vector>

namespace vorn::calvora {

class VornSearchControl;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  // The smallest rectangle holding both (an empty one adds nothing).
  Rect Union(const Rect& other) const;
  bool Intersects(const Rect& other) const;
  bool Contains(const Rect& other) const {
    return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
  }
  bool operator==(const Rect&) const = default;
};

// Text alignment flags: horizontal in the low bits, vertical above.
inline constexpr int kAlignLeft = 0;
inline constexpr int kAlignCenter = 1;
inline constexpr int kAlignRight = 2;
inline constexpr int kAlignTop = 0;
inline constexpr int kAlignVCenter = 4;
inline constexpr int kAlignBottom = 8;

// Style bits of a design frame.
inline constexpr int kFramePlain = 1;     // no outline, no edge
inline constexpr int kFrameOutline = 2;   // thin black outline
inline constexpr int kFrameEdge = 4;      // three-dimensional edge...
inline constexpr int kFrameSunken = 8;    // ...drawn sunken
inline constexpr int kFrameRaised = 16;   // ...or raised
inline constexpr int kFrameInner = 32;    // second inner line

// The design-time frame of one control: how the designer paints it. The
// painting itself is the painter's (Painter).
class VornDrawRect {
 public:
  explicit VornDrawRect(VornSearchControl* control) : m_control(control) {}

  VornSearchControl* GetControl() const { return m_control; }
  int GetStyle() const { return m_style; }
  void SetStyle(int style) { m_style = style; }
  int GetDrawText() const { return m_drawText; }
  void SetDrawText(int on) { m_drawText = on; }
  int GetStretch() const { return m_stretch; }
  void SetDrawStretch(int on) { m_stretch = on; }
  int GetTransparent() const { return m_transparent; }
  void SetTransparent(int on) { m_transparent = on; }
  // The picture painted under the frame. An empty path drops it; a path
  // that is not a readable regular file is dropped too and gives 0.
  int SetDrawPicture(const std::string& path);
  const std::string& GetPicture() const { return m_picture; }

 private:
  VornSearchControl* m_control;
  int m_style = kFrameOutline;
  int m_drawText = 0;
  int m_stretch = 0;
  int m_transparent = 0;
  std::string m_picture;
};

// Paints design frames (implemented by the GUI library).
class Painter {
 public:
  virtual ~Painter() = default;
  // Whether the rectangle meets the area being repainted.
  virtual bool Meets(const Rect& rect) const = 0;
  // Paints the frame of its control into the rectangle: picture or
  // background, outline and edge, then the display text when asked.
  virtual void PaintFrame(const VornDrawRect& frame, const Rect& rect) = 0;
  // The closed box of a drop-down combo in the designer: the button face
  // with the arrow at the right edge, edged in the shadow and light colours.
  virtual void PaintClosedCombo(const Rect& rect) { (void)rect; }
  // The round mark of a radio button in the designer, dotted when checked.
  virtual void PaintRadioMark(const Rect& rect, int checked) {
    (void)rect;
    (void)checked;
  }
};

// The kinds of live window a control asks for.
enum class WindowKind { kButton, kBitmapButton, kRadio, kCombo, kListBox, kEdit, kStatic, kFrame };

// Everything a live window is created with.
struct WindowParams {
  WindowKind kind = WindowKind::kStatic;
  std::string caption;
  Rect rect;
  int visible = 1;
  int enabled = 1;
  int childId = 0;
  int defaultPush = 0;    // buttons
  int rightToLeft = 0;    // combos, edits, lists
  int comboStyle = 0;     // 0 simple, 1 drop-down, 2 drop-down list
  int align = 0;          // edits: the horizontal alignment flag
  std::vector<std::string> items;  // combos: the rows
  int selection = -1;     // combos
};

// One live window (implemented by the GUI library).
class ControlWindow {
 public:
  virtual ~ControlWindow() = default;
  virtual void MoveTo(const Rect& rect) = 0;
  virtual void Repaint() = 0;
  virtual void SetVisible(int visible) = 0;
  virtual int IsVisible() const = 0;
  virtual void SetEnabled(int enabled) = 0;
  virtual int IsEnabled() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string GetText() const = 0;
  virtual int HasFocus() const = 0;
  // Takes the keyboard focus; an edit also selects its whole text.
  virtual void Focus() = 0;
  virtual void SetDefaultPush(int on) { (void)on; }
  virtual void Press() {}
  virtual void SelectItem(int index) { (void)index; }
  virtual std::string GetItemText(int index) const { (void)index; return {}; }
  // Edits: replaces the selected text.
  virtual void ReplaceSelection(const std::string& text) { (void)text; }
  // Bitmap buttons: reload picture `index` (-1: all).
  virtual void ReloadPictures(int index) { (void)index; }
};

// The window that shows one screen, live or in the designer (implemented by
// the GUI library).
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual std::unique_ptr<ControlWindow> CreateControlWindow(VornSearchControl& control,
                                                                 const WindowParams& windowParams) = 0;
  // Design mode: repaint this area of the host.
  virtual void Invalidate(const Rect& rect) = 0;
  // Live mode: bring the screen's window forward (Show) or close it (Close).
  virtual void BringToFront() = 0;
  virtual void CloseFrame() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // The screen's own window holds the keyboard focus.
  virtual int HasFocus() const = 0;
};

}  // namespace vorn::calvora
