#include "sfm/search_control.h"

#include <algorithm>

#include "platform/file_system.h"
#include "sfm/form_set.h"
#include "sfm/search_screen.h"
#include "support/project/field_defs.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"
#include "support/project/properties.h"

namespace calvora {

const char* const kPictureFilter =
    "Picture File (*.bmp;*.jpeg;*.jpg;*.gif;*.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png|All Files (*.*)|*.*||";

namespace {

const VornProperty::StringList kHAligns = {"Left", "Center", "Right"};
const VornProperty::StringList kVAligns = {"Top", "Center", "Bottom"};
const VornProperty::StringList kDirections = {"Left to Right", "Right to Left", "Default"};

// The alignment flags as choice indexes and back.
int HAlignIndex(int flag) { return flag == kAlignRight ? 2 : flag == kAlignCenter ? 1 : 0; }
int VAlignIndex(int flag) { return flag == kAlignBottom ? 2 : flag == kAlignVCenter ? 1 : 0; }
int HAlignFlag(int index) { return index == 2 ? kAlignRight : index == 1 ? kAlignCenter : kAlignLeft; }
int VAlignFlag(int index) { return index == 2 ? kAlignBottom : index == 1 ? kAlignVCenter : kAlignTop; }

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
  std::vector<CVornField*> out;
  for (int position = fields.GetNextPosition(); position != 0;) {
    if (CVornField* field = fields.GetNextField(position)) out.push_back(field);
  }
  return out;
}

const char* const kCommonNames[] = {"ID",        "Type",     "Left",     "Top",
                                    "Width",     "Height",   "Visible",  "Enabled",
                                    "Foreground Color", "Background Color", "Font", "Text",
                                    "Text Horizontal Align", "Text Vertical Align", "Field", "Dictionary Field",
                                    "Help ID",   "WebFont",  "Direction"};

}  // namespace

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
  if (other.IsEmpty()) return *this;
  if (IsEmpty()) return other;
  return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
          std::max(bottom, other.bottom)};
}

bool Rect::Intersects(const Rect& other) const {
  return !IsEmpty() && !other.IsEmpty() && left < other.right && other.left < right && top < other.bottom &&
         other.top < bottom;
}

int VornDrawRect::SetDrawPicture(const std::string& path) {
  m_picture.clear();
  if (path.empty()) return 1;
  if (!vorn::platform::IsRegularFile(path)) return 0;
  m_picture = path;
  return 1;
}

// ---- Construction -------------------------------------------------------------

VornSearchControl::VornSearchControl() = default;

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
  const size_t first = id.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return id.substr(first, id.find_last_not_of(' ') - first + 1);
}

void VornSearchControl::SetRect(int left, int top, int width, int height) {
  m_left = left;
  m_top = top;
  m_width = width;
  m_height = height;
}

bool VornSearchControl::IsRightToLeft() const {
  if (m_direction == 1) return true;
  if (m_direction == 0) return false;
  return m_parent != nullptr && m_parent->IsRightToLeft();
}

bool VornSearchControl::WindowRightToLeft() const {
  if (m_direction == 1) return true;
  if (m_direction != 2) return false;
  if (m_parent != nullptr && m_parent->GetDirection() == 1) return true;
  if (m_parent != nullptr && m_parent->GetDirection() != 2) return false;
  VornFileSFM* formSet = GetFormSet();
  CVornFileCFG* project = formSet != nullptr ? formSet->PeekProject() : nullptr;
  return project != nullptr && project->IsResultViewRTL() != 0;
}

int VornSearchControl::OpenResult() {
  if (VornFileSFM* formSet = GetFormSet()) return formSet->OnOpenResult(*this);
  return 1;
}

VornFileSFM* VornSearchControl::GetFormSet() const {
  return m_parent != nullptr ? m_parent->GetFormSet() : nullptr;
}

uint32_t VornSearchControl::GetEffectiveForeColor() const {
  return m_enabled ? m_foreground : HalfToWhite(m_foreground);
}

uint32_t VornSearchControl::GetEffectiveBackColor() const {
  return m_enabled ? m_background : HalfToWhite(m_background);
}

