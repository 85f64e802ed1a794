#include "sfm/search_controls.h"

#include <algorithm>
#include <cstdio>

#include "sfm/form_set.h"
#include "sfm/screen_script.h"
#include "sfm/search_buttons.h"
#include "sfm/search_screen.h"
#include "sfm/user_prompts.h"
#include "support/project/field_defs.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"
#include "support/project/properties.h"

namespace calvora {

namespace {

constexpr int kEditChildId = 897;
constexpr int kListChildId = 897;
// Sunken edge with the inner line: edits, combos and lists in the designer.
constexpr int kSunkenFrame = kFrameEdge | kFrameSunken | kFrameInner;

// A string array that must be present: its count key decides; the items
// read are kept even when one is missing.
bool ReadRequiredArray(INIWorker& worker, const std::string& key, std::vector<std::string>& items) {
  int count = 0;
  items.clear();
  if (!worker.GetNum(key + " Size", count)) return false;
  worker.GetStringArray(key, items);
  return true;
}

// Drops the common properties a class does not show.
void RemoveAll(VornPropertyArray& properties, std::initializer_list<int> numbers) {
  for (int number : numbers) properties.Remove(static_cast<uint32_t>(number));
}

bool InRange(const VornProperty& property, int first, int last) {
  return property.GetNumber() >= static_cast<uint32_t>(first) && property.GetNumber() <= static_cast<uint32_t>(last);
}

// The child identifier of a radio button: one number per caption, in the
// range the platform uses for registered names, so that buttons of equal
// captions share it.
int RadioChildId(const std::string& caption) {
  uint32_t hash = 2166136261u;
  for (const char c : caption) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return 0xC000 + static_cast<int>(hash % 0x4000);
}

}  // namespace

std::string TrimLeadingBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string FieldDesignText(const VornSearchControl& control, const char* unnamedFormat) {
  VornFileSFM* formSet = control.GetFormSet();
  CVornFileINI* fields = formSet != nullptr ? formSet->GetFieldList() : nullptr;
  std::string name;
  if (fields != nullptr && fields->GetFieldName(name, control.GetField())) return "Search " + name;
  char text[64];
  std::snprintf(text, sizeof text, unnamedFormat, control.GetField());
  return text;
}

// ---- Label -------------------------------------------------------------------------------

VornSearchLabel::VornSearchLabel(const ControlParams& params, const std::string& picture, int transparent)
    : VornSearchControl(params, 0), m_picture(picture), m_transparent(transparent) {}

std::unique_ptr<VornSearchControl> VornSearchLabel::Clone() const { return std::make_unique<VornSearchLabel>(*this); }

std::string VornSearchLabel::GetPicturePath() const { return AbsolutePicturePath(*this, m_picture); }

int VornSearchLabel::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  worker.GetString("Background Picture", m_picture);
  if (!worker.GetBoolean("Transparent", m_transparent)) return 0;
  worker.GetString("HREF", m_href);
  return 1;
}

int VornSearchLabel::Save(INIWorker& worker) const {
  return VornSearchControl::Save(worker) && worker.PutString("Background Picture", m_picture) &&
                 worker.PutBoolean("Transparent", m_transparent) && worker.PutString("HREF", m_href)
             ? 1
             : 0;
}

int VornSearchLabel::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  VornDrawRect& frame = MakeDesignFrame(live && m_transparent ? 0 : kFrameOutline, 1);
  if (!m_picture.empty()) frame.SetDrawPicture(GetPicturePath());
  frame.SetTransparent(m_transparent);
  if (live) AttachStaticWindow(host);
  return 1;
}

