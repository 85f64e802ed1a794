/*
 * Implements a push button that carries a web action and a Press script, and a picture button
 * built on top of it. Load and Save move the fields between ini keys and members. CreateWnd then
 * builds either a design frame or a live window, and m_live tells later setters which of the two
 * to refresh. A press goes through OnPress, which runs the script and shows at most one message.
 * The property tables reach the same members by number or name, mostly through the same setters.
 * Picture paths are converted on the way in and again on the way out.
 */
#include "sfm/search_buttons.h"

#include "sfm/form_set.h"
#include "sfm/search_screen.h"
#include "sfm/user_prompts.h"
#include "support/project/ini_worker.h"
#include "support/project/look_file.h"
#include "support/project/properties.h"

namespace vorn::calvora {

namespace {

using namespace table_names;

// The position is the picture index, 0 to 4, and the text serves both as ini key and as property
// name. Reordering the list would attach saved pictures to the wrong state.
const char* const kPictureKeys[] = {"Normal Picture", "Pressed Picture", "Focused Picture", "Disabled Picture",
                                    "FlyBy Picture"};

// Design frames of buttons: outline, raised edge and inner line for the
// default button; the edge and inner line alone for the others.
constexpr int kDefaultButtonFrame = kFrameOutline | kFrameEdge | kFrameRaised | kFrameInner;
constexpr int kButtonFrame = kFrameEdge | kFrameRaised | kFrameInner;

constexpr int kButtonChildId = 890;
constexpr int kBitmapButtonChildId = 894;

}  // namespace

// An empty path stays empty, so "no picture" is not turned into a path to the look file's folder.
std::string StorePicturePath(const VornSearchControl& control, const std::string& path) {
  VornFileSFM* formSet = control.GetFormSet();
  CVornFileLCL* look = formSet != nullptr ? formSet->GetLookFile() : nullptr;
  return path.empty() || look == nullptr ? path : look->MakeRelativePath(path);
}

// The stored text is resolved at each call, so it follows the look file the form set has at that
// moment.
std::string AbsolutePicturePath(const VornSearchControl& control, const std::string& stored) {
  VornFileSFM* formSet = control.GetFormSet();
  CVornFileLCL* look = formSet != nullptr ? formSet->GetLookFile() : nullptr;
  return stored.empty() || look == nullptr ? stored : look->MakeAbsolutePath(stored);
}

// ---- Button ----------------------------------------------------------------------------

VornSearchButton::VornSearchButton() : m_script(this) {}

// The owner is set again after Assign, so the copied script belongs to this button and not to
// whatever owned the one passed in.
VornSearchButton::VornSearchButton(const ControlParams& params, const VornScript* script,
                                   const CWebAction& action, int isDefault)
    : VornSearchControl(params, 0), m_script(this), m_action(action), m_default(isDefault) {
  if (script != nullptr) {
    m_script.Assign(*script);
    m_script.SetOwner(this);
  }
}

// The copied script must be given its new owner, or it could still refer to the other button.
// m_lastPressRan is not taken over: a copy starts at 1, as if no press had failed.
VornSearchButton::VornSearchButton(const VornSearchButton& other)
    : VornSearchControl(other), m_script(other.m_script), m_action(other.m_action), m_default(other.m_default) {
  m_script.SetOwner(this);
}

VornSearchButton::~VornSearchButton() = default;

std::unique_ptr<VornSearchControl> VornSearchButton::Clone() const {
  return std::make_unique<VornSearchButton>(*this);
}

// Only the common part can fail the load; the results of the button's own keys are not tested.
// Param1 of the action comes from "Dict Field Number" and Param2 from "Field number", the same
// pairing that Save writes.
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

// The chain stops at the first write that fails, so later keys are then not written while earlier
// ones already are.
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

// The old window or frame goes first, so this can be called again to switch between design and
// live. Design mode always succeeds; live mode returns 0 when no window could be attached.
int VornSearchButton::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (!live) {
    MakeDesignFrame(m_default ? kDefaultButtonFrame : kButtonFrame, 1);
    return 1;
  }
  WindowParams windowParams = LiveWindowParams(WindowKind::kButton, kButtonChildId, m_text);
  windowParams.defaultPush = m_default;
  AttachWindow(host, windowParams);
  return m_window ? 1 : 0;
}

