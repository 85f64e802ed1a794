/*
 * Keeps a search screen as a control that owns an ordered list of child controls, and carries it
 * between INI sections, the designer and a live window. Load and Save walk the screen's section
 * and then one numbered section per child, so the order of the list is also the stored order.
 * CreateWnd attaches a host and sets the live flag, which splits the rest: painting and
 * invalidating work in design mode, while focus moves, the default button and Close need a live
 * screen. Changes in design mode end in InvalidateArea, which shifts screen coordinates to the
 * designer's surface. The property table at the end routes edits through setters that also repaint
 * or retitle the screen.
 */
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

namespace vorn::calvora {

namespace {

using namespace table_names;

constexpr int kMaxScreenExtent = 4096;

// Save and Load both build a child's section name here, so the two must stay in step: section
// "Main" with j = 2 gives "Main Control 2".
std::string ChildSection(const std::string& section, int j) {
  char text[32];
  std::snprintf(text, sizeof text, " Control %d", j);
  return section + text;
}

}  // namespace

// A screen is itself a control, so one passed in answers itself instead of its parent. Other
// controls answer their parent, and null stays null.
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
  // Runs in the body because it needs m_formSet already set: the look file reached through it
  // turns the path into a relative one.
  SetBackgroundPicture(backgroundPicture);
}

// Deep copy: each child is cloned and its parent pointer is turned to the new screen, since a
// clone must not point back at the source. The form set is not taken over from the source.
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

// A direction of 1 or 0 decides by itself. Other values defer to the project's setting, and
// without a form set or project the answer is left to right.
bool VornSearchScreen::IsRightToLeft() const {
  if (m_direction == 1) return true;
  if (m_direction == 0) return false;
  CVornFileCFG* project = m_formSet != nullptr ? m_formSet->PeekProject() : nullptr;
  return project != nullptr && project->IsResultViewRTL() != 0;
}

// ---- Save and load -------------------------------------------------------------

int VornSearchScreen::Save(INIWorker& worker, const std::string& section) const {
  // The section has to be selected before the base class writes, because the base Save gets only
  // the worker and no section name. The loop below reselects it for each child in the same way.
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
  // The former children stay alive here until the end of the function, so the fail lambda can put
  // the same objects back. On success they are destroyed on return.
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
  m_loadError.clear();
  if (!VornSearchControl::Load(worker)) {
    m_loadError = "the screen [" + section + "]: " + LoadProblem(worker);
    return fail();
  }
  worker.GetString("Background Picture", m_backgroundPicture);
  worker.GetStringWithDefault("CSS File", m_cssFile, "Default");
  int flag = 0;
  worker.GetBoolean("Override WebTheme", flag, 0);
  m_overrideWebTheme = flag;
  int count = 0;
  worker.GetNum("Controls Number", count, 0);
  // Checked before the first child is created, so a bad count costs no partial work. Zero is valid
  // and gives an empty screen.
  if (count < 0 || count > kMaxScreenControls) {
    m_loadError = "the screen [" + section + "] says it holds " + std::to_string(count) +
                  " controls; a screen holds 0 to " + std::to_string(kMaxScreenControls);
    return fail();
  }
  // Children are read from consecutive sections starting at 0, and one that cannot be created
  // fails the whole load. SetSection moves the worker off the screen's own section, so the
  // screen's keys must be read before this loop.
  for (int j = 0; j < count; ++j) {
    const std::string childSection = ChildSection(section, j);
    worker.SetSection(childSection);
    std::string why;
    std::unique_ptr<VornSearchControl> child = CreateSearchControl(worker, &why);
    if (!child) {
      // The ID makes the message easier to place: with ID "Go" it begins: the control "Go" [Main
      // Control 2]. Without an ID the quoted part drops out and the section alone identifies the
      // control.
      std::string id;
      worker.GetString("ID", id);
      m_loadError = "the control " + (id.empty() ? std::string() : "\"" + id + "\" ") + "[" + childSection + "]: " + why;
      return fail();
    }
    child->SetParent(this);
    m_children.push_back(std::move(child));
  }
  // The selection may point at one of the former children, which are about to be destroyed. The
  // failure path needs no such reset, since it restores those same objects.
  m_selected = nullptr;
  return 1;
}

// ---- Children ------------------------------------------------------------------