std::unique_ptr<VornProperty> VornSearchLabel::GetProperty(int number) {
  using P = VornProperty;
  switch (number) {
    case kPropPicture:
      return std::make_unique<P>("Background Picture", GetPicturePath(), kPictureFilter, 0, number,
                                 kGroupLook, 0);
    case kPropTransparent:
      return std::make_unique<P>("Transparent", m_transparent, number, kGroupLook, 0);
    case kPropHREF:
      return std::make_unique<P>("HREF", m_href, number, kGroupLook, 0, P::PT_STRING);
    default:
      return VornSearchControl::GetProperty(number);
  }
}

std::unique_ptr<VornProperty> VornSearchLabel::FindProperty(const std::string& name) {
  if (name == "Background Picture") return GetProperty(kPropPicture);
  if (name == "Transparent") return GetProperty(kPropTransparent);
  if (name == "HREF") return GetProperty(kPropHREF);
  if (name == "Enabled" || name == "Field") return nullptr;
  return VornSearchControl::FindProperty(name);
}

void VornSearchLabel::FillProperties(VornPropertyArray& properties) {
  VornSearchControl::FillProperties(properties);
  for (int number : {kPropPicture, kPropTransparent, kPropHREF}) properties.Add(GetProperty(number));
  RemoveAll(properties, {kPropEnabled, kPropDirection});
}

int VornSearchLabel::SetProperty(const VornProperty& property) {
  switch (static_cast<int>(property.GetNumber())) {
    case kPropText: {
      const int done = VornSearchControl::SetProperty(property);
      Repaint();
      return done;
    }
    case kPropPicture:
      m_picture = StorePicturePath(*this, PropertyText(property));
      if (m_frame) m_frame->SetDrawPicture(GetPicturePath());
      Repaint();
      return 1;
    case kPropTransparent:
      m_transparent = property.GetIntValue() ? 1 : 0;
      if (m_frame) {
        m_frame->SetTransparent(m_transparent);
        m_frame->SetStyle(m_live && m_transparent ? 0 : kFrameOutline);
      }
      Repaint();
      return 1;
    case kPropHREF:
      m_href = PropertyText(property);
      Repaint();
      return 1;
    default:
      return VornSearchControl::SetProperty(property);
  }
}

// ---- Edit --------------------------------------------------------------------------------

VornSearchEdit::VornSearchEdit(const ControlParams& params, int transparent)
    : VornSearchControl(params, 1), m_transparent(transparent) {
  m_vAlign = kAlignBottom;
  if (m_hAlign == kAlignCenter) m_hAlign = kAlignLeft;
}

std::unique_ptr<VornSearchControl> VornSearchEdit::Clone() const { return std::make_unique<VornSearchEdit>(*this); }

int VornSearchEdit::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  return worker.GetBoolean("Transparent", m_transparent) ? 1 : 0;
}

int VornSearchEdit::Save(INIWorker& worker) const {
  return VornSearchControl::Save(worker) && worker.PutBoolean("Transparent", m_transparent) ? 1 : 0;
}

void VornSearchEdit::MakeDesignText(const char* unnamedFormat) { m_designText = FieldDesignText(*this, unnamedFormat); }

int VornSearchEdit::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (!live) {
    MakeDesignFrame(kSunkenFrame, 1).SetTransparent(m_transparent);
    MakeDesignText("Search Field %d");
    return 1;
  }
  WindowSpec spec;
  spec.kind = WindowKind::kEdit;
  spec.caption = m_text;
  spec.rect = GetRect();
  spec.visible = m_visible;
  spec.enabled = m_enabled;
  spec.childId = kEditChildId;
  spec.align = m_hAlign;
  spec.rightToLeft = WindowRightToLeft() ? 1 : 0;
  AttachWindow(host, spec);
  if (!m_text.empty()) m_initialText = 0;
  return m_window ? 1 : 0;
}

int VornSearchEdit::SetText(const std::string& text) {
  if (text != m_text) {
    m_text = TrimLeadingBlanks(text);
    Repaint();
    m_initialText = 0;
  }
  return 1;
}

