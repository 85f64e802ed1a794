/*
 * Implements the concrete controls of a search screen on top of VornSearchControl. Load and Save
 * run the base part first and then a class's own keys, so a section keeps one fixed key order.
 * CreateWnd tears down the old windows, records the mode in m_live, and then makes a design frame,
 * a live window through the host, or both, as the class needs. The designer reaches fields through
 * static property tables that extend the common table and swap in setters where a change must also
 * reach the frame, window or design text. Radio buttons also run their script lines when checked.
 */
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

namespace vorn::calvora {

namespace {

using namespace table_names;

// Also serves as the help number of a live edit whose Help ID is 0 (GetHelpContext), so a new
// value changes which help such controls ask for.
constexpr int kEditChildId = 897;
// Equal to the edit identifier, so the child identifier alone does not tell an edit from a
// previous-searches list.
constexpr int kListChildId = 897;
// Sunken edge with the inner line: edits, combos and lists in the designer.
constexpr int kSunkenFrame = kFrameEdge | kFrameSunken | kFrameInner;

// A string array that must be present: its count key decides; the items
// read are kept even when one is missing.
bool ReadRequiredArray(INIWorker& worker, const std::string& key, std::vector<std::string>& items) {
  int count = 0;
  // Cleared before the count is tested, so a failed read leaves no items from an earlier load.
  items.clear();
  // For "Search List" the deciding key is "Search List Size". Only its presence matters here: the
  // count is not compared with the number of items read afterwards.
  if (!worker.GetNum(key + " Size", count)) return false;
  worker.GetStringArray(key, items);
  return true;
}

// The child identifier of a radio button: one number per caption, in the
// range the platform uses for registered names, so that buttons of equal
// captions share it.
int RadioChildId(const std::string& caption) {
  uint32_t hash = 2166136261u;
  // 32-bit FNV-1a: unsigned arithmetic wraps as the hash needs, and the cast to unsigned char
  // keeps bytes above 127 from being sign-extended, which would give other numbers on platforms
  // with signed char.
  for (const char c : caption) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // The remainder is 0 to 0x3FFF, so the result lies within 0xC000 to 0xFFFF. An empty caption
  // leaves the hash at 0x811C9DC5, whose remainder 0x1DC5 gives 0xDDC5. Different captions can
  // still meet on one number.
  return 0xC000 + static_cast<int>(hash % 0x4000);
}

}  // namespace

// Strips only the space character at the front: "  ab " becomes "ab ", a leading tab stays, and a
// text of blanks alone becomes empty.
std::string TrimLeadingBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The text an edit shows in the designer. A field known to the form set's field list gives "Search
// " and its name; without a form set, a list or a name, the number goes through the caller's
// format, so field 24 with "Search Field %d" gives "Search Field 24". The format must hold exactly
// one %d and no other conversion, because it goes straight to snprintf.
std::string FieldDesignText(const VornSearchControl& control, const char* unnamedFormat) {
  VornFileSFM* formSet = control.GetFormSet();
  CVornFileINI* fields = formSet != nullptr ? formSet->GetFieldList() : nullptr;
  std::string name;
  if (fields != nullptr && fields->GetFieldName(name, control.GetField())) return "Search " + name;
  // snprintf cuts the result to 63 characters and the closing zero, so a long format is shortened
  // rather than overrunning the buffer.
  char text[64];
  std::snprintf(text, sizeof text, unnamedFormat, control.GetField());
  return text;
}

// ---- Label -------------------------------------------------------------------------------

VornSearchLabel::VornSearchLabel(const ControlParams& params, const std::string& picture, int transparent)
    : VornSearchControl(params, 0), m_picture(picture), m_transparent(transparent) {}

// The base copy takes over no parent, window or design frame, so the clone needs SetParent and
// CreateWnd before it can appear on a screen.
std::unique_ptr<VornSearchControl> VornSearchLabel::Clone() const { return std::make_unique<VornSearchLabel>(*this); }

// m_picture holds the path in its stored form, which is what Save writes. Code that shows the
// picture or hands its path to the designer goes through here instead.
std::string VornSearchLabel::GetPicturePath() const { return AbsolutePicturePath(*this, m_picture); }

// Transparent is the one required key of the label's own; a missing picture or HREF does not fail
// the load. When Transparent fails, the common fields and the picture have already been changed.
int VornSearchLabel::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  worker.GetString("Background Picture", m_picture);
  if (!worker.GetBoolean("Transparent", m_transparent)) return 0;
  worker.GetString("HREF", m_href);
  return 1;
}