// Decides after the run which single message to show. A notice left in the form set wins over the
// script's error text, and an empty script on a proximity assistant button produces a notice
// although the run succeeded. Without a form set only the script's error can be shown.
void VornSearchButton::OnPress() {
  // Pressed by another script: the outermost run tells of a failure.
  const bool outermost = !VornScript::IsRunning();
  VornFileSFM* formSet = GetFormSet();
  // Only the outermost press clears the notice. If a nested press did so too, it would wipe out
  // what an earlier statement of the same run had reported.
  if (outermost && formSet != nullptr) formSet->SetNotice({});
  const int ran = m_script.Run();
  // Stored before the early return, so that a script that pressed this button can ask LastPressRan
  // how it went.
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

// Changes this button alone. Telling the screen, so that it knows its default button, is left to
// the property setter. A live button without a window just keeps the flag, which CreateWnd passes
// on later.
void VornSearchButton::SetDefault(int on) {
  m_default = on ? 1 : 0;
  if (m_live) {
    if (m_window) m_window->SetDefaultPush(m_default);
  } else if (m_frame) {
    m_frame->SetStyle(m_default ? kDefaultButtonFrame : kButtonFrame);
  }
}

// The table is built once, on the first call, and shared by all buttons, so its functions get the
// control as an argument and hold no state of their own.
const PropertyTable& VornSearchButton::Properties() {
  static const PropertyTable table(
      &CommonProperties(),
      {CommonProperties().Find(kPropText)->WithSetter([](C& c, const P& p) {
         // The window is given m_text after the common setter has run, so it shows the text as
         // stored and not as passed in.
         auto& button = As<VornSearchButton>(c);
         const int done = SetCommonProperty(button, p);
         if (button.m_window) button.m_window->SetText(button.m_text);
         button.Repaint();
         return done;
       }),
       {.number = kPropAction, .name = "Action", .kind = K::kScript, .group = kGroupIdentity,
        .get = [](const C& c) { return ListValue(As<VornSearchButton>(c).m_script.GetLines()); },
        .set = [](C& c, const P& p) { As<VornSearchButton>(c).m_script.Parse(p.GetValues()); return 1; }},
       {.number = kPropWebAction, .name = "Web Action", .kind = K::kWebAction,
        .get = [](const C& c) {
          PropertyValue value;
          value.action = As<VornSearchButton>(c).m_action;
          return value;
        },
        .set = [](C& c, const P& p) { As<VornSearchButton>(c).m_action = p.GetWebActionValue(); return 1; }},
       {.number = kPropDefaultButton, .name = "Default Button", .kind = K::kYesNo, .group = kGroupLook,
        .get = [](const C& c) { return NumberValue(As<VornSearchButton>(c).m_default); },
        .set = [](C& c, const P& p) {
          // The flag is normalised to 0 or 1 first and then tested. Only switching it on is
          // reported to the screen; switching it off changes just this button.
          auto& button = As<VornSearchButton>(c);
          button.SetDefault(p.GetIntValue());
          if (button.m_default && button.m_parent != nullptr) button.m_parent->SetDefaultButton(&button);
          return 1;
        }}},
      {kPropDirection}, {kPropField, kPropDictField});
  return table;
}

// ---- Bitmap button ------------------------------------------------------------------------

std::unique_ptr<VornSearchControl> VornSearchBitmapButton::Clone() const {
  return std::make_unique<VornSearchBitmapButton>(*this);
}

// The button's keys are read first and their failure ends the load. A picture key that yields
// nothing does not, since an empty picture is a valid state.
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

// In design mode the frame shows the normal picture only; the other four matter to the live
// window.
int VornSearchBitmapButton::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (!live) {
    VornDrawRect& frame = MakeDesignFrame(kFramePlain, 0);
    frame.SetDrawStretch(m_stretch);
    if (!m_pictures[0].empty()) frame.SetDrawPicture(GetPicturePath(0));
    return 1;
  }
  AttachWindow(host, LiveWindowParams(WindowKind::kBitmapButton, kBitmapButtonChildId));
  return m_window ? 1 : 0;
}