int VornSearchEdit::InsertDictionaryWord(int field) {
  if (!m_live) return 0;
  if (field == -1) field = m_dictField != -1 ? m_dictField : m_field;
  VornFileSFM* formSet = GetFormSet();
  std::string word;
  if (formSet == nullptr || !formSet->GetDictionaryWord(field, word)) return 0;
  if (m_window) {
    m_window->ReplaceSelection(word);
    SetText(m_window->GetText());
  } else {
    SetText(word);
  }
  return 1;
}

int VornSearchEdit::InsertDictionaryEntry(int, int) { return m_live ? 1 : 0; }

std::unique_ptr<VornProperty> VornSearchEdit::GetProperty(int number) {
  if (number == kPropTransparent)
    return std::make_unique<VornProperty>("Transparent", m_transparent, number, kGroupLook, 0);
  return VornSearchControl::GetProperty(number);
}

std::unique_ptr<VornProperty> VornSearchEdit::FindProperty(const std::string& name) {
  if (name == "Transparent") return GetProperty(kPropTransparent);
  if (name == "Text Vertical Align") return nullptr;
  return VornSearchControl::FindProperty(name);
}

void VornSearchEdit::FillProperties(VornPropertyArray& properties) {
  VornSearchControl::FillProperties(properties);
  properties.Add(GetProperty(kPropTransparent));
  RemoveAll(properties, {kPropVAlign});
}

int VornSearchEdit::SetProperty(const VornProperty& property) {
  switch (static_cast<int>(property.GetNumber())) {
    case kPropText:
      if (!m_live) return VornSearchControl::SetProperty(property);
      SetText(PropertyText(property));
      if (m_window) m_window->SetText(m_text);
      return 1;
    case kPropHAlign: {
      const int done = VornSearchControl::SetProperty(property);
      MakeDesignText("Search Field %d");
      return done;
    }
    case kPropField: {
      const int done = VornSearchControl::SetProperty(property);
      MakeDesignText("%d - Search");
      return done;
    }
    case kPropTransparent:
      m_transparent = property.GetIntValue() ? 1 : 0;
      if (!m_live && m_frame) m_frame->SetTransparent(m_transparent);
      return 1;
    default:
      return VornSearchControl::SetProperty(property);
  }
}

// ---- Bitmap ------------------------------------------------------------------------------

std::unique_ptr<VornSearchControl> VornSearchBitmap::Clone() const { return std::make_unique<VornSearchBitmap>(*this); }

std::string VornSearchBitmap::GetPicturePath() const { return AbsolutePicturePath(*this, m_picture); }

void VornSearchBitmap::SetPicture(const std::string& path) { m_picture = StorePicturePath(*this, path); }

int VornSearchBitmap::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  worker.GetString("Picture", m_picture);
  worker.GetBoolean("Stretch", m_stretch, 0);
  worker.GetString("HREF", m_href);
  return 1;
}

int VornSearchBitmap::Save(INIWorker& worker) const {
  return VornSearchControl::Save(worker) && worker.PutString("Picture", m_picture) &&
                 worker.PutBoolean("Stretch", m_stretch) && worker.PutString("HREF", m_href)
             ? 1
             : 0;
}

int VornSearchBitmap::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  VornDrawRect& frame = MakeDesignFrame(kFramePlain, 0);
  frame.SetDrawStretch(m_stretch);
  if (!m_picture.empty()) frame.SetDrawPicture(GetPicturePath());
  if (live) AttachStaticWindow(host);
  return 1;
}

std::unique_ptr<VornProperty> VornSearchBitmap::GetProperty(int number) {
  using P = VornProperty;
  switch (number) {
    case kPropPicture:
      return std::make_unique<P>("Picture", GetPicturePath(), kPictureFilter, 0, number, kGroupLook, 0);
    case kPropTransparent:
      return std::make_unique<P>("Stretch", m_stretch, number, kGroupLook, 0);
    case kPropHREF:
      return std::make_unique<P>("HREF", m_href, number, kGroupLook, 0, P::PT_STRING);
    default:
      return VornSearchControl::GetProperty(number);
  }
}