// ---- Load and save ------------------------------------------------------------

int VornSearchControl::Load(INIWorker& worker) {
  if (!worker.GetString("ID", m_id)) return 0;
  m_id = NormalizeID(m_id);
  if (m_id.empty()) return 0;
  m_left = worker.GetNum("Left");
  m_top = worker.GetNum("Top");
  m_width = worker.GetNum("Width");
  m_height = worker.GetNum("Height");
  int flag = 0;
  if (!worker.GetBoolean("Visible", flag)) return 0;
  m_visible = flag;
  if (!worker.GetBoolean("Enabled", flag)) return 0;
  m_enabled = flag;
  if (!worker.GetColor("Foreground Color", m_foreground)) return 0;
  if (!worker.GetColor("Background Color", m_background)) return 0;
  worker.GetString("WebFont", m_webFont);
  worker.GetString("Font", m_font);
  m_fontSize = worker.GetNum("Font Size");
  worker.GetString("Text", m_text);
  m_hAlign = worker.GetNum("Text Horizontal Align");
  m_vAlign = worker.GetNum("Text Vertical Align");
  m_direction = 2;
  worker.GetNum("Direction", m_direction);
  if (m_bound && ScreenOf(this) != this) {
    m_field = worker.GetNum("Field");
    int dict = -1;
    worker.GetNum("Dictionary Field", dict);
    m_dictField = dict == m_field ? -1 : dict;
  }
  m_helpID = worker.GetNum("Help ID");
  return 1;
}

int VornSearchControl::Save(INIWorker& worker) const {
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
  DestroyWnd();
  m_live = live;
  return 0;
}

void VornSearchControl::DestroyWnd() {
  m_frame.reset();
  if (m_live) m_window.reset();
}

void VornSearchControl::AttachWindow(WindowHost* host, const WindowSpec& spec) {
  if (host == nullptr) return;
  m_window = host->CreateControlWindow(*this, spec);
}

VornDrawRect& VornSearchControl::MakeDesignFrame(int style, int drawText) {
  m_frame = std::make_unique<VornDrawRect>(this);
  m_frame->SetStyle(style);
  m_frame->SetDrawText(drawText);
  return *m_frame;
}

void VornSearchControl::OnMoved(const Rect& oldRect) {
  if (!m_live && m_parent != nullptr) m_parent->OnControlMoved(this, oldRect);
}

// The screen's client area starts at its own origin, which the designer
// draws kDesignOffset right and down of the host's (where the screen's
// frame and every invalidated area are too).
bool DesignRect(const VornSearchControl& control, const Painter& painter, Rect& rect) {
  rect = control.GetRect();
  if (VornSearchScreen* parent = control.GetParent()) {
    rect = rect.Offset(parent->GetLeft() + VornSearchScreen::kDesignOffset,
                       parent->GetTop() + VornSearchScreen::kDesignOffset);
  }
  return painter.Meets(rect);
}

void VornSearchControl::Draw(Painter& painter) {
  if (!m_frame) return;
  Rect rect = GetClientRect();
  if (!m_live && !DesignRect(*this, painter, rect)) return;
  painter.PaintFrame(*m_frame, rect);
}

void VornSearchControl::PaintOwnFrame(Painter& painter, int style) {
  Rect rect;
  if (!DesignRect(*this, painter, rect)) return;
  VornDrawRect frame(this);
  frame.SetStyle(style);
  frame.SetDrawText(1);
  frame.SetTransparent(1);
  painter.PaintFrame(frame, rect);
}

void VornSearchControl::AttachStaticWindow(WindowHost* host) {
  WindowSpec spec;
  spec.kind = WindowKind::kStatic;
  spec.rect = GetRect();
  spec.visible = m_visible;
  spec.childId = kStaticWindowId;
  AttachWindow(host, spec);
}

void VornSearchControl::MoveWindowToRect() {
  if (m_window) m_window->MoveTo(GetRect());
}

void VornSearchControl::InvalidateWindow() {
  if (m_window) m_window->Repaint();
}