int VornSearchLabel::Save(INIWorker& worker) const {
  // The chain stops at the first failed write, so the keys after it are not written.
  return VornSearchControl::Save(worker) && worker.PutString("Background Picture", m_picture) &&
                 worker.PutBoolean("Transparent", m_transparent) && worker.PutString("HREF", m_href)
             ? 1
             : 0;
}

int VornSearchLabel::CreateWnd(WindowHost* host, int live) {
  // Comes before m_live changes, so the teardown still sees the mode in which the old window or
  // frame was made.
  DestroyWnd();
  m_live = live;
  // The frame is made in live mode too, since Draw paints the static window through it. Only a
  // live transparent label loses its outline; in the designer the outline stays, so that the label
  // can be seen.
  VornDrawRect& frame = MakeDesignFrame(live && m_transparent ? 0 : kFrameOutline, 1);
  if (!m_picture.empty()) frame.SetDrawPicture(GetPicturePath());
  frame.SetTransparent(m_transparent);
  if (live) AttachStaticWindow(host);
  // Reports success whatever became of the live window, because the frame was made in either mode.
  return 1;
}

const PropertyTable& VornSearchLabel::Properties() {
  // Built once, on the first call, and shared by every label; the setters therefore hold no state
  // and find their label through the control passed in. Rows taken from the common table with Find
  // are dereferenced at once, so their numbers must exist there.
  static const PropertyTable table(
      &CommonProperties(),
      {CommonProperties().Find(kPropText)->WithSetter(SetCommonAndRepaint),
       {.number = kPropPicture, .name = "Background Picture", .kind = K::kFile, .group = kGroupLook,
        .filter = kPictureFilter,
        .get = [](const C& c) { return TextValue(As<VornSearchLabel>(c).GetPicturePath()); },
        .set = [](C& c, const P& p) {
          auto& label = As<VornSearchLabel>(c);
          // The path is converted to its stored form first and then read back through
          // GetPicturePath, so the frame gets the same path that CreateWnd would give it.
          label.m_picture = StorePicturePath(label, PropertyText(p));
          return label.ShowDesignPicture(label.GetPicturePath()), 1;
        }},
       {.number = kPropTransparent, .name = "Transparent", .kind = K::kYesNo, .group = kGroupLook,
        .get = [](const C& c) { return NumberValue(As<VornSearchLabel>(c).m_transparent); },
        .set = [](C& c, const P& p) {
          auto& label = As<VornSearchLabel>(c);
          label.m_transparent = p.GetIntValue() ? 1 : 0;
          if (label.m_frame) {
            label.m_frame->SetTransparent(label.m_transparent);
            // Must follow the same rule as CreateWnd, or a label would change its outline when its
            // window is next made.
            label.m_frame->SetStyle(label.m_live && label.m_transparent ? 0 : kFrameOutline);
          }
          label.Repaint();
          return 1;
        }},
       {.number = kPropHREF, .name = "HREF", .kind = K::kString, .group = kGroupLook,
        .get = [](const C& c) { return TextValue(As<VornSearchLabel>(c).m_href); },
        .set = [](C& c, const P& p) {
          auto& label = As<VornSearchLabel>(c);
          label.m_href = PropertyText(p);
          label.Repaint();
          return 1;
        }}},
      {kPropEnabled, kPropDirection}, {kPropEnabled, kPropField});
  return table;
}

// ---- Edit --------------------------------------------------------------------------------

VornSearchEdit::VornSearchEdit(const ControlParams& params, int transparent)
    : VornSearchControl(params, 1), m_transparent(transparent) {
  // Overrides the bundle: an edit always starts at the bottom, and centred text, the default of
  // ControlParams, becomes left-aligned. Other horizontal alignments are kept.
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
  // An edit has either a design frame or a live window, unlike a label, which keeps its frame in
  // both modes. Code that touches m_frame or m_window must therefore test it first.
  if (!live) {
    MakeDesignFrame(kSunkenFrame, 1).SetTransparent(m_transparent);
    MakeDesignText("Search Field %d");
    return 1;
  }
  WindowParams windowParams = LiveWindowParams(WindowKind::kEdit, kEditChildId, m_text);
  windowParams.align = m_hAlign;
  windowParams.rightToLeft = WindowRightToLeft() ? 1 : 0;
  AttachWindow(host, windowParams);
  // A text that came with the control counts as entered, so HasInitialText answers 0 from the
  // start; an empty edit keeps the flag as it was.
  if (!m_text.empty()) m_initialText = 0;
  return m_window ? 1 : 0;
}

