#include "sfm/search_buttons.h"

#include "sfm/form_set.h"
#include "sfm/search_screen.h"
#include "sfm/user_prompts.h"
#include "support/project/ini_worker.h"
#include "support/project/look_file.h"
#include "support/project/properties.h"

namespace calvora {

namespace {

const char* const kPictureKeys[] = {"Normal Picture", "Pressed Picture", "Focused Picture", "Disabled Picture",
                                    "FlyBy Picture"};

// Design frames of buttons: outline, raised edge and inner line for the
// default button; the edge and inner line alone for the others.
constexpr int kDefaultButtonFrame = kFrameOutline | kFrameEdge | kFrameRaised | kFrameInner;
constexpr int kButtonFrame = kFrameEdge | kFrameRaised | kFrameInner;

constexpr int kButtonChildId = 890;
constexpr int kBitmapButtonChildId = 894;

}  // namespace

std::string StorePicturePath(const VornSearchControl& control, const std::string& path) {
  VornFileSFM* formSet = control.GetFormSet();
  CVornFileLCL* look = formSet != nullptr ? formSet->GetLookFile() : nullptr;
  return path.empty() || look == nullptr ? path : look->MakeRelativePath(path);
}

std::string AbsolutePicturePath(const VornSearchControl& control, const std::string& stored) {
  VornFileSFM* formSet = control.GetFormSet();
  CVornFileLCL* look = formSet != nullptr ? formSet->GetLookFile() : nullptr;
  return stored.empty() || look == nullptr ? stored : look->MakeAbsolutePath(stored);
}

// ---- Button ----------------------------------------------------------------------------

VornSearchButton::VornSearchButton() : m_script(this) {}

VornSearchButton::VornSearchButton(const ControlParams& params, const VornScript* script,
                                   const CWebAction& action, int isDefault)
    : VornSearchControl(params, 0), m_script(this), m_action(action), m_default(isDefault) {
  if (script != nullptr) {
    m_script.Assign(*script);
    m_script.SetOwner(this);
  }
}

VornSearchButton::VornSearchButton(const VornSearchButton& other)
    : VornSearchControl(other), m_script(other.m_script), m_action(other.m_action), m_default(other.m_default) {
  m_script.SetOwner(this);
}

VornSearchButton::~VornSearchButton() = default;

std::unique_ptr<VornSearchControl> VornSearchButton::Clone() const {
  return std::make_unique<VornSearchButton>(*this);
}

int VornSearchButton::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  m_script.Load(worker, "Press");
  worker.GetBoolean("Default", m_default, 0);
  std::string text;
  worker.GetString("WebAction", text);
  m_action.SetAction(text);
  worker.GetString("URL String", text);
  m_action.SetURL(text);
  int number = -1;
  worker.GetNum("Dict Field Number", number, -1);
  m_action.SetParam1(number);
  worker.GetNum("Field number", number, -1);
  m_action.SetParam2(number);
  worker.GetString("Control string id", text);
  m_action.SetTarget(text);
  return 1;
}

int VornSearchButton::Save(INIWorker& worker) const {
  return VornSearchControl::Save(worker) && m_script.Save(worker, "Press") && worker.PutBoolean("Default", m_default) &&
                 worker.PutString("WebAction", m_action.GetAction()) &&
                 worker.PutString("URL String", m_action.GetURL()) &&
                 worker.PutNum("Dict Field Number", m_action.GetParam1()) &&
                 worker.PutNum("Field number", m_action.GetParam2()) &&
                 worker.PutString("Control string id", m_action.GetTarget())
             ? 1
             : 0;
}

int VornSearchButton::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (!live) {
    MakeDesignFrame(m_default ? kDefaultButtonFrame : kButtonFrame, 1);
    return 1;
  }
  WindowSpec spec;
  spec.kind = WindowKind::kButton;
  spec.caption = m_text;
  spec.rect = GetRect();
  spec.visible = m_visible;
  spec.enabled = m_enabled;
  spec.childId = kButtonChildId;
  spec.defaultPush = m_default;
  AttachWindow(host, spec);
  return m_window ? 1 : 0;
}

