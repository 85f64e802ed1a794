/*
 * Holds the behaviour that search screen controls share: loading and saving the common keys,
 * creating and drawing in one of two modes, and editing through a table of properties. In live
 * mode a control owns a host window, while in design mode it owns a frame that is painted at an
 * offset from its screen. Property reads and writes go from the public methods to a row found in
 * the control's table, and the row's functions work on the control's fields and then refresh the
 * window or the parent screen. Fields, project and result view are reached through the parent
 * screen's form set, so a control without a parent falls back to defaults or refuses. CreateWnd
 * has to run before drawing, since it sets the mode that Draw, Repaint and OnMoved test.
 */
#include "sfm/search_control.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/file_system.h"
#include "sfm/form_set.h"
#include "sfm/search_screen.h"
#include "support/project/field_defs.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"
#include "support/project/properties.h"

namespace vorn::calvora {

// Descriptions and patterns alternate between single bars, and the double bar ends the list.
const char* const kPictureFilter =
    "Picture File (*.bmp;*.jpeg;*.jpg;*.gif;*.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png|All Files (*.*)|*.*||";

namespace {

using namespace table_names;

// The order is fixed by HAlignIndex and HAlignFlag, which turn a position in this list into a flag
// and back.
const VornProperty::StringList kHAligns = {"Left", "Center", "Right"};
const VornProperty::StringList kVAligns = {"Top", "Center", "Bottom"};
// Here the position is itself the stored m_direction: 0 left to right, 1 right to left, 2 default.
const VornProperty::StringList kDirections = {"Left to Right", "Right to Left", "Default"};

// The alignment flags as choice indexes and back.
int HAlignIndex(int flag) { return flag == kAlignRight ? 2 : flag == kAlignCenter ? 1 : 0; }
// A flag that is neither bottom nor centre counts as top, so a file's unknown number shows as the
// first choice.
int VAlignIndex(int flag) { return flag == kAlignBottom ? 2 : flag == kAlignVCenter ? 1 : 0; }
int HAlignFlag(int index) { return index == 2 ? kAlignRight : index == 1 ? kAlignCenter : kAlignLeft; }
int VAlignFlag(int index) { return index == 2 ? kAlignBottom : index == 1 ? kAlignVCenter : kAlignTop; }

// Averages each of the three low bytes with 255, rounding down: 0x00 becomes 0x7F, 0x80 becomes
// 0xBF and 0xFF stays. Bits above the 24th are dropped.
uint32_t HalfToWhite(uint32_t rgb) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= ((((rgb >> shift) & 0xFF) + 255) >> 1) << shift;
  return out;
}

// The field list of the control's form set, or null.
CVornFileINI* FieldListOf(const VornSearchControl& control) {
  VornFileSFM* formSet = control.GetFormSet();
  return formSet != nullptr ? formSet->GetFieldList() : nullptr;
}

// The fields of the list in its own order.
std::vector<CVornField*> FieldsInOrder(const CVornFileINI& fields) {
  // GetNextField also moves the position on, and a position of 0 ends the walk. Null fields are
  // left out, so an index into the result counts real fields only.
  std::vector<CVornField*> out;
  for (int position = fields.GetNextPosition(); position != 0;) {
    if (CVornField* field = fields.GetNextField(position)) out.push_back(field);
  }
  return out;
}

}  // namespace

// Text kinds hand out their characters directly through GetValue, and a null value reads as empty
// text. The other kinds are turned into text by the property itself.
std::string PropertyText(const VornProperty& property) {
  const void* value = property.GetValue();
  switch (property.GetType()) {
    case VornProperty::PT_STRING:
    case VornProperty::PT_FILE:
    case VornProperty::PT_ID:
    case VornProperty::PT_TEXT_AND_NUMBER:
    case VornProperty::PT_TEXT_COMMA_NUMBER:
      return value != nullptr ? std::string(static_cast<const char*>(value)) : std::string();
    default:
      return property.GetStringValue();
  }
}

// ---- Rect ---------------------------------------------------------------

Rect Rect::Union(const Rect& other) const {
  // An empty rectangle adds nothing. Without these tests an empty one at 0,0 would stretch a union
  // with 50,50,60,60 back to the origin.
  if (other.IsEmpty()) return *this;
  if (IsEmpty()) return other;
  return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
          std::max(bottom, other.bottom)};
}