// Updates m_text only; the live window is not told, so a caller that did not take the text from
// the window must set it there as well. The comparison is made before trimming: with "abc" stored,
// " abc" counts as a change, stores "abc" again, repaints and clears the initial-text flag, while
// "abc" does nothing.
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
  // -1 asks for the control's own choice: the Dictionary Field, or the Field when that is -1 too.
  // With Field 24 and Dictionary Field -1, the word comes from field 24.
  if (field == -1) field = m_dictField != -1 ? m_dictField : m_field;
  VornFileSFM* formSet = GetFormSet();
  std::string word;
  // Without a form set or a word the edit stays untouched and the script gets 0.
  if (formSet == nullptr || !formSet->GetDictionaryWord(field, word)) return 0;
  if (m_window) {
    // With a window, the word replaces just the selection, and the whole text is then read back so
    // that m_text follows the window. Without one, the word replaces the entire text.
    m_window->ReplaceSelection(word);
    SetText(m_window->GetText());
  } else {
    SetText(word);
  }
  return 1;
}

int VornSearchEdit::InsertDictionaryEntry(int, int) { return m_live ? 1 : 0; }

const PropertyTable& VornSearchEdit::Properties() {
  static const PropertyTable table(
      &CommonProperties(),
      {CommonProperties().Find(kPropText)->WithSetter([](C& c, const P& p) {
         auto& edit = As<VornSearchEdit>(c);
         // In the designer the text is stored as typed through the common setter; in live mode it
         // goes through SetText, which trims leading blanks and clears the initial-text flag.
         if (!edit.m_live) return SetCommonProperty(edit, p);
         edit.SetText(PropertyText(p));
         // Passes on m_text rather than the property's text, so the window shows the trimmed form.
         if (edit.m_window) edit.m_window->SetText(edit.m_text);
         return 1;
       }),
       CommonProperties().Find(kPropHAlign)->WithSetter([](C& c, const P& p) {
         const int done = SetCommonProperty(c, p);
         As<VornSearchEdit>(c).MakeDesignText("Search Field %d");
         return done;
       }),
       CommonProperties().Find(kPropField)->WithSetter([](C& c, const P& p) {
         const int done = SetCommonProperty(c, p);
         // Has to follow SetCommonProperty, because the text is built from the field number now
         // stored. Field 24 without a name gives "24 - Search".
         As<VornSearchEdit>(c).MakeDesignText("%d - Search");
         return done;
       }),
       {.number = kPropTransparent, .name = "Transparent", .kind = K::kYesNo, .group = kGroupLook,
        .get = [](const C& c) { return NumberValue(As<VornSearchEdit>(c).m_transparent); },
        .set = [](C& c, const P& p) {
          auto& edit = As<VornSearchEdit>(c);
          edit.m_transparent = p.GetIntValue() ? 1 : 0;
          // A live edit has no design frame, so there the new value is only stored.
          if (!edit.m_live && edit.m_frame) edit.m_frame->SetTransparent(edit.m_transparent);
          return 1;
        }}},
      {kPropVAlign}, {kPropVAlign});
  return table;
}

// ---- Bitmap ------------------------------------------------------------------------------

std::unique_ptr<VornSearchControl> VornSearchBitmap::Clone() const { return std::make_unique<VornSearchBitmap>(*this); }

std::string VornSearchBitmap::GetPicturePath() const { return AbsolutePicturePath(*this, m_picture); }

// The counterpart of GetPicturePath: takes a path as the user gives it and keeps the stored form.
// It does not touch the design frame; the property setter does that separately.
void VornSearchBitmap::SetPicture(const std::string& path) { m_picture = StorePicturePath(*this, path); }

// Only the common keys can fail this load; a bitmap without its own keys still loads, with Stretch
// 0.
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
  // Made in both modes, as for a label, since the live static window is painted through it too.
  // The draw-text flag is 0, so the control's text does not appear over the picture.
  VornDrawRect& frame = MakeDesignFrame(kFramePlain, 0);
  frame.SetDrawStretch(m_stretch);
  if (!m_picture.empty()) frame.SetDrawPicture(GetPicturePath());
  if (live) AttachStaticWindow(host);
  return 1;
}