std::unique_ptr<VornProperty> VornSearchBitmap::FindProperty(const std::string& name) {
  if (name == "Picture") return GetProperty(kPropPicture);
  if (name == "Stretch") return GetProperty(kPropTransparent);
  if (name == "HREF") return GetProperty(kPropHREF);
  std::unique_ptr<VornProperty> property = VornSearchControl::FindProperty(name);
  if (property && (InRange(*property, kPropEnabled, kPropDictField) || property->GetNumber() == kPropWebFont))
    return nullptr;
  return property;
}

void VornSearchBitmap::FillProperties(VornPropertyArray& properties) {
  VornSearchControl::FillProperties(properties);
  for (int number : {kPropPicture, kPropTransparent, kPropHREF}) properties.Add(GetProperty(number));
  RemoveAll(properties, {kPropEnabled, kPropForeground, kPropBackground, kPropWebFont, kPropFont, kPropText,
                         kPropHAlign, kPropVAlign, kPropDirection});
}

int VornSearchBitmap::SetProperty(const VornProperty& property) {
  switch (static_cast<int>(property.GetNumber())) {
    case kPropPicture:
      SetPicture(PropertyText(property));
      if (m_frame) m_frame->SetDrawPicture(GetPicturePath());
      Repaint();
      return 1;
    case kPropTransparent:
      m_stretch = property.GetIntValue() ? 1 : 0;
      if (m_frame) m_frame->SetDrawStretch(m_stretch);
      Repaint();
      return 1;
    case kPropHREF:
      m_href = PropertyText(property);
      return 1;
    default:
      return VornSearchControl::SetProperty(property);
  }
}

// ---- Frame -------------------------------------------------------------------------------

std::unique_ptr<VornSearchControl> VornSearchFrame::Clone() const { return std::make_unique<VornSearchFrame>(*this); }

int VornSearchFrame::Load(INIWorker& worker) { return VornSearchControl::Load(worker); }

int VornSearchFrame::Save(INIWorker& worker) const { return VornSearchControl::Save(worker); }

int VornSearchFrame::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (!live) return 0;
  WindowSpec spec;
  spec.kind = WindowKind::kFrame;
  spec.caption = m_text;
  spec.rect = GetRect();
  spec.visible = m_visible;
  spec.childId = kStaticWindowId;
  AttachWindow(host, spec);
  return m_window ? 1 : 0;
}

void VornSearchFrame::Draw(Painter& painter) {
  if (!m_live) PaintOwnFrame(painter, kFrameEdge | kFrameSunken);
}

void VornSearchFrame::FillProperties(VornPropertyArray& properties) {
  VornSearchControl::FillProperties(properties);
  RemoveAll(properties, {kPropDirection, kPropHelpID, kPropHAlign, kPropVAlign, kPropForeground, kPropEnabled,
                         kPropBackground});
}

int VornSearchFrame::SetProperty(const VornProperty& property) {
  const int done = VornSearchControl::SetProperty(property);
  if (property.GetNumber() == kPropText) Repaint();
  return done;
}

// ---- Radio button ------------------------------------------------------------------------

std::unique_ptr<VornSearchControl> VornSearchRadioButton::Clone() const {
  return std::make_unique<VornSearchRadioButton>(*this);
}

int VornSearchRadioButton::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  worker.GetStringArray("Radio button check", m_checkLines);
  worker.GetNum("Group box number", m_group, 0);
  if (m_group < 0 || m_group > kMaxRadioGroup) m_group = 0;
  worker.GetBoolean("If radio checked", m_checked, 0);
  return 1;
}

int VornSearchRadioButton::Save(INIWorker& worker) const {
  return VornSearchControl::Save(worker) && worker.PutStringArray("Radio button check", m_checkLines) &&
                 worker.PutNum("Group box number", m_group) && worker.PutBoolean("If radio checked", m_checked)
             ? 1
             : 0;
}