// The comparisons are strict, so rectangles that only share an edge do not meet: 0 to 10 and 10 to
// 20 are apart.
bool Rect::Intersects(const Rect& other) const {
  return !IsEmpty() && !other.IsEmpty() && left < other.right && other.left < right && top < other.bottom &&
         other.top < bottom;
}

// The old picture goes first, so a path that is not a regular file returns 0 and leaves no
// picture. An empty path is a valid way to remove it.
int VornDrawRect::SetDrawPicture(const std::string& path) {
  m_picture.clear();
  if (path.empty()) return 1;
  if (!vorn::platform::IsRegularFile(path)) return 0;
  m_picture = path;
  return 1;
}

// ---- Construction -------------------------------------------------------------

VornSearchControl::VornSearchControl() = default;

// The ID is normalized here as in Load, so a control built from parameters keeps the same rule.
// Fields not listed, such as the dictionary field and the direction, keep their member defaults.
VornSearchControl::VornSearchControl(const ControlParams& params, int bound)
    : m_id(NormalizeID(params.id)),
      m_left(params.left),
      m_top(params.top),
      m_width(params.width),
      m_height(params.height),
      m_foreground(params.foreground),
      m_background(params.background),
      m_webFont(params.webFont),
      m_font(params.font),
      m_fontSize(params.fontSize),
      m_text(params.text),
      m_hAlign(params.hAlign),
      m_vAlign(params.vAlign),
      m_bound(bound),
      m_field(params.field) {}

// Copies the stored settings only. Parent, window, frame, live flag and load problem are not taken
// over, so a copy starts without a screen and never shares a window with its source.
VornSearchControl::VornSearchControl(const VornSearchControl& other)
    : m_id(other.m_id),
      m_left(other.m_left),
      m_top(other.m_top),
      m_width(other.m_width),
      m_height(other.m_height),
      m_visible(other.m_visible),
      m_foreground(other.m_foreground),
      m_background(other.m_background),
      m_webFont(other.m_webFont),
      m_font(other.m_font),
      m_fontSize(other.m_fontSize),
      m_text(other.m_text),
      m_hAlign(other.m_hAlign),
      m_vAlign(other.m_vAlign),
      m_bound(other.m_bound),
      m_field(other.m_field),
      m_dictField(other.m_dictField),
      m_enabled(other.m_enabled),
      m_helpID(other.m_helpID),
      m_direction(other.m_direction) {}

VornSearchControl::~VornSearchControl() = default;

std::string VornSearchControl::NormalizeID(std::string id) {
  // Scripts address a control as "<screen>.<control>". Blanks at the ends
  // would not survive the form-set file, so an ID never has them.
  std::replace(id.begin(), id.end(), '.', ' ');
  // Only blanks at the ends are cut, and inner ones stay: ".Main.Box." becomes "Main Box". An ID
  // of nothing but blanks and points becomes empty, which Load refuses.
  const size_t first = id.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return id.substr(first, id.find_last_not_of(' ') - first + 1);
}

// Changes the numbers only. An existing window follows through MoveWindowToRect, and the designer
// learns of the move through OnMoved.
void VornSearchControl::SetRect(int left, int top, int width, int height) {
  m_left = left;
  m_top = top;
  m_width = width;
  m_height = height;
}

// An own direction of 1 or 0 decides. Otherwise the parent's resolved answer is used, and a
// control without a parent reads left to right.
bool VornSearchControl::IsRightToLeft() const {
  if (m_direction == 1) return true;
  if (m_direction == 0) return false;
  return m_parent != nullptr && m_parent->IsRightToLeft();
}

// Unlike IsRightToLeft, this ends at the project's result view setting when both the control and
// its screen are at default (2). The parent's stored direction is read, not its resolved one, so
// that the default can still be told from left to right.
bool VornSearchControl::WindowRightToLeft() const {
  if (m_direction == 1) return true;
  if (m_direction != 2) return false;
  if (m_parent != nullptr && m_parent->GetDirection() == 1) return true;
  if (m_parent != nullptr && m_parent->GetDirection() != 2) return false;
  VornFileSFM* formSet = GetFormSet();
  CVornFileCFG* project = formSet != nullptr ? formSet->PeekProject() : nullptr;
  return project != nullptr && project->IsResultViewRTL() != 0;
}