const PropertyTable& VornSearchBitmap::Properties() {
  // Stretch uses the number kPropTransparent, so code that asks by number must know the class: the
  // same number means Transparent on a label or an edit.
  static const PropertyTable table(
      &CommonProperties(),
      {{.number = kPropPicture, .name = "Picture", .kind = K::kFile, .group = kGroupLook, .filter = kPictureFilter,
        .get = [](const C& c) { return TextValue(As<VornSearchBitmap>(c).GetPicturePath()); },
        .set = [](C& c, const P& p) {
          auto& bitmap = As<VornSearchBitmap>(c);
          bitmap.SetPicture(PropertyText(p));
          return bitmap.ShowDesignPicture(bitmap.GetPicturePath()), 1;
        }},
       {.number = kPropTransparent, .name = "Stretch", .kind = K::kYesNo, .group = kGroupLook,
        .get = [](const C& c) { return NumberValue(As<VornSearchBitmap>(c).m_stretch); },
        .set = [](C& c, const P& p) {
          auto& bitmap = As<VornSearchBitmap>(c);
          bitmap.m_stretch = p.GetIntValue() ? 1 : 0;
          // The frame keeps its own copy of the flag, so it must be updated before the repaint, or
          // the picture would be drawn the old way.
          if (bitmap.m_frame) bitmap.m_frame->SetDrawStretch(bitmap.m_stretch);
          bitmap.Repaint();
          return 1;
        }},
       {.number = kPropHREF, .name = "HREF", .kind = K::kString, .group = kGroupLook,
        .get = [](const C& c) { return TextValue(As<VornSearchBitmap>(c).m_href); },
        .set = [](C& c, const P& p) {
          As<VornSearchBitmap>(c).m_href = PropertyText(p);
          return 1;
        }}},
      {kPropEnabled, kPropForeground, kPropBackground, kPropWebFont, kPropFont, kPropText, kPropHAlign, kPropVAlign,
       kPropDirection},
      {kPropEnabled, kPropForeground, kPropBackground, kPropFont, kPropText, kPropHAlign, kPropVAlign, kPropField,
       kPropDictField, kPropWebFont});
  return table;
}

// ---- Frame -------------------------------------------------------------------------------

std::unique_ptr<VornSearchControl> VornSearchFrame::Clone() const { return std::make_unique<VornSearchFrame>(*this); }

int VornSearchFrame::Load(INIWorker& worker) { return VornSearchControl::Load(worker); }

int VornSearchFrame::Save(INIWorker& worker) const { return VornSearchControl::Save(worker); }

// In the designer nothing is made and the result is 0, which is no failure: Draw paints the frame
// itself there. m_live must be set before that early return, because Draw decides by it.
int VornSearchFrame::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (!live) return 0;
  WindowParams windowParams;
  windowParams.kind = WindowKind::kFrame;
  windowParams.caption = m_text;
  windowParams.rect = GetRect();
  windowParams.visible = m_visible;
  windowParams.childId = kStaticWindowId;
  AttachWindow(host, windowParams);
  return m_window ? 1 : 0;
}

// In live mode the host's window shows the frame, so painting here is for the designer alone.
void VornSearchFrame::Draw(Painter& painter) {
  if (!m_live) PaintOwnFrame(painter, kFrameEdge | kFrameSunken);
}

const PropertyTable& VornSearchFrame::Properties() {
  static const PropertyTable table(
      &CommonProperties(), {CommonProperties().Find(kPropText)->WithSetter(SetCommonAndRepaint)},
      {kPropDirection, kPropHelpID, kPropHAlign, kPropVAlign, kPropForeground, kPropEnabled, kPropBackground});
  return table;
}

// ---- Radio button ------------------------------------------------------------------------

std::unique_ptr<VornSearchControl> VornSearchRadioButton::Clone() const {
  return std::make_unique<VornSearchRadioButton>(*this);
}

int VornSearchRadioButton::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  worker.GetStringArray("Radio button check", m_checkLines);
  worker.GetNum("Group box number", m_group, 0);
  // An out-of-range group becomes 0 instead of failing the load, so a file with group -3 still
  // opens and its button joins group 0.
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
  // As with a frame, 0 in the designer only says that no window or design frame was made; Draw
  // paints the button.
  if (!live) return 0;
  WindowParams windowParams;
  windowParams.kind = WindowKind::kRadio;
  windowParams.caption = m_text;
  windowParams.rect = GetRect();
  // Taken from the caption at this moment. With Help ID 0 it is also the button's help number, so
  // a new caption leads to another help number once the window is made again.
  windowParams.childId = RadioChildId(m_text);
  AttachWindow(host, windowParams);
  return m_window ? 1 : 0;
}