void VornSearchButton::OnPress() {
  // Pressed by another script: the outermost run tells of a failure.
  const bool outermost = !VornScript::IsRunning();
  VornFileSFM* formSet = GetFormSet();
  if (outermost && formSet != nullptr) formSet->SetNotice({});
  const int ran = m_script.Run();
  m_lastPressRan = ran;
  if (!outermost) return;
  // What a hook could not do says more than the statement's error code
  // (a dictionary without a server is not "Error while Opening Screen").
  if (formSet != nullptr && formSet->GetNotice().empty() && ran && m_script.GetCount() == 0 &&
      m_action.IsProxAssistantAction())
    formSet->SetNotice(kNoProximityNotice);
  const std::string notice = formSet != nullptr ? formSet->GetNotice() : std::string();
  if (!notice.empty()) {
    GetUserPrompts().ShowMessage(notice, "Search Form Script");
  } else if (!ran) {
    GetUserPrompts().ShowMessage(m_script.GetErrorMessage(), "Search Form Script");
  }
}

void VornSearchButton::SetDefault(int on) {
  m_default = on ? 1 : 0;
  if (m_live) {
    if (m_window) m_window->SetDefaultPush(m_default);
  } else if (m_frame) {
    m_frame->SetStyle(m_default ? kDefaultButtonFrame : kButtonFrame);
  }
}

std::unique_ptr<VornProperty> VornSearchButton::GetProperty(int number) {
  using P = VornProperty;
  switch (number) {
    case kPropAction:
      return std::make_unique<P>("Action", m_script.GetLines(), number, kGroupIdentity, 0, P::PT_SCRIPT);
    case kPropWebAction:
      return std::make_unique<P>("Web Action", m_action, number);
    case kPropDefaultButton:
      return std::make_unique<P>("Default Button", m_default, number, kGroupLook, 0);
    default:
      return VornSearchControl::GetProperty(number);
  }
}

std::unique_ptr<VornProperty> VornSearchButton::FindProperty(const std::string& name) {
  if (name == "Action") return GetProperty(kPropAction);
  if (name == "Web Action") return GetProperty(kPropWebAction);
  if (name == "Default Button") return GetProperty(kPropDefaultButton);
  if (name == "Field" || name == "Dictionary Field") return nullptr;
  return VornSearchControl::FindProperty(name);
}

void VornSearchButton::FillProperties(VornPropertyArray& properties) {
  VornSearchControl::FillProperties(properties);
  for (int number : {kPropAction, kPropWebAction, kPropDefaultButton}) properties.Add(GetProperty(number));
  properties.Remove(kPropDirection);
}

int VornSearchButton::SetProperty(const VornProperty& property) {
  switch (static_cast<int>(property.GetNumber())) {
    case kPropText: {
      const int done = VornSearchControl::SetProperty(property);
      if (m_window) m_window->SetText(m_text);
      Repaint();
      return done;
    }
    case kPropAction:
      m_script.Parse(property.GetValues());
      return 1;
    case kPropWebAction:
      m_action = property.GetWebActionValue();
      return 1;
    case kPropDefaultButton:
      SetDefault(property.GetIntValue());
      if (m_default && m_parent != nullptr) m_parent->SetDefaultButton(this);
      return 1;
    default:
      return VornSearchControl::SetProperty(property);
  }
}

// ---- Bitmap button ------------------------------------------------------------------------

std::unique_ptr<VornSearchControl> VornSearchBitmapButton::Clone() const {
  return std::make_unique<VornSearchBitmapButton>(*this);
}

int VornSearchBitmapButton::Load(INIWorker& worker) {
  if (!VornSearchButton::Load(worker)) return 0;
  for (int i = 0; i < kPictures; ++i) worker.GetString(kPictureKeys[i], m_pictures[static_cast<size_t>(i)]);
  worker.GetBoolean("Stretch", m_stretch, 0);
  return 1;
}

