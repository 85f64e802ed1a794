#include "sfm/search_screen.h"

#include <algorithm>
#include <cstdio>

#include "sfm/focus_order.h"
#include "sfm/form_set.h"
#include "sfm/search_buttons.h"
#include "sfm/search_controls.h"
#include "support/project/ini_worker.h"
#include "support/project/look_file.h"
#include "support/project/project_cfg.h"
#include "support/project/properties.h"

namespace calvora {

namespace {

constexpr int kMaxScreenExtent = 4096;

std::string ChildSection(const std::string& section, int j) {
  char text[32];
  std::snprintf(text, sizeof text, " Control %d", j);
  return section + text;
}

}  // namespace

VornSearchScreen* ScreenOf(const VornSearchControl* control) {
  if (control == nullptr) return nullptr;
  if (auto* screen = dynamic_cast<VornSearchScreen*>(const_cast<VornSearchControl*>(control))) return screen;
  return control->GetParent();
}

VornSearchScreen::VornSearchScreen() { m_bound = 1; }

VornSearchScreen::VornSearchScreen(VornFileSFM* formSet, const std::string& id, int width, int height,
                                   uint32_t background, const std::string& webFont, const std::string& font,
                                   int fontSize, const std::string& text, const std::string& backgroundPicture)
    : VornSearchControl(ControlParams{id, 0, 0, width, height, 0, background, webFont, font, fontSize, text,
                                          kAlignLeft, kAlignTop, 0},
                        1),
      m_formSet(formSet) {
  SetBackgroundPicture(backgroundPicture);
}

VornSearchScreen::VornSearchScreen(const VornSearchScreen& other)
    : VornSearchControl(other),
      m_backgroundPicture(other.m_backgroundPicture),
      m_cssFile(other.m_cssFile),
      m_overrideWebTheme(other.m_overrideWebTheme) {
  for (const auto& child : other.m_children) {
    std::unique_ptr<VornSearchControl> copy = child->Clone();
    copy->SetParent(this);
    m_children.push_back(std::move(copy));
  }
}

VornSearchScreen::~VornSearchScreen() = default;

std::unique_ptr<VornSearchControl> VornSearchScreen::Clone() const {
  return std::make_unique<VornSearchScreen>(*this);
}

bool VornSearchScreen::IsRightToLeft() const {
  if (m_direction == 1) return true;
  if (m_direction == 0) return false;
  CVornFileCFG* project = m_formSet != nullptr ? m_formSet->PeekProject() : nullptr;
  return project != nullptr && project->IsResultViewRTL() != 0;
}

// ---- Save and load -------------------------------------------------------------

int VornSearchScreen::Save(INIWorker& worker, const std::string& section) const {
  worker.SetSection(section);
  if (!VornSearchControl::Save(worker) || !worker.PutString("Background Picture", m_backgroundPicture) ||
      !worker.PutBoolean("Override WebTheme", m_overrideWebTheme) || !worker.PutString("CSS File", m_cssFile) ||
      !worker.PutNum("Controls Number", GetControlCount()))
    return 0;
  for (int j = 0; j < GetControlCount(); ++j) {
    worker.SetSection(ChildSection(section, j));
    if (!m_children[static_cast<size_t>(j)]->Save(worker)) return 0;
  }
  return 1;
}

int VornSearchScreen::Load(INIWorker& worker, const std::string& section) {
  std::vector<std::unique_ptr<VornSearchControl>> former = std::move(m_children);
  m_children.clear();
  const std::string formerPicture = m_backgroundPicture;
  worker.SetThrowException(0);
  const auto fail = [&] {
    m_children = std::move(former);
    m_backgroundPicture = formerPicture;
    return 0;
  };
  worker.SetSection(section);
  if (!VornSearchControl::Load(worker)) return fail();
  worker.GetString("Background Picture", m_backgroundPicture);
  worker.GetStringWithDefault("CSS File", m_cssFile, "Default");
  int flag = 0;
  worker.GetBoolean("Override WebTheme", flag, 0);
  m_overrideWebTheme = flag;
  int count = 0;
  worker.GetNum("Controls Number", count, 0);
  if (count > kMaxScreenControls) return fail();
  for (int j = 0; j < count; ++j) {
    worker.SetSection(ChildSection(section, j));
    std::unique_ptr<VornSearchControl> child = CreateSearchControl(worker);
    if (!child) return fail();
    child->SetParent(this);
    m_children.push_back(std::move(child));
  }
  m_selected = nullptr;
  return 1;
}

// ---- Children ------------------------------------------------------------------

void VornSearchScreen::InsertControl(std::unique_ptr<VornSearchControl> control, int position) {
  if (!control) return;
  VornSearchControl* added = control.get();
  added->SetParent(this);
  if (position < 0 || position >= GetControlCount()) {
    m_children.push_back(std::move(control));
  } else {
    m_children.insert(m_children.begin() + position, std::move(control));
  }
  if (m_host != nullptr) {
    added->CreateWnd(m_host, m_live);
    if (!m_live) InvalidateControl(added);
  }
}

std::unique_ptr<VornSearchControl> VornSearchScreen::ReplaceControl(std::unique_ptr<VornSearchControl> control,
                                                                      int index) {
  if (index < 0 || index >= GetControlCount() || !control) return nullptr;
  std::unique_ptr<VornSearchControl> old = std::move(m_children[static_cast<size_t>(index)]);
  control->SetParent(this);
  VornSearchControl* added = control.get();
  m_children[static_cast<size_t>(index)] = std::move(control);
  if (m_host != nullptr) {
    old->DestroyWnd();
    added->CreateWnd(m_host, m_live);
  }
  if (m_selected == old.get()) m_selected = added;
  return old;
}

VornSearchControl* VornSearchScreen::GetControl(int index) const {
  return index >= 0 && index < GetControlCount() ? m_children[static_cast<size_t>(index)].get() : nullptr;
}

VornSearchControl* VornSearchScreen::FindControl(const std::string& name) const {
  return GetControl(FindControlIndex(name));
}

int VornSearchScreen::FindControlIndex(const std::string& name) const {
  for (int i = 0; i < GetControlCount(); ++i) {
    if (m_children[static_cast<size_t>(i)]->GetID() == name) return i;
  }
  return -1;
}

int VornSearchScreen::IndexOfControl(const VornSearchControl* control) const {
  for (int i = 0; i < GetControlCount(); ++i) {
    if (m_children[static_cast<size_t>(i)].get() == control) return i;
  }
  return -1;
}

// ---- Page look -------------------------------------------------------------------

std::string VornSearchScreen::GetBackgroundPicturePath() const {
  CVornFileLCL* look = m_formSet != nullptr ? m_formSet->GetLookFile() : nullptr;
  if (m_backgroundPicture.empty() || look == nullptr) return m_backgroundPicture;
  return look->MakeAbsolutePath(m_backgroundPicture);
}

void VornSearchScreen::SetBackgroundPicture(const std::string& path) {
  CVornFileLCL* look = m_formSet != nullptr ? m_formSet->GetLookFile() : nullptr;
  m_backgroundPicture = path.empty() || look == nullptr ? path : look->MakeRelativePath(path);
}

// ---- Designer ----------------------------------------------------------------------

int VornSearchScreen::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (live) {
    m_host = host;
  } else {
    m_host = host;
    MakeDesignFrame(kFrameOutline, 0);
  }
  for (auto& child : m_children) child->CreateWnd(host, live);
  return 1;
}