// Runs the script of a button saved as checked, so the screen starts in the state that button
// stands for. It does not go through OnChecked: the other buttons of the group keep their loaded
// flags.
void VornSearchRadioButton::AfterLoad() {
  if (m_checked) RunCheckLines();
}

// Parses and runs the lines with this button as the script's control. A failure in either step
// ends in one message to the user, unless another script is still running.
void VornSearchRadioButton::RunCheckLines() {
  VornScript script(this);
  if (script.Parse(m_checkLines) && script.Run()) return;
  if (VornScript::IsRunning()) return;  // the outermost run tells of it
  GetUserPrompts().ShowMessage(script.GetErrorMessage(), "");
}

// Settles the whole group before running the script, so the lines already see this button as the
// checked one. The buttons that lose their mark do not run their own lines.
void VornSearchRadioButton::OnChecked() {
  m_checked = 1;
  if (m_parent != nullptr) {
    for (int i = 0; i < m_parent->GetControlCount(); ++i) {
      auto* other = dynamic_cast<VornSearchRadioButton*>(m_parent->GetControl(i));
      // Exclusion goes by group number within one screen, and group 0 counts like any other. With
      // A and B in group 2 and C in group 3, checking A clears B and leaves C. Only the flags
      // change here, not the other buttons' windows.
      if (other != nullptr && other != this && other->m_group == m_group) other->m_checked = 0;
    }
  }
  RunCheckLines();
}

void VornSearchRadioButton::Draw(Painter& painter) {
  Rect rect;
  // Also ends the work early when the button lies outside the area being repainted; rect is filled
  // only when DesignRect returns true.
  if (m_live || !DesignRect(*this, painter, rect)) return;
  // The mark at the left, vertically centred; the text after it.
  constexpr int kMark = 13;
  // In a rectangle 21 high the mark starts 4 below the top and ends at 17. One lower than 13 makes
  // the offset zero or negative, so the mark can reach past the rectangle.
  const int top = rect.top + (rect.Height() - kMark) / 2;
  painter.PaintRadioMark({rect.left, top, rect.left + kMark, top + kMark}, m_checked);
  // A temporary frame that lives for this call only; style 0 and transparency leave just the text,
  // so it does not cover what lies behind the button.
  VornDrawRect frame(this);
  frame.SetStyle(0);
  frame.SetDrawText(1);
  frame.SetTransparent(1);
  // The text starts 17 from the left: the mark's 13 and a gap of 4. In a button only 10 wide the
  // minimum moves that start back to the right edge, giving an empty rectangle instead of one
  // turned inside out.
  painter.PaintFrame(frame, {std::min(rect.left + kMark + 4, rect.right), rect.top, rect.right, rect.bottom});
}

const PropertyTable& VornSearchRadioButton::Properties() {
  // The button's own three are on its sheet only: GetProperty and
  // FindProperty know the common ones alone.
  static const PropertyTable table(
      &CommonProperties(),
      {CommonProperties().Find(kPropFont)->WithSetter(SetCommonAndRepaint),
       CommonProperties().Find(kPropText)->WithSetter(SetCommonAndRepaint),
       {.number = kPropRadioGroup, .name = "Number of radio buttons group", .kind = K::kNumber,
        .group = kGroupIdentity, .min = 1, .max = kMaxRadioGroup,
        .get = [](const C& c) { return NumberValue(As<VornSearchRadioButton>(c).m_group); },
        .set = [](C& c, const P& p) {
          const int group = p.GetType() == VornProperty::PT_NUMBER ? p.GetNumValue() : 0;
          // The same range as in Load. A value of another type or out of range is stored as 0 and
          // still reported as applied.
          As<VornSearchRadioButton>(c).m_group = group >= 0 && group <= kMaxRadioGroup ? group : 0;
          return 1;
        },
        .reach = PropertyRow::kSheetOnly},
       {.number = kPropRadioAction, .name = "Action", .kind = K::kScript, .group = kGroupIdentity,
        .get = [](const C& c) { return ListValue(As<VornSearchRadioButton>(c).m_checkLines); },
        .set = [](C& c, const P& p) { As<VornSearchRadioButton>(c).m_checkLines = p.GetValues(); return 1; },
        .reach = PropertyRow::kSheetOnly},
       {.number = kPropRadioChecked, .name = "Checked", .kind = K::kYesNo, .group = kGroupIdentity,
        .get = [](const C& c) { return NumberValue(As<VornSearchRadioButton>(c).m_checked); },
        .set = [](C& c, const P& p) { As<VornSearchRadioButton>(c).m_checked = p.GetIntValue() ? 1 : 0; return 1; },
        .reach = PropertyRow::kSheetOnly}},
      {kPropDirection, kPropHelpID, kPropHAlign, kPropVAlign, kPropEnabled, kPropForeground, kPropBackground,
       kPropVisible, kPropWebFont});
  return table;
}