int VornSearchBitmapButton::Save(INIWorker& worker) const {
  if (!VornSearchButton::Save(worker)) return 0;
  for (int i = 0; i < kPictures; ++i) {
    if (!worker.PutString(kPictureKeys[i], m_pictures[static_cast<size_t>(i)])) return 0;
  }
  return worker.PutBoolean("Stretch", m_stretch);
}

int VornSearchBitmapButton::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (!live) {
    VornDrawRect& frame = MakeDesignFrame(kFramePlain, 0);
    frame.SetDrawStretch(m_stretch);
    if (!m_pictures[0].empty()) frame.SetDrawPicture(GetPicturePath(0));
    return 1;
  }
  WindowSpec spec;
  spec.kind = WindowKind::kBitmapButton;
  spec.rect = GetRect();
  spec.visible = m_visible;
  spec.enabled = m_enabled;
  spec.childId = kBitmapButtonChildId;
  AttachWindow(host, spec);
  return m_window ? 1 : 0;
}

std::string VornSearchBitmapButton::GetPicturePath(int index) const {
  if (index < 0 || index >= kPictures) return {};
  const std::string& stored = m_pictures[static_cast<size_t>(index)].empty() ? m_pictures[0]
                                                                                : m_pictures[static_cast<size_t>(index)];
  return AbsolutePicturePath(*this, stored);
}

void VornSearchBitmapButton::SetPicture(int index, const std::string& path) {
  if (index < 0 || index >= kPictures) return;
  m_pictures[static_cast<size_t>(index)] = StorePicturePath(*this, path);
  if (index == 0 && !m_live && m_frame) m_frame->SetDrawPicture(GetPicturePath(0));
}

std::unique_ptr<VornProperty> VornSearchBitmapButton::GetProperty(int number) {
  if (number >= kPropFirstPicture && number < kPropFirstPicture + kPictures) {
    const int index = number - kPropFirstPicture;
    return std::make_unique<VornProperty>(kPictureKeys[index], AbsolutePicturePath(*this, m_pictures[static_cast<size_t>(index)]),
                                          kPictureFilter, 0, number, kGroupLook, 0);
  }
  if (number == kPropStretch) return std::make_unique<VornProperty>("Stretch", m_stretch, number, kGroupLook, 0);
  return VornSearchButton::GetProperty(number);
}

std::unique_ptr<VornProperty> VornSearchBitmapButton::FindProperty(const std::string& name) {
  for (int i = 0; i < kPictures; ++i) {
    if (name == kPictureKeys[i]) return GetProperty(kPropFirstPicture + i);
  }
  if (name == "Stretch") return GetProperty(kPropStretch);
  std::unique_ptr<VornProperty> property = VornSearchButton::FindProperty(name);
  if (property && property->GetNumber() >= kPropForeground && property->GetNumber() <= kPropDictField) return nullptr;
  return property;
}

void VornSearchBitmapButton::FillProperties(VornPropertyArray& properties) {
  VornSearchButton::FillProperties(properties);
  for (int number = kPropFirstPicture; number <= kPropStretch; ++number) properties.Add(GetProperty(number));
  for (int number : std::initializer_list<int>{kPropForeground, kPropBackground, kPropWebFont, kPropFont, kPropText,
                                              kPropHAlign, kPropVAlign, kPropWebAction}) {
    properties.Remove(static_cast<uint32_t>(number));
  }
}

int VornSearchBitmapButton::SetProperty(const VornProperty& property) {
  const int number = static_cast<int>(property.GetNumber());
  if (number >= kPropFirstPicture && number < kPropFirstPicture + kPictures) {
    SetPicture(number - kPropFirstPicture, PropertyText(property));
    if (m_window) m_window->ReloadPictures(number - kPropFirstPicture);
    Repaint();
    return 1;
  }
  if (number == kPropStretch) {
    m_stretch = property.GetIntValue() ? 1 : 0;
    if (m_live && m_window) m_window->ReloadPictures(-1);
    if (!m_live && m_frame) m_frame->SetDrawStretch(m_stretch);
    Repaint();
    return 1;
  }
  return VornSearchButton::SetProperty(property);
}

}  // namespace calvora