void VornSearchScreen::DestroyWnd() {
  for (auto& child : m_children) child->DestroyWnd();
  m_frame.reset();
  m_host = nullptr;
}

void VornSearchScreen::OnMoved(const Rect&) {
  if (m_live) return;
  m_selected = nullptr;
  Redraw();
}

void VornSearchScreen::Draw(Painter& painter) {
  if (m_live) return;
  const Rect rect = GetRect().Offset(kDesignOffset, kDesignOffset);
  if (m_frame && painter.Meets(rect)) painter.PaintFrame(*m_frame, rect);
  for (auto& child : m_children) child->Draw(painter);
}

void VornSearchScreen::SelectControl(VornSearchControl* control) {
  if (m_selected != nullptr) InvalidateControl(m_selected);
  m_selected = control;
  if (control != nullptr) InvalidateControl(control);
}

void VornSearchScreen::OnControlMoved(VornSearchControl* control, const Rect& oldRect) {
  m_selected = control;
  InvalidateArea(oldRect.Union(control->GetRect()));
}

void VornSearchScreen::Redraw() { InvalidateArea(GetRect()); }

void VornSearchScreen::InvalidateArea(const Rect& rect) {
  if (m_host == nullptr || m_live) return;
  Rect shifted = rect.Offset(kDesignOffset, kDesignOffset);
  shifted.right += 1;
  shifted.bottom += 1;
  m_host->Invalidate(shifted);
}

void VornSearchScreen::InvalidateControl(VornSearchControl* control) {
  if (control != nullptr) InvalidateArea(control->GetRect());
}

void VornSearchScreen::SetDefaultButton(VornSearchButton* button) {
  if (button != nullptr) InvalidateControl(button);
  for (auto& child : m_children) {
    auto* other = dynamic_cast<VornSearchButton*>(child.get());
    if (other == nullptr || other == button || !other->IsDefault()) continue;
    other->SetDefault(0);
    InvalidateControl(other);
  }
}

void VornSearchScreen::PressDefaultButton() {
  if (!m_live) return;
  for (auto& child : m_children) {
    auto* button = dynamic_cast<VornSearchButton*>(child.get());
    if (button != nullptr && button->IsDefault()) {
      button->OnPress();
      return;
    }
  }
}