// With no form set to ask, the call counts as done and returns 1.
int VornSearchControl::OpenResult() {
  if (VornFileSFM* formSet = GetFormSet()) return formSet->OnOpenResult(*this);
  return 1;
}

VornFileSFM* VornSearchControl::GetFormSet() const {
  return m_parent != nullptr ? m_parent->GetFormSet() : nullptr;
}

// The stored colour is untouched, so enabling the control again brings the full colour back.
uint32_t VornSearchControl::GetEffectiveForeColor() const {
  return m_enabled ? m_foreground : HalfToWhite(m_foreground);
}

uint32_t VornSearchControl::GetEffectiveBackColor() const {
  return m_enabled ? m_background : HalfToWhite(m_background);
}

// ---- Load and save ------------------------------------------------------------

std::string GeometryProblem(int left, int top, int width, int height, const std::array<std::string, 4>& typed) {
  // Left and Top may be negative, Width and Height may not. The rows must stay in the order of the
  // typed array, because both are read with the same index.
  const struct {
    const char* key;
    int value;
    int low;
  } values[] = {{"Left", left, -kMaxControlExtent},
                {"Top", top, -kMaxControlExtent},
                {"Width", width, 0},
                {"Height", height, 0}};
  for (size_t i = 0; i < std::size(values); ++i) {
    const auto& v = values[i];
    if (v.value < v.low || v.value > kMaxControlExtent) {
      // The file's own text is quoted when there is one, otherwise the number. Only the first
      // value out of range is reported.
      const std::string shown = typed[i].empty() ? std::to_string(v.value) : typed[i];
      return "its " + std::string(v.key) + " " + shown + " is not within " + std::to_string(v.low) + " to " +
             std::to_string(kMaxControlExtent);
    }
  }
  return {};
}

std::string VornSearchControl::LoadProblem(const INIWorker& worker) const {
  // The most exact reason wins: a problem found by Load itself, then the key the worker could not
  // read, then a general sentence.
  if (!m_loadProblem.empty()) return m_loadProblem;
  if (!worker.GetUnreadKey().empty()) return "its key \"" + worker.GetUnreadKey() + "\" is missing or not readable";
  return "it could not be read";
}

// Fields are overwritten as the keys are read, so a return of 0 leaves the control partly loaded.
// Both error records are cleared first, so that LoadProblem speaks of this load and not of an
// earlier one.
int VornSearchControl::Load(INIWorker& worker) {
  m_loadProblem.clear();
  worker.ClearUnreadKey();
  if (!worker.GetString("ID", m_id)) return 0;
  m_id = NormalizeID(m_id);
  if (m_id.empty()) {
    m_loadProblem = "its ID holds nothing but blanks and points";
    return 0;
  }
  m_left = worker.GetNum("Left");
  m_top = worker.GetNum("Top");
  m_width = worker.GetNum("Width");
  m_height = worker.GetNum("Height");
  // A number past int's range reads as its bound: the refusal quotes the
  // file's own text.
  std::array<std::string, 4> typed;
  worker.GetString("Left", typed[0]);
  worker.GetString("Top", typed[1]);
  worker.GetString("Width", typed[2]);
  worker.GetString("Height", typed[3]);
  m_loadProblem = GeometryProblem(m_left, m_top, m_width, m_height, typed);
  if (!m_loadProblem.empty()) return 0;
  // The flags are read into a local, so the member changes only after a successful read.
  int flag = 0;
  if (!worker.GetBoolean("Visible", flag)) return 0;
  m_visible = flag;
  if (!worker.GetBoolean("Enabled", flag)) return 0;
  m_enabled = flag;
  if (!worker.GetColor("Foreground Color", m_foreground)) return 0;
  if (!worker.GetColor("Background Color", m_background)) return 0;
  // The results of these reads are not tested: a missing font, text or alignment does not refuse
  // the control, unlike the flags and colours above.
  worker.GetString("WebFont", m_webFont);
  worker.GetString("Font", m_font);
  m_fontSize = worker.GetNum("Font Size");
  worker.GetString("Text", m_text);
  m_hAlign = worker.GetNum("Text Horizontal Align");
  m_vAlign = worker.GetNum("Text Vertical Align");
  // Set to default before the read, so that a file without the key does not keep the direction of
  // an earlier load.
  m_direction = 2;
  worker.GetNum("Direction", m_direction);
  // A control that is its own screen has no field keys. Save makes the same test, and the two must
  // change together or the keys written and read would differ.
  if (m_bound && ScreenOf(this) != this) {
    m_field = worker.GetNum("Field");
    int dict = -1;
    worker.GetNum("Dictionary Field", dict);
    // -1 means the same field as the search. A dictionary field equal to the search field is
    // folded into it: Field 7 with Dictionary Field 7 gives -1.
    m_dictField = dict == m_field ? -1 : dict;
  }
  m_helpID = worker.GetNum("Help ID");
  return 1;
}

