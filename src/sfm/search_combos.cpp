/*
 * Implements a combo base and three kinds of it: one that knows only how many entries it has, one
 * that pairs display texts with search texts, and one that runs a script for the picked item. The
 * base reads selection and behaviour and builds the design frame or live window; each kind then
 * reads its own items and bounds the selection against them. A pick arrives at SelectItem, which
 * takes over a text or runs a script. Parallel lists are kept equally long by their setters.
 * Changing the type replaces the whole object in its screen, so the old combo must not be used
 * afterwards.
 */
#include "sfm/search_combos.h"

#include <algorithm>
#include <cstdio>

#include "sfm/screen_script.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm/user_prompts.h"
#include "sfm/form_set.h"
#include "support/project/ini_worker.h"
#include "support/project/properties.h"

namespace vorn::calvora {

namespace {

using namespace table_names;

constexpr int kComboChildId = 333;
constexpr int kSunkenFrame = kFrameEdge | kFrameSunken | kFrameInner;
// The designer paints the closed box with the platform's combo arrow, a
// picture this high, on a screen of this many pixels per inch.
constexpr int kArrowHeight = 13;
constexpr int kPixelsPerInch = 96;

// The position in the list is the kind number that GetTypeIndex returns and ConvertType takes, so
// the order must follow that numbering.
const VornProperty::StringList kKinds = {"Previous Searches Combo", "Searches Combo", "Action Combo"};
// The position is m_behaviour minus 1, as the Behaviour property computes it. Load and Save use
// the same words as file values.
const VornProperty::StringList kBehaviours = {"Always Open", "Dropdown"};

// Items count from 1 in the file but from 0 in memory, so Save passes i + 1. ItemKey(3, "
// Display") gives "Item 3 Display", and an empty suffix gives the bare "Item 3" that names an
// item's script.
std::string ItemKey(int i, const char* what) {
  char text[48];
  std::snprintf(text, sizeof text, "Item %d%s", i, what);
  return text;
}

// Whether the file has a key of item i, even an empty one.
bool HoldsItem(INIWorker& worker, int i) {
  // A single key is enough, whichever kind wrote it: display text, search text, or the size entry
  // of the script array, such as "Script for Item 2 Size".
  return worker.HasKey(ItemKey(i, " Display")) || worker.HasKey(ItemKey(i, " Search")) ||
         worker.HasKey("Script for " + ItemKey(i, " Size"));
}

// "Items Number" bounded to what a form set can hold; 0 or less loads none.
// Items past the last one the file holds are not made up: one line would
// otherwise make thousands of empty items, each written back on save. Gaps
// before it stay empty items.
bool ReadItemCount(INIWorker& worker, int& count) {
  if (!worker.GetNum("Items Number", count)) return false;
  // Clamping first also limits how many keys the search below has to look up. With 10 announced
  // and keys for items 1, 2 and 4, the count drops to 4 and item 3 loads empty.
  count = std::clamp(count, 0, kMaxComboItems);
  while (count > 0 && !HoldsItem(worker, count)) --count;
  return true;
}

// The "Display" row of the kinds whose items show a text of their own.
template <class Combo>
PropertyRow DisplayRow() {
  // The row is shared, but its effect depends on the kind: SetItems of the searches combo replaces
  // the whole list, while that of the action combo keeps surplus items.
  return {.number = kPropComboItems, .name = "Display", .kind = K::kList, .group = kGroupLook,
          .get = [](const C& c) { return ListValue(As<Combo>(c).GetDisplayItems()); },
          .set = [](C& c, const P& p) { return As<Combo>(c).SetItems(p.GetValues()), 1; }};
}

}  // namespace

// ---- Base ------------------------------------------------------------------------------

VornSearchCombo::VornSearchCombo(const VornSearchCombo& other)
    : VornSearchControl(other),
      m_selection(other.m_selection),
      m_behaviour(other.m_behaviour),
      m_editable(other.m_editable) {}

// m_height is the height with the list open. A dropdown in design mode reports the closed box
// instead, so its rectangle matches what is drawn.
int VornSearchCombo::GetHeight() const {
  if (m_live || m_behaviour == kAlwaysOpen) return m_height;
  return m_closedHeight;
}

// Converts points to pixels, rounding up, and leaves room for the arrow. A 10 point font gives
// (960 + 71) / 72 = 14, so the minimum of 17 applies; 13 points give 18. The copy constructor
// leaves this height out, so CreateWnd must compute it for a copy.
void VornSearchCombo::ComputeClosedHeight() {
  const int textHeight = (std::max(m_fontSize, 0) * kPixelsPerInch + 71) / 72;
  m_closedHeight = std::max(textHeight, kArrowHeight + 4);
}

// The closed box is painted over what the base has drawn, so the base must come first. It covers
// only the closed height from the top edge, and only for a dropdown in design mode.
void VornSearchCombo::Draw(Painter& painter) {
  VornSearchControl::Draw(painter);
  Rect rect;
  if (m_live || !m_frame || m_behaviour != kDropdown || !DesignRect(*this, painter, rect)) return;
  painter.PaintClosedCombo({rect.left, rect.top, rect.right, rect.top + m_closedHeight});
}

// -1 stands for no selection, and an index past the items becomes -1 instead of the last item.
// Call it once the items or their number are in place, since it depends on GetItemCount.
void VornSearchCombo::BoundSelection() {
  if (m_selection < -1 || m_selection >= GetItemCount()) m_selection = -1;
}

// Stricter than the button's load: a missing selection, or a behaviour other than the two known
// words, fails the whole control.
int VornSearchCombo::Load(INIWorker& worker) {
  if (!VornSearchControl::Load(worker)) return 0;
  // Not bounded here, because the items are not loaded yet; each kind calls BoundSelection at the
  // end of its own Load.
  if (!worker.GetNum("Selection", m_selection)) return 0;
  std::string behaviour;
  worker.GetString("Behaviour", behaviour);
  if (behaviour == "Always Open") {
    m_behaviour = kAlwaysOpen;
  } else if (behaviour == "Dropdown") {
    m_behaviour = kDropdown;
  } else {
    return 0;
  }
  return 1;
}

int VornSearchCombo::Save(INIWorker& worker) const {
  // Tested before anything is written, so a behaviour that Load would refuse never reaches the
  // file.
  if (m_behaviour != kAlwaysOpen && m_behaviour != kDropdown) return 0;
  return VornSearchControl::Save(worker) && worker.PutNum("Selection", m_selection) &&
                 worker.PutString("Behaviour", m_behaviour == kAlwaysOpen ? "Always Open" : "Dropdown")
             ? 1
             : 0;
}

// In design mode the closed height and the design text are computed here, as drawing relies on
// both. In live mode the items are handed over with the window, and the selected item's text
// becomes the control's text.
int VornSearchCombo::CreateWnd(WindowHost* host, int live) {
  DestroyWnd();
  m_live = live;
  if (!live) {
    MakeDesignFrame(kSunkenFrame, 1);
    ComputeClosedHeight();
    m_designText = MakeDesignText();
    return 1;
  }
  WindowParams windowParams = LiveWindowParams(WindowKind::kCombo, kComboChildId);
  // 0 is the open list, whether or not the combo is editable; 1 is a dropdown with an edit field
  // and 2 one that only allows picking.
  windowParams.comboStyle = m_behaviour == kAlwaysOpen ? 0 : m_editable ? 1 : 2;
  windowParams.rightToLeft = WindowRightToLeft() ? 1 : 0;
  windowParams.items = LiveItems();
  windowParams.selection = m_selection;
  AttachWindow(host, windowParams);
  // The previous searches kind is left out and keeps the text it has. The size is tested again
  // because LiveItems may return fewer entries than the selection expects.
  if (GetTypeIndex() != kPrevious && m_selection >= 0 && m_selection < static_cast<int>(windowParams.items.size())) {
    m_text = TrimLeadingBlanks(windowParams.items[static_cast<size_t>(m_selection)]);
  }
  // The window is given the trimmed text, so both hold the same. Clearing m_initialText matches
  // what TakeItemText does after a pick.
  if (GetTypeIndex() == kSearches && !m_text.empty()) {
    if (m_window) m_window->SetText(m_text);
    m_initialText = 0;
  }
  return m_window ? 1 : 0;
}

// The window's own entry wins over the fallback, which counts only while there is no window. A
// negative index empties the text in either case.
void VornSearchCombo::TakeItemText(int index, const std::string& fallback) {
  std::string text = fallback;
  if (index < 0) {
    text.clear();
  } else if (m_window) {
    text = m_window->GetItemText(index);
  }
  m_text = TrimLeadingBlanks(text);
  Repaint();
  m_initialText = 0;
}

// The new combo takes over the common part and the combo's base fields only. Items, search texts
// and scripts of the old kind are not carried across. An unknown kind gives null.
std::unique_ptr<VornSearchCombo> VornSearchCombo::ConvertType(int kind, const VornSearchCombo& combo) {
  switch (kind) {
    case kPrevious:
      return std::make_unique<VornSearchComboPrevious>(combo);
    case kSearches:
      return std::make_unique<VornSearchComboSearches>(combo);
    case kAction:
      return std::make_unique<VornSearchComboAction>(combo);
    default:
      return nullptr;
  }
}

const PropertyTable& VornSearchCombo::Properties() {
  static const PropertyTable table(
      &CommonProperties(),
      {{.number = kPropType, .name = "Type", .kind = K::kChoice, .group = kGroupIdentity, .choices = &kKinds,
        .get = [](const C& c) { return NumberValue(static_cast<int>(As<VornSearchCombo>(c).GetTypeIndex())); },
        .set = [](C& c, const P& p) { return As<VornSearchCombo>(c).ChangeKind(p.GetIntValue()); }},
       CommonProperties().Find(kPropFont)->WithSetter([](C& c, const P& p) {
         auto& combo = As<VornSearchCombo>(c);
         // Taken before the font changes, since a smaller font can shrink the closed box and the
         // area it used to cover must still be repainted.
         const Rect old = combo.GetRect();
         const int done = SetCommonProperty(combo, p);
         if (!combo.m_live) {
           combo.ComputeClosedHeight();
           if (combo.m_parent != nullptr) combo.m_parent->InvalidateArea(old);
         }
         return done;
       }),
       CommonProperties().Find(kPropText)->WithSetter([](C& c, const P& p) {
         // A live combo goes through the SetText of its kind, and the window is then given m_text,
         // which may differ from the value passed in.
         auto& combo = As<VornSearchCombo>(c);
         if (!combo.m_live) return SetCommonProperty(combo, p);
         combo.SetText(PropertyText(p));
         if (combo.m_window) combo.m_window->SetText(combo.m_text);
         return 1;
       }),
       CommonProperties().Find(kPropField)->WithSetter([](C& c, const P& p) {
         // The design text names the field, so it has to be made again when the field changes.
         auto& combo = As<VornSearchCombo>(c);
         const int done = SetCommonProperty(combo, p);
         if (!combo.m_live) combo.m_designText = combo.MakeDesignText();
         return done;
       }),
       // Refused past the items, else the item is selected.
       {.number = kPropSelection, .name = "Selection", .kind = K::kNumber, .group = kGroupLook, .min = 0,
        .max = kMaxPreviousNumber,
        .get = [](const C& c) { return NumberValue(As<VornSearchCombo>(c).m_selection + 1); },
        .set = [](C& c, const P& p) {
          // The property counts from 1 and uses 0 for no selection: 3 selects index 2, and 0 gives
          // -1, which is accepted. For an action combo, selecting also runs the item's script.
          auto& combo = As<VornSearchCombo>(c);
          const int index = p.GetNumValue() - 1;
          if (index < -1 || index >= combo.GetItemCount()) return 0;
          combo.SelectItem(index);
          return 1;
        }},
       {.number = kPropBehaviour, .name = "Behaviour", .kind = K::kChoice, .group = kGroupLook,
        .choices = &kBehaviours,
        .get = [](const C& c) { return NumberValue(As<VornSearchCombo>(c).m_behaviour - 1); },
        .set = [](C& c, const P& p) {
          auto& combo = As<VornSearchCombo>(c);
          // Built from m_height and not from GetRect, because the open box is the larger one and
          // all of it needs repainting when the combo becomes a dropdown.
          const Rect old{combo.m_left, combo.m_top, combo.m_left + combo.m_width, combo.m_top + combo.m_height};
          combo.m_behaviour = p.GetIntValue() + 1;
          if (!combo.m_live) {
            // The alignment properties are not set by hand here but follow the behaviour: centred
            // in a closed box, at the top of an open list.
            combo.m_vAlign = combo.m_behaviour == kDropdown ? kAlignVCenter : kAlignTop;
            if (combo.m_parent != nullptr) combo.m_parent->InvalidateArea(old);
          }
          return 1;
        }}},
      {kPropHAlign, kPropVAlign});
  return table;
}

// Puts a converted copy in this combo's place on the screen. It is refused while a script of one
// of its own items is running, because success deletes this object and the run would return into
// freed memory. -1 and the present kind count as nothing to do.
int VornSearchCombo::ChangeKind(int kind) {
  if (kind == -1 || kind == GetTypeIndex() || m_parent == nullptr || m_runningScripts > 0) return 0;
  std::unique_ptr<VornSearchCombo> converted = ConvertType(kind, *this);
  const int index = m_parent->IndexOfControl(this);
  // Both tests come before the replacement, so a refusal leaves the screen as it was and just
  // drops the unused copy.
  if (!converted || index < 0) return 0;
  // The screen hands this control back; it is deleted when `self` goes.
  std::unique_ptr<VornSearchControl> self = m_parent->ReplaceControl(std::move(converted), index);
  return 1;
}

// ---- Previous ---------------------------------------------------------------------------

VornSearchComboPrevious::VornSearchComboPrevious() {
  m_bound = 1;
  m_editable = 1;
}

// Only the base part of the other combo is used, so the number of previous searches starts at its
// default, and the selection is bounded last, against this object's own count.
VornSearchComboPrevious::VornSearchComboPrevious(const VornSearchCombo& other) : VornSearchCombo(other) {
  m_bound = 1;
  m_editable = 1;
  BoundSelection();
}

std::unique_ptr<VornSearchControl> VornSearchComboPrevious::Clone() const {
  return std::make_unique<VornSearchComboPrevious>(*this);
}

std::string VornSearchComboPrevious::MakeDesignText() const {
  return FieldDesignText(*this, "Search Field %d") + " (Previous)";
}

int VornSearchComboPrevious::Load(INIWorker& worker) {
  if (!VornSearchCombo::Load(worker)) return 0;
  if (!worker.GetNum("Previous Number", m_previousNumber)) return 0;
  // An out-of-range number is corrected and does not fail the load: 0 becomes 1. This comes before
  // the selection is bounded.
  m_previousNumber = std::clamp(m_previousNumber, 1, kMaxPreviousNumber);
  BoundSelection();
  return 1;
}

int VornSearchComboPrevious::Save(INIWorker& worker) const {
  return VornSearchCombo::Save(worker) && worker.PutNum("Previous Number", m_previousNumber) ? 1 : 0;
}

// Compares with the text as given, before trimming. An equal text changes nothing, not even
// m_initialText; " abc" over "abc" counts as a change although the stored text ends up the same.
int VornSearchComboPrevious::SetText(const std::string& text) {
  if (text != m_text) {
    m_text = TrimLeadingBlanks(text);
    Repaint();
    m_initialText = 0;
  }
  return 1;
}

// This kind stores no item texts, so there is no fallback to offer: without a window the text
// becomes empty.
int VornSearchComboPrevious::SelectItem(int index) {
  m_selection = index;
  TakeItemText(index, {});
  return 1;
}

// Works on a live screen only. Field -1 means the combo's own choice: m_dictField if set, else
// m_field. With m_dictField at -1 and m_field at 4, the word of field 4 is taken. When no word is
// found, the text stays as it was.
int VornSearchComboPrevious::InsertDictionaryWord(int field) {
  if (!m_live) return 0;
  if (field == -1) field = m_dictField != -1 ? m_dictField : m_field;
  VornFileSFM* formSet = GetFormSet();
  std::string word;
  if (formSet == nullptr || !formSet->GetDictionaryWord(field, word)) return 0;
  if (m_window) m_window->SetText(word);
  SetText(word);
  return 1;
}

const PropertyTable& VornSearchComboPrevious::Properties() {
  static const PropertyTable table(
      &VornSearchCombo::Properties(),
      {{.number = kPropComboItems, .name = "Previous Number", .kind = K::kNumber, .group = kGroupLook,
        .min = 1, .max = kMaxPreviousNumber,
        .get = [](const C& c) { return NumberValue(As<VornSearchComboPrevious>(c).m_previousNumber); },
        .set = [](C& c, const P& p) {
          auto& combo = As<VornSearchComboPrevious>(c);
          combo.m_previousNumber = std::clamp(p.GetNumValue(), 1, kMaxPreviousNumber);
          // Lowering the number moves the selection to the new last entry and does not drop it as
          // BoundSelection would: with selection 7 and a new number of 5, it becomes 4.
          if (combo.m_selection > combo.m_previousNumber - 1) combo.m_selection = combo.m_previousNumber - 1;
          return 1;
        }}});
  return table;
}

// ---- Searches ----------------------------------------------------------------------------

VornSearchComboSearches::VornSearchComboSearches() { m_bound = 1; }

// The other combo's items are not taken, even if it had some, so the new list starts empty and the
// selection is bounded against that.
VornSearchComboSearches::VornSearchComboSearches(const VornSearchCombo& other) : VornSearchCombo(other) {
  m_bound = 1;
  m_editable = 0;
  BoundSelection();
}

std::unique_ptr<VornSearchControl> VornSearchComboSearches::Clone() const {
  return std::make_unique<VornSearchComboSearches>(*this);
}

std::string VornSearchComboSearches::MakeDesignText() const { return FieldDesignText(*this, "Search Field %d"); }

int VornSearchComboSearches::Load(INIWorker& worker) {
  // Both lists are emptied before anything can fail, so a failed load leaves no items of an
  // earlier one behind.
  m_display.clear();
  m_search.clear();
  if (!VornSearchCombo::Load(worker)) return 0;
  int count = 0;
  if (!ReadItemCount(worker, count)) return 0;
  for (int i = 1; i <= count; ++i) {
    std::string display, search;
    worker.GetString(ItemKey(i, " Display"), display);
    // An item without a search key searches for what it displays. A key that is present but empty
    // is kept as an empty search text.
    if (!worker.GetString(ItemKey(i, " Search"), search)) search = display;
    m_display.push_back(display);
    m_search.push_back(search);
  }
  BoundSelection();
  return 1;
}

// The count is written first and the items follow from 1. An item without a search text of its own
// is written with an empty one.
int VornSearchComboSearches::Save(INIWorker& worker) const {
  if (!VornSearchCombo::Save(worker) || !worker.PutNum("Items Number", GetItemCount())) return 0;
  for (int i = 0; i < GetItemCount(); ++i) {
    if (!worker.PutString(ItemKey(i + 1, " Display"), m_display[static_cast<size_t>(i)]) ||
        !worker.PutString(ItemKey(i + 1, " Search"),
                          i < static_cast<int>(m_search.size()) ? m_search[static_cast<size_t>(i)] : std::string()))
      return 0;
  }
  return 1;
}

// Replaces the search texts too, so separate search texts must be set after the display texts, or
// they are lost.
void VornSearchComboSearches::SetItems(const std::vector<std::string>& texts) {
  m_display = texts;
  m_search = texts;
  BoundSelection();
}

// Fewer texts than items replace only the first ones: with 4 items and 2 texts, items 3 and 4 keep
// their search texts. More texts add items that display their search text: with 2 items and 5
// texts, items 3 to 5 do so.
void VornSearchComboSearches::SetSearchItems(const std::vector<std::string>& texts) {
  if (texts.size() < m_display.size()) {
    m_search.resize(m_display.size());
    std::copy(texts.begin(), texts.end(), m_search.begin());
    return;
  }
  // The old size is kept because the resize below overwrites it, and only the added items may get
  // a new display text.
  const size_t old = m_display.size();
  m_search = texts;
  m_display.resize(texts.size());
  for (size_t i = old; i < texts.size(); ++i) m_display[i] = texts[i];
}

// The index is stored as given; the Selection property has already refused values out of range.
// The display text serves while there is no window to ask.
int VornSearchComboSearches::SelectItem(int index) {
  m_selection = index;
  const bool inside = index >= 0 && index < GetItemCount();
  TakeItemText(index, inside ? m_display[static_cast<size_t>(index)] : std::string());
  return 1;
}

const PropertyTable& VornSearchComboSearches::Properties() {
  static const PropertyTable table(
      &VornSearchCombo::Properties(),
      {DisplayRow<VornSearchComboSearches>(),
       {.number = kPropComboValues, .name = "Search", .kind = K::kList, .group = kGroupLook,
        .get = [](const C& c) { return ListValue(As<VornSearchComboSearches>(c).m_search); },
        .set = [](C& c, const P& p) {
          As<VornSearchComboSearches>(c).SetSearchItems(p.GetValues());
          return 1;
        }}});
  return table;
}

// ---- Action ------------------------------------------------------------------------------

VornSearchComboAction::VornSearchComboAction() = default;

// Unlike the other two kinds, this one is not bound to a search field. It starts without items or
// scripts, whatever the other combo held.
VornSearchComboAction::VornSearchComboAction(const VornSearchCombo& other) : VornSearchCombo(other) {
  m_bound = 0;
  m_editable = 0;
  BoundSelection();
}

// Scripts are held by unique pointers, so each is copied and given this combo as owner. Sharing or
// keeping the old owner would tie the clone to the original's lifetime.
VornSearchComboAction::VornSearchComboAction(const VornSearchComboAction& other)
    : VornSearchCombo(other), m_display(other.m_display) {
  for (const auto& script : other.m_scripts) {
    auto copy = std::make_unique<VornScript>(*script);
    copy->SetOwner(this);
    m_scripts.push_back(std::move(copy));
  }
}

VornSearchComboAction::~VornSearchComboAction() = default;

std::unique_ptr<VornSearchControl> VornSearchComboAction::Clone() const {
  return std::make_unique<VornSearchComboAction>(*this);
}

// The index is tested against the item count but used on m_scripts, so each counted item must have
// a script, even an empty one.
VornScript* VornSearchComboAction::GetItemScript(int index) const {
  return index >= 0 && index < GetItemCount() ? m_scripts[static_cast<size_t>(index)].get() : nullptr;
}

// With 0 only the scripts go and the display texts stay.
void VornSearchComboAction::ClearItems(int displayToo) {
  m_scripts.clear();
  if (displayToo) m_display.clear();
}

int VornSearchComboAction::Load(INIWorker& worker) {
  ClearItems(1);
  if (!VornSearchCombo::Load(worker)) return 0;
  int count = 0;
  if (!ReadItemCount(worker, count)) return 0;
  for (int i = 1; i <= count; ++i) {
    std::string display;
    worker.GetString(ItemKey(i, " Display"), display);
    auto script = std::make_unique<VornScript>(this);
    // A script that cannot be loaded becomes an empty one and the item stays, which keeps texts
    // and scripts in step.
    if (!script->Load(worker, ItemKey(i, ""))) script->Clear();
    m_display.push_back(display);
    m_scripts.push_back(std::move(script));
  }
  BoundSelection();
  return 1;
}

int VornSearchComboAction::Save(INIWorker& worker) const {
  if (!VornSearchCombo::Save(worker) || !worker.PutNum("Items Number", GetItemCount())) return 0;
  for (int i = 0; i < GetItemCount(); ++i) {
    const std::string display = i < static_cast<int>(m_display.size()) ? m_display[static_cast<size_t>(i)] : "";
    if (!worker.PutString(ItemKey(i + 1, " Display"), display) ||
        !m_scripts[static_cast<size_t>(i)]->Save(worker, ItemKey(i + 1, "")))
      return 0;
  }
  return 1;
}

// Cannot remove items: with 3 items and 1 text, the first is renamed and the other two stay with
// their scripts. With as many texts or more, the texts are replaced, existing scripts keep their
// positions and new items get empty scripts.
void VornSearchComboAction::SetItems(const std::vector<std::string>& texts) {
  if (texts.size() < m_display.size()) {
    std::copy(texts.begin(), texts.end(), m_display.begin());
    return;
  }
  m_display = texts;
  while (m_scripts.size() < m_display.size()) m_scripts.push_back(std::make_unique<VornScript>(this));
}

// Replaces every script and then evens out the two lists. Surplus scripts get empty display texts,
// and surplus texts get empty scripts: 2 scripts for 4 texts add two empty ones.
void VornSearchComboAction::SetScripts(const std::vector<std::vector<std::string>>& scripts) {
  m_scripts.clear();
  for (const auto& lines : scripts) {
    auto script = std::make_unique<VornScript>(this);
    script->Parse(lines);
    m_scripts.push_back(std::move(script));
  }
  if (m_scripts.size() >= m_display.size()) {
    m_display.resize(m_scripts.size());
  } else {
    while (m_scripts.size() < m_display.size()) m_scripts.push_back(std::make_unique<VornScript>(this));
  }
  BoundSelection();
}

// Selecting here means acting: the item's script is run and the combo's text is not changed. An
// index without a script just moves the selection. The result is 1 even when the script fails,
// since the failure is reported by message.
int VornSearchComboAction::SelectItem(int index) {
  m_selection = index;
  VornScript* script = GetItemScript(index);
  if (script == nullptr) return 1;
  // ChangeKind looks at this count and refuses to delete the combo during the run. It is a counter
  // and not a flag because a script may select an item of the same combo again.
  ++m_runningScripts;
  const int done = script->Run();
  --m_runningScripts;
  // The user's own pick tells of a failure; a pick made by another script
  // leaves that to the outermost run.
  if (!done && !VornScript::IsRunning()) GetUserPrompts().ShowMessage(script->GetErrorMessage(), "Search Form Script");
  return 1;
}

const PropertyTable& VornSearchComboAction::Properties() {
  static const PropertyTable table(
      &VornSearchCombo::Properties(),
      {DisplayRow<VornSearchComboAction>(),
       {.number = kPropComboValues, .name = "Actions", .kind = K::kScripts, .group = kGroupLook,
        .get = [](const C& c) {
          PropertyValue value;
          // Scripts are handed out as lines of text and parsed again by SetScripts, so the
          // property shares no script object with the combo.
          for (const auto& script : As<VornSearchComboAction>(c).m_scripts) value.scripts.push_back(script->GetLines());
          return value;
        },
        .set = [](C& c, const P& p) {
          As<VornSearchComboAction>(c).SetScripts(p.GetScripts());
          return 1;
        }}},
      {kPropField});
  return table;
}

}  // namespace vorn::calvora