int VornSearchRadioButton::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (!live) return 0;
  WindowSpec spec;
  spec.kind = WindowKind::kRadio;
  spec.caption = m_text;
  spec.rect = GetRect();
  spec.childId = RadioChildId(m_text);
  AttachWindow(host, spec);
  return m_window ? 1 : 0;
}

void VornSearchRadioButton::AfterLoad() {
  if (m_checked) RunCheckLines();
}

void VornSearchRadioButton::RunCheckLines() {
  VornScript script(this);
  if (script.Parse(m_checkLines) && script.Run()) return;
  if (VornScript::IsRunning()) return;  // the outermost run tells of it
  GetUserPrompts().ShowMessage(script.GetErrorMessage(), "");
}

void VornSearchRadioButton::OnChecked() {
  m_checked = 1;
  if (m_parent != nullptr) {
    for (int i = 0; i < m_parent->GetControlCount(); ++i) {
      auto* other = dynamic_cast<VornSearchRadioButton*>(m_parent->GetControl(i));
      if (other != nullptr && other != this && other->m_group == m_group) other->m_checked = 0;
    }
  }
  RunCheckLines();
}

void VornSearchRadioButton::Draw(Painter& painter) {
  Rect rect;
  if (m_live || !DesignRect(*this, painter, rect)) return;
  // The mark at the left, vertically centred; the text after it.
  constexpr int kMark = 13;
  const int top = rect.top + (rect.Height() - kMark) / 2;
  painter.PaintRadioMark({rect.left, top, rect.left + kMark, top + kMark}, m_checked);
  VornDrawRect frame(this);
  frame.SetStyle(0);
  frame.SetDrawText(1);
  frame.SetTransparent(1);
  painter.PaintFrame(frame, {std::min(rect.left + kMark + 4, rect.right), rect.top, rect.right, rect.bottom});
}

void VornSearchRadioButton::FillProperties(VornPropertyArray& properties) {
  VornSearchControl::FillProperties(properties);
  using P = VornProperty;
  properties.Add(std::make_unique<P>("Number of radio buttons group", m_group, 1, kMaxRadioGroup,
                                     kPropRadioGroup, kGroupIdentity, 0));
  properties.Add(std::make_unique<P>("Action", m_checkLines, kPropRadioAction, kGroupIdentity, 0, P::PT_SCRIPT));
  properties.Add(std::make_unique<P>("Checked", m_checked, kPropRadioChecked, kGroupIdentity, 0));
  RemoveAll(properties, {kPropDirection, kPropHelpID, kPropHAlign, kPropVAlign, kPropEnabled, kPropForeground,
                         kPropBackground, kPropVisible, kPropWebFont});
}

int VornSearchRadioButton::SetProperty(const VornProperty& property) {
  switch (static_cast<int>(property.GetNumber())) {
    case kPropFont:
    case kPropText: {
      const int done = VornSearchControl::SetProperty(property);
      Repaint();
      return done;
    }
    case kPropRadioGroup: {
      const int group = property.GetType() == VornProperty::PT_NUMBER ? property.GetNumValue() : 0;
      m_group = group >= 0 && group <= kMaxRadioGroup ? group : 0;
      return 1;
    }
    case kPropRadioAction:
      m_checkLines = property.GetValues();
      return 1;
    case kPropRadioChecked:
      m_checked = property.GetIntValue() ? 1 : 0;
      return 1;
    default:
      return VornSearchControl::SetProperty(property);
  }
}

// ---- List --------------------------------------------------------------------------------

VornSearchList::VornSearchList(const VornSearchList& other)
    : VornSearchControl(other),
      m_listType(other.m_listType),
      m_useDisplay(other.m_useDisplay),
      m_search(other.m_search),
      m_display(other.m_display) {}