int VornSearchControl::Save(INIWorker& worker) const {
  // Stops at the first failed write and returns 0, with the keys before it already handed to the
  // worker. The type name is written here but not read by Load, which works on a control whose
  // class is already chosen.
  if (!worker.PutString("Control Type", GetTypeName(*this)) || !worker.PutString("ID", m_id) ||
      !worker.PutNum("Left", m_left) || !worker.PutNum("Top", m_top) || !worker.PutNum("Width", m_width) ||
      !worker.PutNum("Height", m_height) || !worker.PutBoolean("Visible", m_visible) ||
      !worker.PutBoolean("Enabled", m_enabled) || !worker.PutColor("Foreground Color", m_foreground) ||
      !worker.PutColor("Background Color", m_background) || !worker.PutString("WebFont", m_webFont) ||
      !worker.PutString("Font", m_font) || !worker.PutNum("Font Size", m_fontSize) ||
      !worker.PutString("Text", m_text) || !worker.PutNum("Text Horizontal Align", m_hAlign) ||
      !worker.PutNum("Text Vertical Align", m_vAlign))
    return 0;
  if (m_bound && ScreenOf(this) != this) {
    if (!worker.PutNum("Field", m_field) || !worker.PutNum("Dictionary Field", m_dictField)) return 0;
  }
  return worker.PutNum("Help ID", m_helpID) && worker.PutNum("Direction", m_direction) ? 1 : 0;
}

// ---- Windows and drawing -----------------------------------------------------

int VornSearchControl::CreateWnd(WindowHost*, int live) {
  // Must come before m_live changes, because DestroyWnd decides by the old mode whether the window
  // is released.
  DestroyWnd();
  m_live = live;
  return 0;
}

void VornSearchControl::DestroyWnd() {
  // The frame is dropped in both modes, the window only in live mode.
  m_frame.reset();
  if (m_live) m_window.reset();
}

void VornSearchControl::AttachWindow(WindowHost* host, const WindowParams& windowParams) {
  // Without a host the present window and its number stay as they are.
  if (host == nullptr) return;
  m_window = host->CreateControlWindow(*this, windowParams);
  m_windowID = windowParams.childId;
}

// A snapshot of the fields at this moment. Later changes of Visible or Enabled reach the window
// through their property setters.
WindowParams VornSearchControl::LiveWindowParams(WindowKind kind, int childId, const std::string& caption) const {
  WindowParams windowParams;
  windowParams.kind = kind;
  windowParams.caption = caption;
  windowParams.rect = GetRect();
  windowParams.visible = m_visible;
  windowParams.enabled = m_enabled;
  windowParams.childId = childId;
  return windowParams;
}

// The control owns the frame. The reference holds until the next call or DestroyWnd, so callers
// finish setting it up at once and do not keep it.
VornDrawRect& VornSearchControl::MakeDesignFrame(int style, int drawText) {
  m_frame = std::make_unique<VornDrawRect>(this);
  m_frame->SetStyle(style);
  m_frame->SetDrawText(drawText);
  return *m_frame;
}

void VornSearchControl::OnMoved(const Rect& oldRect) {
  // Moves are reported to the screen in design mode only.
  if (!m_live && m_parent != nullptr) m_parent->OnControlMoved(this, oldRect);
}