// With only picture 0 stored, index 2 gives the path of picture 0, while index 5 gives an empty
// text. When picture 0 is empty as well, the result is empty.
std::string VornSearchBitmapButton::GetPicturePath(int index) const {
  if (index < 0 || index >= kPictures) return {};
  const std::string& stored = m_pictures[static_cast<size_t>(index)].empty() ? m_pictures[0]
                                                                                : m_pictures[static_cast<size_t>(index)];
  return AbsolutePicturePath(*this, stored);
}

void VornSearchBitmapButton::SetPicture(int index, const std::string& path) {
  if (index < 0 || index >= kPictures) return;
  m_pictures[static_cast<size_t>(index)] = StorePicturePath(*this, path);
  // Pictures 1 to 4 are stored without touching the frame, which draws picture 0 alone.
  if (index == 0 && !m_live && m_frame) m_frame->SetDrawPicture(GetPicturePath(0));
}

// The index is a template parameter because the row's functions capture nothing; this way each row
// has its index built in. Picture 3, for example, becomes property 25 + 3 = 28.
template <int Index>
PropertyRow VornSearchBitmapButton::PictureRow() {
  return {.number = kPropFirstPicture + Index, .name = kPictureKeys[Index], .kind = K::kFile,
          .group = kGroupLook, .filter = kPictureFilter,
          .get = [](const VornSearchControl& c) {
            const auto& button = As<VornSearchBitmapButton>(c);
            // Reads the stored picture directly, without the fallback of GetPicturePath, so an
            // unset picture shows as empty instead of repeating the normal one.
            return TextValue(AbsolutePicturePath(button, button.m_pictures[Index]));
          },
          .set = [](VornSearchControl& c, const VornProperty& p) {
            auto& button = As<VornSearchBitmapButton>(c);
            button.SetPicture(Index, PropertyText(p));
            // The path must be stored before the window reloads, or the window could pick up the
            // old picture.
            if (button.m_window) button.m_window->ReloadPictures(Index);
            button.Repaint();
            return 1;
          }};
}

const PropertyTable& VornSearchBitmapButton::Properties() {
  static const PropertyTable table(
      &VornSearchButton::Properties(),
      {PictureRow<0>(), PictureRow<1>(), PictureRow<2>(), PictureRow<3>(), PictureRow<4>(),
       {.number = kPropStretch, .name = "Stretch", .kind = K::kYesNo, .group = kGroupLook,
        .get = [](const C& c) { return NumberValue(As<VornSearchBitmapButton>(c).m_stretch); },
        .set = [](C& c, const P& p) {
          auto& button = As<VornSearchBitmapButton>(c);
          button.m_stretch = p.GetIntValue() ? 1 : 0;
          // Stretch concerns no single picture, so -1 is passed where a picture index would stand.
          if (button.m_live && button.m_window) button.m_window->ReloadPictures(-1);
          if (!button.m_live && button.m_frame) button.m_frame->SetDrawStretch(button.m_stretch);
          button.Repaint();
          return 1;
        }}},
      {kPropForeground, kPropBackground, kPropWebFont, kPropFont, kPropText, kPropHAlign, kPropVAlign, kPropWebAction},
      {kPropForeground, kPropBackground, kPropFont, kPropText, kPropHAlign, kPropVAlign, kPropField, kPropDictField});
  return table;
}

}  // namespace vorn::calvora