void VornSearchControl::Repaint() {
  if (m_live) {
    InvalidateWindow();
  } else if (m_parent != nullptr) {
    m_parent->InvalidateControl(this);
  }
}

// ---- Properties ---------------------------------------------------------------

std::unique_ptr<VornProperty> VornSearchControl::MakeFieldProperty(int number) const {
  const char* name = kCommonNames[number];
  CVornFileINI* fields = m_parent != nullptr ? FieldListOf(*this) : nullptr;
  if (fields == nullptr) {
    return std::make_unique<VornProperty>(name, 0, VornProperty::StringList{"NO FIELDS"}, number,
                                          kGroupField, 0);
  }
  VornProperty::StringList names;
  if (number == kPropDictField) names.push_back("Same as search field");
  int selected = number == kPropDictField ? 0 : -1;
  const int wanted = number == kPropDictField ? m_dictField : m_field;
  for (CVornField* field : FieldsInOrder(*fields)) {
    if (field->GetFieldno() == wanted && !(number == kPropDictField && wanted == -1))
      selected = static_cast<int>(names.size());
    names.push_back(field->GetName());
  }
  return std::make_unique<VornProperty>(name, selected, names, number, kGroupField, 0);
}

std::unique_ptr<VornProperty> VornSearchControl::GetProperty(int number) {
  if (number < 0 || number > kPropLastCommon) return nullptr;
  const char* name = kCommonNames[number];
  const int screenWidth = m_parent != nullptr ? m_parent->GetWidth() : -1;
  const int screenHeight = m_parent != nullptr ? m_parent->GetHeight() : -1;
  using P = VornProperty;
  switch (number) {
    case kPropID:
      return std::make_unique<P>(name, m_id, number, kGroupIdentity, 0, P::PT_ID);
    case kPropType:
      return std::make_unique<P>(name, GetTypeName(*this), number, kGroupIdentity, P::PF_LOCKED,
                                 P::PT_STRING);
    case kPropLeft:
      return std::make_unique<P>(name, m_left, 0, screenWidth < 0 ? 800 : screenWidth - m_width, number,
                                 kGroupLook, 0);
    case kPropTop:
      return std::make_unique<P>(name, m_top, 0, screenHeight < 0 ? 600 : screenHeight - GetHeight(), number,
                                 kGroupLook, 0);
    case kPropWidth:
      return std::make_unique<P>(name, m_width, 10, screenWidth < 0 ? 800 : screenWidth - m_left, number,
                                 kGroupLook, 0);
    case kPropHeight:
      return std::make_unique<P>(name, m_height, 10, screenHeight < 0 ? 600 : screenHeight - m_top, number,
                                 kGroupLook, 0);
    case kPropVisible:
      return std::make_unique<P>(name, m_visible, number, kGroupLook, 0);
    case kPropEnabled:
      return std::make_unique<P>(name, m_enabled, number, kGroupLook, 0);
    case kPropForeground:
      return std::make_unique<P>(name, m_foreground, number, kGroupLook, 0);
    case kPropBackground:
      return std::make_unique<P>(name, m_background, number, kGroupLook, 0);
    case kPropFont:
      return std::make_unique<P>(name, m_fontSize, m_font, number, kGroupLook, 0, P::PT_TEXT_COMMA_NUMBER);
    case kPropText:
      return std::make_unique<P>(name, m_text, number, kGroupLook, 0, P::PT_STRING);
    case kPropHAlign:
      return std::make_unique<P>(name, HAlignIndex(m_hAlign), kHAligns, number, kGroupLook, 0);
    case kPropVAlign:
      return std::make_unique<P>(name, VAlignIndex(m_vAlign), kVAligns, number, kGroupLook, 0);
    case kPropField:
    case kPropDictField:
      return MakeFieldProperty(number);
    case kPropHelpID:
      return std::make_unique<P>(name, m_helpID, 0, 65535, number, kGroupHelp, 0);
    case kPropWebFont:
      return std::make_unique<P>(name, m_fontSize, m_webFont, number, kGroupLook, 0, P::PT_TEXT_AND_NUMBER);
    case kPropDirection:
      return std::make_unique<P>(name, m_direction, kDirections, number, kGroupLook, 0);
    default:
      return nullptr;
  }
}