// The screen's client area starts at its own origin, which the designer
// draws kDesignOffset right and down of the host's (where the screen's
// frame and every invalidated area are too).
bool DesignRect(const VornSearchControl& control, const Painter& painter, Rect& rect) {
  // The rectangle is filled in even when the result is false, which means that the painter does
  // not meet it. A control at Left 10 on a screen at Left 20 lands at 30 plus kDesignOffset.
  rect = control.GetRect();
  if (VornSearchScreen* parent = control.GetParent()) {
    rect = rect.Offset(parent->GetLeft() + VornSearchScreen::kDesignOffset,
                       parent->GetTop() + VornSearchScreen::kDesignOffset);
  }
  return painter.Meets(rect);
}

void VornSearchControl::Draw(Painter& painter) {
  // A control without a frame draws nothing here. A live frame fills the client rectangle, while a
  // design frame is placed by DesignRect and skipped when outside the painted area.
  if (!m_frame) return;
  Rect rect = GetClientRect();
  if (!m_live && !DesignRect(*this, painter, rect)) return;
  painter.PaintFrame(*m_frame, rect);
}

void VornSearchControl::PaintOwnFrame(Painter& painter, int style) {
  Rect rect;
  if (!DesignRect(*this, painter, rect)) return;
  // A temporary frame is enough for one painting, so m_frame is neither needed nor changed, and
  // CreateWnd need not have made one.
  VornDrawRect frame(this);
  frame.SetStyle(style);
  frame.SetDrawText(1);
  frame.SetTransparent(1);
  painter.PaintFrame(frame, rect);
}

void VornSearchControl::AttachStaticWindow(WindowHost* host) {
  // Caption and enabled state are left at the WindowParams defaults, where LiveWindowParams would
  // fill them in.
  WindowParams windowParams;
  windowParams.kind = WindowKind::kStatic;
  windowParams.rect = GetRect();
  windowParams.visible = m_visible;
  windowParams.childId = kStaticWindowId;
  AttachWindow(host, windowParams);
}

void VornSearchControl::MoveWindowToRect() {
  if (m_window) m_window->MoveTo(GetRect());
}

void VornSearchControl::InvalidateWindow() {
  if (m_window) m_window->Repaint();
}

void VornSearchControl::Repaint() {
  // A live control redraws its own window. In design mode the parent has to invalidate the area
  // the control covers, and a loose control has nothing to redraw.
  if (m_live) {
    InvalidateWindow();
  } else if (m_parent != nullptr) {
    m_parent->InvalidateControl(this);
  }
}

// ---- Properties ---------------------------------------------------------------

namespace {

// Where the rectangle's properties end: the screen's extent less what the
// control takes of it; a loose control (or a screen of no extent) ends at
// 800 x 600.
int RoomAcross(const VornSearchControl& c, int taken) {
  // The result is the upper limit of the property. On a screen 640 wide, a control 200 wide may
  // have a Left up to 440, and one at Left 40 a Width up to 600.
  const int extent = c.GetParent() != nullptr ? c.GetParent()->GetWidth() : -1;
  return extent < 0 ? 800 : extent - taken;
}
int RoomDown(const VornSearchControl& c, int taken) {
  // Top passes GetHeight() as the part taken, not m_height, so a control that overrides its
  // height, as the combos do, is limited by that height.
  const int extent = c.GetParent() != nullptr ? c.GetParent()->GetHeight() : -1;
  return extent < 0 ? 600 : extent - taken;
}

// The field properties: the field names in the list's order, the field
// whose number the control holds selected.
PropertyValue FieldChoice(const VornSearchControl& c, bool dictionary) {
  // Without a parent or a field list, the choice holds a single notice and no selection is
  // computed.
  CVornFileINI* fields = c.GetParent() != nullptr ? FieldListOf(c) : nullptr;
  if (fields == nullptr) {
    PropertyValue none;
    none.list = {"NO FIELDS"};
    return none;
  }
  PropertyValue value;
  if (dictionary) value.list.push_back("Same as search field");
  // The dictionary list has an extra first entry, which is also its default. The search field
  // starts at -1, nothing selected, and stays there if its number is not in the list.
  value.number = dictionary ? 0 : -1;
  const int wanted = dictionary ? c.GetDictionaryField() : c.GetField();
  for (CVornField* field : FieldsInOrder(*fields)) {
    // The size before the push is the position this field is about to get. With field numbers 3,
    // 5, 9 and 5 wanted, Field selects 1 and Dictionary Field selects 2, because of the extra
    // entry.
    if (field->GetFieldno() == wanted && !(dictionary && wanted == -1)) value.number = static_cast<int>(value.list.size());
    value.list.push_back(field->GetName());
  }
  return value;
}

// The number of field `index` of the control's field list; none without
// a screen, a list or such a field.
std::optional<int> FieldNumberAt(const VornSearchControl& c, int index) {
  // Walks the same FieldsInOrder list as FieldChoice, so a position shown there leads back to the
  // same field. The "NO FIELDS" entry leads to no number, as there is no list behind it.
  CVornFileINI* fields = c.GetParent() != nullptr ? FieldListOf(c) : nullptr;
  const std::vector<CVornField*> list = fields != nullptr ? FieldsInOrder(*fields) : std::vector<CVornField*>{};
  if (index < 0 || index >= static_cast<int>(list.size())) return std::nullopt;
  return list[static_cast<size_t>(index)]->GetFieldno();
}

// These tests decide only whether FillProperties lists a row. GetProperty and SetProperty do not
// ask them.
bool IfBound(const VornSearchControl& c) { return c.IsBound() != 0; }
bool IfScreenOverridesTheme(const VornSearchControl& c) {
  return c.GetParent() != nullptr && c.GetParent()->IsOverrideWebTheme();
}

}  // namespace