// ---- List --------------------------------------------------------------------------------

VornSearchList::VornSearchList(const VornSearchList& other)
    : VornSearchControl(other),
      m_listType(other.m_listType),
      m_useDisplay(other.m_useDisplay),
      m_search(other.m_search),
      m_display(other.m_display) {}

// The copy constructor takes over the list type, the display flag and both lists, but not
// m_current, so a clone does not share the original's current position.
std::unique_ptr<VornSearchControl> VornSearchList::Clone() const { return std::make_unique<VornSearchList>(*this); }

int VornSearchList::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  worker.GetNum("List Type", m_listType, 0);
  if (!worker.GetBoolean("Use Display List", m_useDisplay)) return 0;
  if (!ReadRequiredArray(worker, "Search List", m_search)) return 0;
  // Cleared even when the flag is off, so a display list from an earlier load cannot linger beside
  // a new search list.
  m_display.clear();
  if (m_useDisplay && !ReadRequiredArray(worker, "Display List", m_display)) return 0;
  // Reached only when everything was read; a failed load leaves m_current as it was, although the
  // lists may already have changed.
  m_current = -1;
  return 1;
}

int VornSearchList::Save(INIWorker& worker) const {
  if (!VornSearchControl::Save(worker) || !worker.PutNum("List Type", m_listType) ||
      !worker.PutBoolean("Use Display List", m_useDisplay) || !worker.PutStringArray("Search List", m_search))
    return 0;
  // With the flag off the display list is not written, so display texts held in memory do not
  // survive a save and a new load.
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
    // Replaces whatever text was loaded, so saving the form set from the designer writes this
    // caption as the control's Text.
    m_text = "Prev searches";
    // The screen learns of the control here, so the parent must be set before CreateWnd is called
    // in design mode.
    if (m_parent != nullptr) m_parent->SetHasPreviousSearches(1);
    return 1;
  }
  VornFileSFM* formSet = GetFormSet();
  CVornFileCFG* project = formSet != nullptr ? formSet->PeekProject() : nullptr;
  WindowParams windowParams = LiveWindowParams(WindowKind::kListBox, kListChildId);
  // The direction follows the project's result view rather than the control's Direction, unlike an
  // edit, which uses WindowRightToLeft. Without a form set or a project the list runs left to
  // right.
  windowParams.rightToLeft = project != nullptr && project->IsResultViewRTL() ? 1 : 0;
  // A new live list holds just this entry.
  windowParams.items = {"<Add previous search>"};
  AttachWindow(host, windowParams);
  return m_window ? 1 : 0;
}

const PropertyTable& CVornSearchPrevSrch::Properties() {
  static const PropertyTable table(
      &CommonProperties(),
      {{.number = kPropTransparent, .name = "Transparent", .kind = K::kYesNo, .group = kGroupLook,
        .get = [](const C& c) { return NumberValue(As<CVornSearchPrevSrch>(c).m_transparent); },
        .set = [](C& c, const P& p) {
          auto& list = As<CVornSearchPrevSrch>(c);
          list.m_transparent = p.GetIntValue() ? 1 : 0;
          // Only the designer's frame shows the flag; a live list stores the new value and its
          // window stays as it is.
          if (!list.m_live && list.m_frame) list.m_frame->SetTransparent(list.m_transparent);
          return 1;
        }}},
      {kPropHAlign, kPropVAlign, kPropText, kPropField, kPropDictField},
      {kPropText, kPropHAlign, kPropVAlign, kPropField});
  return table;
}

}  // namespace vorn::calvora