std::unique_ptr<VornSearchControl> VornSearchList::Clone() const { return std::make_unique<VornSearchList>(*this); }

int VornSearchList::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  worker.GetNum("List Type", m_listType, 0);
  if (!worker.GetBoolean("Use Display List", m_useDisplay)) return 0;
  if (!ReadRequiredArray(worker, "Search List", m_search)) return 0;
  m_display.clear();
  if (m_useDisplay && !ReadRequiredArray(worker, "Display List", m_display)) return 0;
  m_current = -1;
  return 1;
}

int VornSearchList::Save(INIWorker& worker) const {
  if (!VornSearchControl::Save(worker) || !worker.PutNum("List Type", m_listType) ||
      !worker.PutBoolean("Use Display List", m_useDisplay) || !worker.PutStringArray("Search List", m_search))
    return 0;
  return !m_useDisplay || worker.PutStringArray("Display List", m_display) ? 1 : 0;
}

int VornSearchList::CreateWnd(WindowHost*, int live) {
  DestroyWnd();
  m_live = live;
  return 0;  // a list lives in the form set only
}

// ---- Previous searches ---------------------------------------------------------------

std::unique_ptr<VornSearchControl> CVornSearchPrevSrch::Clone() const {
  return std::make_unique<CVornSearchPrevSrch>(*this);
}

int CVornSearchPrevSrch::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  return worker.GetBoolean("Transparent", m_transparent) ? 1 : 0;
}

int CVornSearchPrevSrch::Save(INIWorker& worker) const {
  return VornSearchControl::Save(worker) && worker.PutBoolean("Transparent", m_transparent) ? 1 : 0;
}

int CVornSearchPrevSrch::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (!live) {
    MakeDesignFrame(kSunkenFrame, 1).SetTransparent(m_transparent);
    m_text = "Prev searches";
    if (m_parent != nullptr) m_parent->SetHasPreviousSearches(1);
    return 1;
  }
  VornFileSFM* formSet = GetFormSet();
  CVornFileCFG* project = formSet != nullptr ? formSet->PeekProject() : nullptr;
  WindowSpec spec;
  spec.kind = WindowKind::kListBox;
  spec.rect = GetRect();
  spec.visible = m_visible;
  spec.enabled = m_enabled;
  spec.childId = kListChildId;
  spec.rightToLeft = project != nullptr && project->IsResultViewRTL() ? 1 : 0;
  spec.items = {"<Add previous search>"};
  AttachWindow(host, spec);
  return m_window ? 1 : 0;
}

std::unique_ptr<VornProperty> CVornSearchPrevSrch::GetProperty(int number) {
  if (number == kPropTransparent)
    return std::make_unique<VornProperty>("Transparent", m_transparent, number, kGroupLook, 0);
  return VornSearchControl::GetProperty(number);
}

std::unique_ptr<VornProperty> CVornSearchPrevSrch::FindProperty(const std::string& name) {
  if (name == "Transparent") return GetProperty(kPropTransparent);
  std::unique_ptr<VornProperty> property = VornSearchControl::FindProperty(name);
  if (property && InRange(*property, kPropText, kPropField)) return nullptr;
  return property;
}

void CVornSearchPrevSrch::FillProperties(VornPropertyArray& properties) {
  VornSearchControl::FillProperties(properties);
  properties.Add(GetProperty(kPropTransparent));
  RemoveAll(properties, {kPropHAlign, kPropVAlign, kPropText, kPropField, kPropDictField});
}

int CVornSearchPrevSrch::SetProperty(const VornProperty& property) {
  if (property.GetNumber() == kPropTransparent) {
    m_transparent = property.GetIntValue() ? 1 : 0;
    if (!m_live && m_frame) m_frame->SetTransparent(m_transparent);
    return 1;
  }
  return VornSearchControl::SetProperty(property);
}

}  // namespace calvora