const PropertyTable& VornSearchControl::CommonProperties() {
  // Built once and shared by all controls, so the row functions keep no state and get the control
  // as an argument. Limits that depend on the screen, such as the room for Left, are worked out at
  // each read.
  static const PropertyTable table(nullptr, {
      {.number = kPropID, .name = "ID", .kind = K::kId, .group = kGroupIdentity,
       .get = [](const C& c) { return TextValue(c.m_id); },
       .set = [](C& c, const P& p) { c.SetID(PropertyText(p)); return 1; }},
      {.number = kPropType, .name = "Type", .kind = K::kString, .group = kGroupIdentity, .flags = P::PF_LOCKED,
       .get = [](const C& c) { return TextValue(GetTypeName(c)); },
       .set = [](C&, const P&) { return 0; }},
      {.number = kPropLeft, .name = "Left", .kind = K::kNumber, .group = kGroupLook, .min = 0,
       .get = [](const C& c) { return NumberValue(c.m_left, RoomAcross(c, c.m_width)); },
       .set = [](C& c, const P& p) { return c.SetPlacement(p); }},
      {.number = kPropTop, .name = "Top", .kind = K::kNumber, .group = kGroupLook, .min = 0,
       .get = [](const C& c) { return NumberValue(c.m_top, RoomDown(c, c.GetHeight())); },
       .set = [](C& c, const P& p) { return c.SetPlacement(p); }},
      {.number = kPropWidth, .name = "Width", .kind = K::kNumber, .group = kGroupLook, .min = 10,
       .get = [](const C& c) { return NumberValue(c.m_width, RoomAcross(c, c.m_left)); },
       .set = [](C& c, const P& p) { return c.SetPlacement(p); }},
      {.number = kPropHeight, .name = "Height", .kind = K::kNumber, .group = kGroupLook, .min = 10,
       .get = [](const C& c) { return NumberValue(c.m_height, RoomDown(c, c.m_top)); },
       .set = [](C& c, const P& p) { return c.SetPlacement(p); }},
      {.number = kPropVisible, .name = "Visible", .kind = K::kYesNo, .group = kGroupLook,
       .get = [](const C& c) { return NumberValue(c.m_visible); },
       .set = [](C& c, const P& p) {
         // Any non-zero value is stored as 1, and an existing window is switched at once.
         c.m_visible = p.GetIntValue() ? 1 : 0;
         if (c.m_window) c.m_window->SetVisible(c.m_visible);
         return 1;
       }},
      {.number = kPropEnabled, .name = "Enabled", .kind = K::kYesNo, .group = kGroupLook,
       .get = [](const C& c) { return NumberValue(c.m_enabled); },
       .set = [](C& c, const P& p) {
         c.m_enabled = p.GetIntValue() ? 1 : 0;
         if (c.m_window) c.m_window->SetEnabled(c.m_enabled);
         c.Repaint();
         return 1;
       }},
      {.number = kPropForeground, .name = "Foreground Color", .kind = K::kColor, .group = kGroupLook,
       .get = [](const C& c) { return NumberValue(static_cast<int>(c.m_foreground)); },
       .set = [](C& c, const P& p) { return c.SetColorProperty(c.m_foreground, p); }},
      {.number = kPropBackground, .name = "Background Color", .kind = K::kColor, .group = kGroupLook,
       .get = [](const C& c) { return NumberValue(static_cast<int>(c.m_background)); },
       .set = [](C& c, const P& p) { return c.SetColorProperty(c.m_background, p); }},
      {.number = kPropFont, .name = "Font", .kind = K::kFontAndSize, .group = kGroupLook,
       .get = [](const C& c) { return TextValue(c.m_font, c.m_fontSize); },
       .set = [](C& c, const P& p) { return c.SetFaceProperty(c.m_font, p); }},
      {.number = kPropText, .name = "Text", .kind = K::kString, .group = kGroupLook,
       .get = [](const C& c) { return TextValue(c.m_text); },
       .set = [](C& c, const P& p) { c.m_text = PropertyText(p); return 1; }},
      {.number = kPropHAlign, .name = "Text Horizontal Align", .kind = K::kChoice, .group = kGroupLook,
       .choices = &kHAligns,
       .get = [](const C& c) { return NumberValue(HAlignIndex(c.m_hAlign)); },
       .set = [](C& c, const P& p) { c.m_hAlign = HAlignFlag(p.GetIntValue()); return 1; }},
      {.number = kPropVAlign, .name = "Text Vertical Align", .kind = K::kChoice, .group = kGroupLook,
       .choices = &kVAligns,
       .get = [](const C& c) { return NumberValue(VAlignIndex(c.m_vAlign)); },
       .set = [](C& c, const P& p) { c.m_vAlign = VAlignFlag(p.GetIntValue()); return 1; }},
      {.number = kPropField, .name = "Field", .kind = K::kChoice, .group = kGroupField,
       .get = [](const C& c) { return FieldChoice(c, false); },
       .set = [](C& c, const P& p) {
         // The property holds a position in the list, the control a field number. A position
         // without a field is refused and the old number stays.
         const std::optional<int> field = FieldNumberAt(c, p.GetIntValue());
         if (!field) return 0;
         c.m_field = *field;
         return 1;
       },
       .onSheet = IfBound},
      {.number = kPropDictField, .name = "Dictionary Field", .kind = K::kChoice, .group = kGroupField,
       .get = [](const C& c) { return FieldChoice(c, true); },
       .set = [](C& c, const P& p) {
         const int index = p.GetIntValue();
         // Entry 0 is "Same as search field", so positions are one ahead of the fields. With
         // fields 3, 5, 9 and search field 5, entry 3 stores 9, while entry 2 finds 5 and is
         // stored as -1. A position past the end also gives -1.
         const int dict = index > 0 ? FieldNumberAt(c, index - 1).value_or(-1) : -1;
         c.m_dictField = dict == c.m_field ? -1 : dict;
         return 1;
       },
       .onSheet = IfBound},
      {.number = kPropHelpID, .name = "Help ID", .kind = K::kNumber, .group = kGroupHelp, .min = 0, .max = 65535,
       .get = [](const C& c) { return NumberValue(c.m_helpID); },
       .set = [](C& c, const P& p) { c.m_helpID = p.GetNumValue(); return 1; }},
      {.number = kPropWebFont, .name = "WebFont", .kind = K::kWebFontAndSize, .group = kGroupLook,
       .get = [](const C& c) { return TextValue(c.m_webFont, c.m_fontSize); },
       .set = [](C& c, const P& p) { return c.SetFaceProperty(c.m_webFont, p); },
       .onSheet = IfScreenOverridesTheme},
      // "Direction" is reached by number only.
      {.number = kPropDirection, .name = "Direction", .kind = K::kChoice, .group = kGroupLook,
       .choices = &kDirections,
       .get = [](const C& c) { return NumberValue(c.m_direction); },
       .set = [](C& c, const P& p) {
         c.m_direction = p.GetIntValue();
         // Both refreshes are made whatever the mode, since the parent's drawn area and the
         // control's own window may each depend on the direction.
         if (c.m_parent != nullptr) c.m_parent->InvalidateControl(&c);
         c.InvalidateWindow();
         return 1;
       },
       .reach = PropertyRow::kByNumber},
  });
  return table;
}