void VornSearchScreen::InsertControl(std::unique_ptr<VornSearchControl> control, int position) {
  if (!control) return;
  // The raw pointer is taken now because ownership moves into the list below, leaving the
  // parameter empty.
  VornSearchControl* added = control.get();
  added->SetParent(this);
  // A position outside the list appends. With three children, 1 inserts before the second, while
  // -1 and 3 both add at the end.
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
  // A null result means nothing was replaced; a control passed with a bad index is then destroyed
  // along with the parameter. Otherwise the caller receives ownership of the old control.
  if (index < 0 || index >= GetControlCount() || !control) return nullptr;
  std::unique_ptr<VornSearchControl> old = std::move(m_children[static_cast<size_t>(index)]);
  control->SetParent(this);
  VornSearchControl* added = control.get();
  m_children[static_cast<size_t>(index)] = std::move(control);
  if (m_host != nullptr) {
    old->DestroyWnd();
    added->CreateWnd(m_host, m_live);
  }
  // Keeps the selection on the same slot, so that m_selected does not go on pointing at a control
  // the screen no longer owns.
  if (m_selected == old.get()) m_selected = added;
  return old;
}

VornSearchControl* VornSearchScreen::GetControl(int index) const {
  // Answers null for an index out of range, which FindControl relies on when the search yields -1.
  return index >= 0 && index < GetControlCount() ? m_children[static_cast<size_t>(index)].get() : nullptr;
}

VornSearchControl* VornSearchScreen::FindControl(const std::string& name) const {
  return GetControl(FindControlIndex(name));
}

// The comparison is exact, and if two children share an ID the first in list order wins.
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
  // Undoes what SetBackgroundPicture does on storing. An empty picture, or a screen with no look
  // file to resolve against, returns the stored text unchanged.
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
  // Drops the windows and frame of an earlier call first, so the screen can be switched between
  // design and live mode by calling this again. It must come before m_host is set, as DestroyWnd
  // clears it.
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
  // In design mode the frame is painted first and the children over it in list order, so a later
  // child covers an earlier one. The offset matches the one InvalidateArea applies.
  if (m_live) return;
  const Rect rect = GetRect().Offset(kDesignOffset, kDesignOffset);
  if (m_frame && painter.Meets(rect)) painter.PaintFrame(*m_frame, rect);
  for (auto& child : m_children) child->Draw(painter);
}

void VornSearchScreen::SelectControl(VornSearchControl* control) {
  // Both the control losing the selection and the one gaining it are invalidated, so the old
  // marking is repainted too. Null just clears the selection.
  if (m_selected != nullptr) InvalidateControl(m_selected);
  m_selected = control;
  if (control != nullptr) InvalidateControl(control);
}

void VornSearchScreen::OnControlMoved(VornSearchControl* control, const Rect& oldRect) {
  m_selected = control;
  // The union covers the place the control left and the one it took; a move from 10..50 to 30..70
  // repaints 10..70. The control must not be null.
  InvalidateArea(oldRect.Union(control->GetRect()));
}

void VornSearchScreen::Redraw() { InvalidateArea(GetRect()); }

void VornSearchScreen::InvalidateArea(const Rect& rect) {
  // Without a host there is nothing to repaint, so callers need not check for one. The area
  // reaches one unit past the right and bottom edges: a right edge of 110 becomes 111 plus
  // kDesignOffset.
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
  // Keeps at most one default button by clearing the flag on the others. The flag of the given
  // button is not set here, and passing null clears the default from all buttons.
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
      // Leaves at once, so a single button is pressed and the child list is not touched again
      // after OnPress has run.
      return;
    }
  }
}

void VornSearchScreen::MoveFocus(int step) {
  if (!m_live || m_children.empty() || (step != 1 && step != -1)) return;
  // -2 means the focus is nowhere on this screen and nothing moves, -1 means the host itself has
  // it, and 0 or more is the index of the focused child.
  int start = -2;
  if (m_host != nullptr && m_host->HasFocus()) start = -1;
  for (int i = 0; i < GetControlCount() && start == -2; ++i) {
    ControlWindow* window = m_children[static_cast<size_t>(i)]->GetWindow();
    if (window != nullptr && window->HasFocus()) start = i;
  }
  if (start == -2) return;
  const auto* startRadio = start >= 0 ? dynamic_cast<VornSearchRadioButton*>(GetControl(start)) : nullptr;
  // The callback tells which children may take the focus. From a radio button, its whole group is
  // refused, so one step leaves the group: with an edit, two radio buttons of group 1 and a
  // button, starting at index 1, index 2 is refused and 3 accepted.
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
  // A live screen with a window is just raised; otherwise the form set is asked to change to this
  // screen, and without a form set the result is 0.
  if (m_live && m_host != nullptr) {
    m_host->BringToFront();
    return 1;
  }
  return m_formSet != nullptr ? m_formSet->OnScreenChange(this, 0) : 0;
}

int VornSearchScreen::Close() {
  if (!m_live || m_host == nullptr) return 0;
  m_host->CloseFrame();
  // Forgetting the host makes a second Close answer 0 and sends a later Show through the form set.
  m_host = nullptr;
  return 1;
}