std::unique_ptr<VornProperty> VornSearchControl::FindProperty(const std::string& name) {
  // "Direction" is reached by number only.
  for (int number = 0; number < kPropDirection; ++number) {
    if (name == kCommonNames[number]) return GetProperty(number);
  }
  return nullptr;
}

void VornSearchControl::FillProperties(VornPropertyArray& properties) {
  properties.SetID(GetProperty(kPropID));
  for (int number : {kPropType, kPropLeft, kPropTop, kPropWidth, kPropHeight, kPropVisible, kPropEnabled,
                     kPropForeground, kPropBackground, kPropDirection}) {
    properties.Add(GetProperty(number));
  }
  if (m_parent != nullptr && m_parent->IsOverrideWebTheme()) properties.Add(GetProperty(kPropWebFont));
  for (int number : {kPropFont, kPropText, kPropHAlign, kPropVAlign}) properties.Add(GetProperty(number));
  if (m_bound) {
    properties.Add(GetProperty(kPropField));
    properties.Add(GetProperty(kPropDictField));
  }
  properties.Add(GetProperty(kPropHelpID));
}

int VornSearchControl::SetProperty(const VornProperty& property) {
  const int number = static_cast<int>(property.GetNumber());
  const int value = property.GetIntValue();
  switch (number) {
    case kPropID:
      SetID(PropertyText(property));
      return 1;
    case kPropType:
      return 0;
    case kPropLeft:
    case kPropTop:
    case kPropWidth:
    case kPropHeight: {
      if (m_parent == nullptr) return 0;
      const Rect old = GetRect();
      const int n = property.GetNumValue();
      if (number == kPropLeft) m_left = n;
      if (number == kPropTop) m_top = n;
      if (number == kPropWidth) m_width = n;
      if (number == kPropHeight) m_height = n;
      m_parent->OnControlMoved(this, old);
      MoveWindowToRect();
      return 1;
    }
    case kPropVisible:
      m_visible = value ? 1 : 0;
      if (m_window) m_window->SetVisible(m_visible);
      return 1;
    case kPropEnabled:
      m_enabled = value ? 1 : 0;
      if (m_window) m_window->SetEnabled(m_enabled);
      Repaint();
      return 1;
    case kPropForeground:
      m_foreground = static_cast<uint32_t>(value);
      Repaint();
      return 1;
    case kPropBackground:
      m_background = static_cast<uint32_t>(value);
      Repaint();
      return 1;
    case kPropFont:
    case kPropWebFont:
      (number == kPropFont ? m_font : m_webFont) = PropertyText(property);
      m_fontSize = property.GetNumValue();
      Repaint();
      return 1;
    case kPropText:
      m_text = PropertyText(property);
      return 1;
    case kPropHAlign:
      m_hAlign = HAlignFlag(value);
      return 1;
    case kPropVAlign:
      m_vAlign = VAlignFlag(value);
      return 1;
    case kPropField:
    case kPropDictField: {
      CVornFileINI* fields = m_parent != nullptr ? FieldListOf(*this) : nullptr;
      const std::vector<CVornField*> list = fields != nullptr ? FieldsInOrder(*fields) : std::vector<CVornField*>{};
      if (number == kPropField) {
        if (value < 0 || value >= static_cast<int>(list.size())) return 0;
        m_field = list[static_cast<size_t>(value)]->GetFieldno();
        return 1;
      }
      int dict = -1;
      if (value > 0 && value <= static_cast<int>(list.size())) dict = list[static_cast<size_t>(value - 1)]->GetFieldno();
      m_dictField = dict == m_field ? -1 : dict;
      return 1;
    }
    case kPropHelpID:
      m_helpID = property.GetNumValue();
      return 1;
    case kPropDirection:
      m_direction = value;
      if (m_parent != nullptr) m_parent->InvalidateControl(this);
      InvalidateWindow();
      return 1;
    default:
      return 0;
  }
}

}  // namespace calvora