int VornSearchControl::SetPlacement(const VornProperty& property) {
  // A control without a screen cannot be placed through its properties, as there is nobody to tell
  // of the move.
  if (m_parent == nullptr) return 0;
  const Rect old = GetRect();
  const int n = property.GetNumValue();
  switch (property.GetNumber()) {
    case kPropLeft: m_left = n; break;
    case kPropTop: m_top = n; break;
    case kPropWidth: m_width = n; break;
    // Every number but the three above is taken as the height, so only the four rectangle rows may
    // use this setter.
    default: m_height = n; break;
  }
  // The old rectangle was kept from before the change, so the screen can deal with the area the
  // control left as well as its new one.
  m_parent->OnControlMoved(this, old);
  MoveWindowToRect();
  return 1;
}

// The reference is to one of the control's own colour fields, which lets both colour rows share
// this setter.
int VornSearchControl::SetColorProperty(uint32_t& colour, const VornProperty& property) {
  colour = static_cast<uint32_t>(property.GetIntValue());
  Repaint();
  return 1;
}

int VornSearchControl::SetFaceProperty(std::string& face, const VornProperty& property) {
  face = PropertyText(property);
  // Font and WebFont share one size, so setting either face also changes the size that the other
  // property shows.
  m_fontSize = property.GetNumValue();
  Repaint();
  return 1;
}