// ---- Properties --------------------------------------------------------------------

const PropertyTable& VornSearchScreen::Properties() {
  // Width and Height end at the desktop's work area; the library knows no
  // display, so a fixed bound stands for it.
  static const PropertyTable table(
      &CommonProperties(),
      {CommonProperties().Find(kPropID)->WithSetter(SetCommonAndRedraw),
       CommonProperties().Find(kPropBackground)->WithSetter(SetCommonAndRedraw),
       {.number = kPropWidth, .name = "Width", .kind = K::kNumber, .group = kGroupLook, .min = 10,
        .max = kMaxScreenExtent,
        .get = [](const C& c) { return NumberValue(c.GetWidth()); },
        .set = [](C& c, const P& p) { return As<VornSearchScreen>(c).Resize(p); }},
       {.number = kPropHeight, .name = "Height", .kind = K::kNumber, .group = kGroupLook, .min = 10,
        .max = kMaxScreenExtent,
        .get = [](const C& c) { return NumberValue(c.GetRawHeight()); },
        .set = [](C& c, const P& p) { return As<VornSearchScreen>(c).Resize(p); }},
       CommonProperties().Find(kPropText)->WithSetter([](C& c, const P& p) {
         auto& screen = As<VornSearchScreen>(c);
         const int done = SetCommonProperty(screen, p);
         // The title is taken from m_text, so it must follow the common setter that stores the new
         // text.
         if (screen.m_live && screen.m_host != nullptr) screen.m_host->SetTitle(screen.m_text);
         return done;
       }),
       CommonProperties().Find(kPropWebFont)->ShownWhen(
           [](const C& c) { return As<VornSearchScreen>(c).m_overrideWebTheme != 0; }),
       {.number = kPropBackgroundPicture, .name = "Background Picture", .kind = K::kFile, .group = kGroupLook,
        .filter = kPictureFilter,
        .get = [](const C& c) { return TextValue(As<VornSearchScreen>(c).GetBackgroundPicturePath()); },
        .set = [](C& c, const P& p) {
          auto& screen = As<VornSearchScreen>(c);
          screen.SetBackgroundPicture(PropertyText(p));
          // The frame exists in design mode. It gets the resolved path, because the stored one may
          // have just been made relative.
          if (screen.m_frame) screen.m_frame->SetDrawPicture(screen.GetBackgroundPicturePath());
          screen.Redraw();
          return 1;
        }},
       // Answers 2: the sheet shows WebFont or CSS File by this flag.
       {.number = kPropOverrideWebTheme, .name = "Override WebTheme", .kind = K::kYesNo, .group = kGroupLook,
        .get = [](const C& c) { return NumberValue(As<VornSearchScreen>(c).m_overrideWebTheme); },
        .set = [](C& c, const P& p) {
          auto& screen = As<VornSearchScreen>(c);
          screen.m_overrideWebTheme = p.GetIntValue() ? 1 : 0;
          screen.Redraw();
          return 2;
        }},
       {.number = kPropCSSFile, .name = "CSS File", .kind = K::kFile, .group = kGroupLook,
        .filter = "CSS File (*.css)|*.css|All Files (*.*)|*.*||",
        .get = [](const C& c) { return TextValue(As<VornSearchScreen>(c).m_cssFile); },
        .set = [](C& c, const P& p) { As<VornSearchScreen>(c).m_cssFile = PropertyText(p); return 1; },
        .onSheet = [](const C& c) { return As<VornSearchScreen>(c).m_overrideWebTheme == 0; }}},
      {kPropForeground, kPropHAlign, kPropVAlign, kPropEnabled, kPropLeft, kPropTop, kPropField, kPropDictField},
      {kPropLeft, kPropTop, kPropEnabled, kPropForeground, kPropHAlign, kPropVAlign, kPropField});
  // The table is built on the first call and shared by all screens, so its getters and setters
  // reach their screen through the argument and capture nothing.
  return table;
}

// Wraps the common setter for properties that change the look of the whole screen. The control
// must be a VornSearchScreen, and the setter's own result is passed on.
int VornSearchScreen::SetCommonAndRedraw(VornSearchControl& control, const VornProperty& property) {
  const int done = SetCommonProperty(control, property);
  As<VornSearchScreen>(control).Redraw();
  return done;
}

int VornSearchScreen::Resize(const VornProperty& property) {
  // Redraw uses the current size, so it is needed on both sides of the change: shrinking from 800
  // to 600 must repaint the old 800, and growing must repaint the new area. One method serves both
  // properties, and the property number picks the field.
  Redraw();
  (property.GetNumber() == kPropWidth ? m_width : m_height) = property.GetNumValue();
  Redraw();
  return 1;
}

}  // namespace vorn::calvora