void VornSearchScreen::MoveFocus(int step) {
  if (!m_live || m_children.empty() || (step != 1 && step != -1)) return;
  int start = -2;
  if (m_host != nullptr && m_host->HasFocus()) start = -1;
  for (int i = 0; i < GetControlCount() && start == -2; ++i) {
    ControlWindow* window = m_children[static_cast<size_t>(i)]->GetWindow();
    if (window != nullptr && window->HasFocus()) start = i;
  }
  if (start == -2) return;
  const auto* startRadio = start >= 0 ? dynamic_cast<VornSearchRadioButton*>(GetControl(start)) : nullptr;
  const int next = NextFocusStop(GetControlCount(), start, step, [&](int i) {
    VornSearchControl* child = GetControl(i);
    ControlWindow* window = child->GetWindow();
    if (window == nullptr || !window->IsVisible() || !window->IsEnabled()) return false;
    if (dynamic_cast<VornSearchLabel*>(child) != nullptr) return false;
    const auto* radio = dynamic_cast<VornSearchRadioButton*>(child);
    return startRadio == nullptr || radio == nullptr || radio->GetGroup() != startRadio->GetGroup();
  });
  if (next >= 0) GetControl(next)->GetWindow()->Focus();
}

int VornSearchScreen::Show() {
  if (m_live && m_host != nullptr) {
    m_host->BringToFront();
    return 1;
  }
  return m_formSet != nullptr ? m_formSet->OnScreenChange(this, 0) : 0;
}

int VornSearchScreen::Close() {
  if (!m_live || m_host == nullptr) return 0;
  m_host->CloseFrame();
  m_host = nullptr;
  return 1;
}

// ---- Properties --------------------------------------------------------------------

std::unique_ptr<VornProperty> VornSearchScreen::GetProperty(int number) {
  using P = VornProperty;
  switch (number) {
    case kPropWidth:
    case kPropHeight: {
      // A screen is bounded by the desktop's work area; the library knows
      // no display, so a fixed bound stands for it.
      auto property = VornSearchControl::GetProperty(number);
      property->SetMaxValue(kMaxScreenExtent);
      return property;
    }
    case kPropBackgroundPicture:
      return std::make_unique<P>("Background Picture", GetBackgroundPicturePath(), kPictureFilter, 0, number,
                                 kGroupLook, 0);
    case kPropOverrideWebTheme:
      return std::make_unique<P>("Override WebTheme", m_overrideWebTheme, number, kGroupLook, 0);
    case kPropCSSFile:
      return std::make_unique<P>("CSS File", m_cssFile, "CSS File (*.css)|*.css|All Files (*.*)|*.*||", 0, number,
                                 kGroupLook, 0);
    default:
      return VornSearchControl::GetProperty(number);
  }
}

std::unique_ptr<VornProperty> VornSearchScreen::FindProperty(const std::string& name) {
  if (name == "Background Picture") return GetProperty(kPropBackgroundPicture);
  if (name == "Override WebTheme") return GetProperty(kPropOverrideWebTheme);
  if (name == "CSS File") return GetProperty(kPropCSSFile);
  std::unique_ptr<VornProperty> property = VornSearchControl::FindProperty(name);
  if (property) {
    switch (property->GetNumber()) {
      case kPropLeft:
      case kPropTop:
      case kPropEnabled:
      case kPropForeground:
      case kPropHAlign:
      case kPropVAlign:
      case kPropField:
        return nullptr;
      default:
        break;
    }
  }
  return property;
}

void VornSearchScreen::FillProperties(VornPropertyArray& properties) {
  VornSearchControl::FillProperties(properties);
  properties.Add(GetProperty(kPropBackgroundPicture));
  properties.Add(GetProperty(kPropOverrideWebTheme));
  properties.Add(GetProperty(m_overrideWebTheme ? kPropWebFont : kPropCSSFile));
  for (int number : {kPropForeground, kPropHAlign, kPropVAlign, kPropEnabled, kPropLeft, kPropTop, kPropField,
                     kPropDictField}) {
    properties.Remove(static_cast<uint32_t>(number));
  }
}

int VornSearchScreen::SetProperty(const VornProperty& property) {
  const int number = static_cast<int>(property.GetNumber());
  switch (number) {
    case kPropID:
    case kPropBackground: {
      const int done = VornSearchControl::SetProperty(property);
      Redraw();
      return done;
    }
    case kPropWidth:
    case kPropHeight:
      Redraw();
      (number == kPropWidth ? m_width : m_height) = property.GetNumValue();
      Redraw();
      return 1;
    case kPropText: {
      const int done = VornSearchControl::SetProperty(property);
      if (m_live && m_host != nullptr) m_host->SetTitle(m_text);
      return done;
    }
    case kPropBackgroundPicture:
      SetBackgroundPicture(PropertyText(property));
      if (m_frame) m_frame->SetDrawPicture(GetBackgroundPicturePath());
      Redraw();
      return 1;
    case kPropOverrideWebTheme:
      m_overrideWebTheme = property.GetIntValue() ? 1 : 0;
      Redraw();
      return 2;  // the property list must be rebuilt (WebFont or CSS File)
    case kPropCSSFile:
      m_cssFile = PropertyText(property);
      return 1;
    default:
      return VornSearchControl::SetProperty(property);
  }
}

}  // namespace calvora