void VornSearchControl::ShowDesignPicture(const std::string& path) {
  // If the file cannot be used the frame is left without a picture, and the repaint then shows
  // that.
  if (m_frame) m_frame->SetDrawPicture(path);
  Repaint();
}

int VornSearchControl::SetCommonProperty(VornSearchControl& control, const VornProperty& property) {
  // Looks in the common table, not in GetPropertyTable(). A derived class whose own row replaces a
  // common one can call this from that row without ending up in itself again. Each common row has
  // a setter, so it is called without a test.
  const PropertyRow* row = CommonProperties().Find(static_cast<int>(property.GetNumber()));
  return row != nullptr ? row->set(control, property) : 0;
}

int VornSearchControl::SetCommonAndRepaint(VornSearchControl& control, const VornProperty& property) {
  // Repaints even when the setter refused, and passes on the setter's result.
  const int done = SetCommonProperty(control, property);
  control.Repaint();
  return done;
}

// Derived classes return their own table here, and the lookups below then work on it unchanged.
const PropertyTable& VornSearchControl::GetPropertyTable() const { return CommonProperties(); }

std::unique_ptr<VornProperty> VornSearchControl::GetProperty(int number) {
  const PropertyRow* row = GetPropertyTable().Find(number);
  // Null for an unknown number and for a row that may not be reached by number.
  if (row == nullptr || (row->reach & PropertyRow::kByNumber) == 0) return nullptr;
  return row->Make(*this);
}

std::unique_ptr<VornProperty> VornSearchControl::FindProperty(const std::string& name) {
  const PropertyRow* row = GetPropertyTable().FindByName(name);
  return row != nullptr ? row->Make(*this) : nullptr;
}

void VornSearchControl::FillProperties(VornPropertyArray& properties) {
  for (const PropertyRow& row : GetPropertyTable().Rows()) {
    if (!row.IsOnSheet(*this)) continue;
    // The ID is handed over apart from the other properties, through SetID, and so does not appear
    // among those added.
    if (row.kind == K::kId) {
      properties.SetID(row.Make(*this));
    } else {
      properties.Add(row.Make(*this));
    }
  }
}

int VornSearchControl::SetProperty(const VornProperty& property) {
  const PropertyRow* row = GetPropertyTable().Find(static_cast<int>(property.GetNumber()));
  // A row without a setter is read-only and gives 0. Nothing touches the control after the setter
  // returns, and this must stay so, because a combo's Type change deletes the combo it is called
  // on.
  return row != nullptr && row->set != nullptr ? row->set(*this, property) : 0;
}

}  // namespace vorn::calvora
