// The designer's view of every control class, pinned as text: the sheet
// FillProperties builds, what FindProperty and GetProperty answer, and what
// SetProperty does with a changed value and with one outside the range.
// The fixture control_properties.txt holds the expected text; run with
// VORN_REGOLD=1 to write it again after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include "sfm/form_set.h"
#include "sfm/search_buttons.h"
#include "sfm/search_combos.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm_test_util.h"
#include "support/project/field_defs.h"
#include "support/project/properties.h"

namespace {

using namespace vorn::calvora;
using K = PropertyKind;

// Pairs a heading for the pinned text with a factory. A factory is stored rather than an object
// because a control is moved into its screen, and the tests need a fresh one for each theme, for
// the loose copy and for each range case.
struct ClassCase {
  const char* name;
  std::function<std::unique_ptr<VornSearchControl>()> make;
};

// The names are printed in the fixture and matched by string in the range test, so renaming or
// reordering an entry changes the pinned text, and a renamed one is no longer found by its case.
std::vector<ClassCase> AllClasses() {
  return {
      {"label", [] { return std::make_unique<VornSearchLabel>(ControlParams{}, "back.gif", 1); }},
      {"edit", [] { return std::make_unique<VornSearchEdit>(ControlParams{}, 1); }},
      {"bitmap", [] { return std::make_unique<VornSearchBitmap>(); }},
      {"frame", [] { return std::make_unique<VornSearchFrame>(); }},
      {"radio", [] { return std::make_unique<VornSearchRadioButton>(3, 1); }},
      {"list", [] { return std::make_unique<VornSearchList>(); }},
      {"previous searches", [] { return std::make_unique<CVornSearchPrevSrch>(); }},
      {"button",
       [] {
         VornScript script;
         script.Parse({"Search Title Field"});
         return std::make_unique<VornSearchButton>(ControlParams{}, &script,
                                                   CWebAction("Open URL", "http://example.com/", 1, 2, "t"), 0);
       }},
      {"bitmap button", [] { return std::make_unique<VornSearchBitmapButton>(); }},
      {"previous combo", [] { return std::make_unique<VornSearchComboPrevious>(); }},
      {"searches combo",
       [] {
         // Three items set the limit of the Selection cases further down: 3 is taken and 4 is
         // refused.
         auto c = std::make_unique<VornSearchComboSearches>();
         c->SetItems({"One", "Two", "Three"});
         return c;
       }},
      {"action combo",
       [] {
         // The second script is empty on purpose, so the text also shows how an item without any
         // script lines is described.
         auto c = std::make_unique<VornSearchComboAction>();
         c->SetScripts({{"Search Title Field"}, {}});
         return c;
       }},
  };
}

// Puts everything a property answers on one line, so a change in any of it shows up as a changed
// line in the fixture. A null property, which is how a failed lookup arrives here, becomes "-"
// instead of being dereferenced.
std::string Describe(const VornProperty* p) {
  if (p == nullptr) return "-";
  std::ostringstream out;
  out << p->GetNumber() << " '" << p->GetName() << "' type " << p->GetType() << " group " << p->GetGroup()
      << " flags " << p->GetFlags() << " range " << p->GetMinValue() << ".." << p->GetMaxValue() << " int "
      << p->GetIntValue() << " num " << p->GetNumValue() << " text '" << PropertyText(*p) << "'";
  for (const std::string& v : p->GetValues()) out << " [" << v << "]";
  for (const auto& script : p->GetScripts()) {
    out << " {";
    for (const std::string& line : script) out << line << ";";
    out << "}";
  }
  // The action is printed for this type alone, which keeps the lines of all other properties free
  // of empty action fields.
  if (p->GetType() == VornProperty::PT_WEBACTION) {
    const CWebAction a = p->GetWebActionValue();
    out << " action '" << a.GetAction() << "' '" << a.GetURL() << "' " << a.GetParam1() << " " << a.GetParam2()
        << " '" << a.GetTarget() << "'";
  }
  return out.str();
}

std::string DescribeSheet(VornSearchControl& control) {
  VornPropertyArray sheet;
  control.FillProperties(sheet);
  std::ostringstream out;
  out << "  id " << Describe(sheet.GetID()) << "\n";
  // The rows are listed before SetGroupOrderView, because that call changes what GetByIndex
  // returns. Listed after it, the pinned text would lose the order in which FillProperties added
  // them.
  for (int i = 0; i < sheet.GetSize(); ++i) out << "  sheet " << Describe(sheet.GetByIndex(i)) << "\n";
  sheet.SetGroupOrderView();
  out << "  group order";
  for (int i = 0; i < sheet.GetSize(); ++i) out << " " << sheet.GetByIndex(i)->GetNumber();
  out << "\n";
  return out.str();
}

// Every name any class knows, and a few it must not.
const char* const kNames[] = {"ID", "Type", "Left", "Top", "Width", "Height", "Visible", "Enabled",
                              "Foreground Color", "Background Color", "Font", "Text", "Text Horizontal Align",
                              "Text Vertical Align", "Field", "Dictionary Field", "Help ID", "WebFont",
                              "Direction", "Background Picture", "Transparent", "HREF", "Picture", "Stretch",
                              "Number of radio buttons group", "Action", "Checked", "Web Action",
                              "Default Button", "Normal Picture", "Pressed Picture", "Focused Picture",
                              "Disabled Picture", "FlyBy Picture", "Selection", "Behaviour", "Previous Number",
                              "Display", "Search", "Actions", "Override WebTheme", "CSS File", "id", ""};

// A value different from the property's, or (outside) one past its range.
void ChangeValue(VornProperty& p, bool outside) {
  using P = VornProperty;
  // The property is edited in memory only; the caller hands it to SetProperty afterwards. Kinds
  // without a numeric range use `outside` for an empty or incomplete text, while yes/no and colour
  // have no such case and get the same treatment both times.
  switch (p.GetType()) {
    case P::PT_NUMBER:
      // With a range of 0..10 this gives 2 inside and 15 outside.
      p.SetStringValue(std::to_string(outside ? p.GetMaxValue() + 5 : p.GetMinValue() + 2));
      break;
    case P::PT_YESNO:
      p.SetStringValue(p.GetIntValue() ? "No" : "Yes");
      break;
    case P::PT_COLOR:
      p.SetStringValue("(18,52,86)");
      break;
    case P::PT_CHOICE: {
      // A choice is set by its zero-based index. With three values the inside case is 2, the last
      // one, and the outside case is 6, past the end by more than one.
      const int n = outside ? p.GetValuesNumber() + 3 : p.GetValuesNumber() - 1;
      p.SetValue(&n);
      break;
    }
    case P::PT_STRING:
    case P::PT_ID:
      p.SetStringValue(outside ? "" : "new.text value");
      break;
    case P::PT_FILE:
      p.SetStringValue(outside ? "" : "/pictures/new.png");
      break;
    case P::PT_TEXT_COMMA_NUMBER:
      p.SetStringValue(outside ? "Arial" : "Arial,14");
      break;
    case P::PT_TEXT_AND_NUMBER:
      p.SetStringValue(outside ? "Verdana" : "Verdana, sans-serif 15");
      break;
    case P::PT_LIST:
    case P::PT_SCRIPT:
      p.SetStringValue(outside ? "" : "{Search Title Field}{Four}");
      break;
    case P::PT_SCRIPTS:
      p.SetValue(0, P::StringList{"Search Body Field"});
      // Index 5 lies beyond the scripts the fixture's action combo has, so the inside case also
      // pins what happens when a script is set past the last item. The outside case changes only
      // the first.
      if (!outside) p.SetValue(5, P::StringList{"Close"});
      break;
    case P::PT_WEBACTION:
      p.SetWebActionValue(outside ? CWebAction() : CWebAction("Search", "u", 3, 4, "x"));
      break;
    default:
      break;
  }
}

class ControlProperties : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument numbers the fields 0, 1 and 2. Prepare picks 1 and 2 from these, so both
    // settings name fields that exist.
    m_fields.AddField(CVornField("All Fields", "All Fields", FIELDRULE_EXPRESSIONS, 0));
    m_fields.AddField(CVornField("Title", "Title", FIELDRULE_EXPRESSIONS, 1));
    m_fields.AddField(CVornField("Body", "Body", FIELDRULE_EXPRESSIONS, 2));
  }

  // A screen of the form set holding one control made by `make` at index 0.
  VornSearchScreen& NewScreen(int overrideTheme) {
    // Replacing the form set destroys the former one together with its screens, so a reference
    // from an earlier NewScreen call must not be used after the next call.
    m_formSet = std::make_unique<VornFileSFM>(nullptr, &m_fields);
    auto screen = std::make_unique<VornSearchScreen>(m_formSet.get(), "Main", 600, 400, 0xC0C0C0, "Arial", "Tahoma",
                                                     9, "Search", "back.png");
    screen->SetOverrideWebTheme(overrideTheme);
    // The reference is taken before the move, since `screen` is null afterwards. The object itself
    // stays where it is on the heap, so the reference holds as long as the form set keeps the
    // screen.
    VornSearchScreen& kept = *screen;
    m_formSet->InsertScreen(std::move(screen), -1);
    return kept;
  }

  // Gives every class the same starting values. The two fields differ because a dictionary field
  // equal to the search field reads as "same", which would hide its own value.
  void Prepare(VornSearchControl& c) {
    c.SetRect(20, 30, 100, 40);
    c.SetField(1);
    c.SetDictionaryField(2);
    c.SetHelpID(12);
    c.SetDirection(0);
  }

  // The whole text for one control: `at` gives the control afresh (a
  // property may replace it in its screen).
  std::string Snapshot(const std::function<VornSearchControl&()>& at) {
    std::ostringstream out;
    out << DescribeSheet(at());
    for (const char* name : kNames) {
      // The control is asked for again through `at` at each step rather than kept in a reference,
      // which would dangle once a property had replaced the control.
      auto found = at().FindProperty(name);
      out << "  find '" << name << "' " << (found ? std::to_string(found->GetNumber()) : "-") << "\n";
    }
    // The loop runs from below zero and through the gaps between numbers, so numbers that no
    // property has are pinned as "-" along with the real ones.
    for (int number = -1; number <= 32; ++number) {
      auto got = at().GetProperty(number);
      out << "  get " << number << " " << Describe(got.get()) << "\n";
    }
    // This sheet is filled once, before any write. Each change below therefore starts from a copy
    // of the original property, even though the control itself gathers the changes made so far.
    VornPropertyArray sheet;
    at().FillProperties(sheet);
    for (int i = 0; i < sheet.GetSize(); ++i) {
      const uint32_t number = sheet.GetByIndex(i)->GetNumber();
      if (number == kPropType) continue;  // a combo's Type replaces the control: one test of its own
      // The inside value goes first. When the outside one is then refused, the line shows the
      // inside value still in place, which tells a refusal from a value that was bounded.
      for (bool outside : {false, true}) {
        VornProperty changed(sheet.GetByIndex(i));
        ChangeValue(changed, outside);
        const int done = at().SetProperty(changed);
        // The result is read twice, from a newly filled sheet and through GetProperty, because a
        // property can be on one and missing from the other.
        VornPropertyArray after;
        at().FillProperties(after);
        auto got = at().GetProperty(static_cast<int>(number));
        out << "  set " << number << (outside ? " outside " : " ") << done << " sheet "
            << Describe(after.GetByNumber(number)) << " get " << Describe(got.get()) << "\n";
      }
    }
    return out.str();
  }

  // Declared before m_formSet, which holds its address. Members are destroyed in reverse order, so
  // the fields outlive the form set.
  CVornFileINI m_fields;
  std::unique_ptr<VornFileSFM> m_formSet;
};

TEST_F(ControlProperties, EveryClassShowsReadsAndWritesItsPropertiesAsPinned) {
  std::ostringstream all;
  // Both theme settings are pinned because the screen's sheet depends on the override, showing
  // either WebFont or CSS File.
  for (int overrideTheme : {0, 1}) {
    for (const ClassCase& c : AllClasses()) {
      VornSearchScreen& screen = NewScreen(overrideTheme);
      std::unique_ptr<VornSearchControl> control = c.make();
      Prepare(*control);
      screen.InsertControl(std::move(control), -1);
      all << c.name << " (theme override " << overrideTheme << ")\n";
      // The return type must be spelled out. A lambda that deduces it would return by value, and
      // the writes would go to a copy instead of the control in the screen.
      all << Snapshot([&screen]() -> VornSearchControl& { return *screen.GetControl(0); });
      // A second control that never enters a screen pins the sheet a control builds without a
      // parent.
      auto loose = c.make();
      all << c.name << " loose\n" << DescribeSheet(*loose);
    }
    VornSearchScreen& screen = NewScreen(overrideTheme);
    all << "screen (theme override " << overrideTheme << ")\n";
    all << Snapshot([&screen]() -> VornSearchControl& { return screen; });
  }
  const std::string fixture = sfm_test::Fixture("control_properties.txt");
  // The file is written before it is read back, so a run with the variable set compares the text
  // with itself and passes. Only a run without it checks anything.
  if (std::getenv("VORN_REGOLD") != nullptr) vorn_test::WriteFile(fixture, all.str());
  EXPECT_EQ(all.str(), vorn_test::ReadFile(fixture));
}

// The value of a property as text, whatever its kind.
std::string ValueOf(const VornProperty& p) {
  // Joins every way of reading a value, so two properties compare equal only if all the readings
  // agree. Unlike Describe it asks for the web action whatever the type is.
  std::ostringstream out;
  out << p.GetStringValue() << "|" << PropertyText(p) << "|" << p.GetNumValue();
  for (const std::string& v : p.GetValues()) out << "[" << v << "]";
  for (const auto& script : p.GetScripts()) {
    for (const std::string& line : script) out << "{" << line << "}";
  }
  const CWebAction a = p.GetWebActionValue();
  out << a.GetAction() << a.GetURL() << a.GetParam1() << a.GetParam2() << a.GetTarget();
  return out.str();
}

// A value every class takes as it is (scripts that parse, an ID without
// points, a selection inside every combo's items).
void ChangeToTakenValue(VornProperty& p) {
  using P = VornProperty;
  switch (p.GetType()) {
    case P::PT_NUMBER:
      p.SetStringValue(std::to_string(p.GetMinValue() + 1));
      break;
    case P::PT_ID:
      // Free of points because SetID turns them into blanks: "a.b" is read back as "a b", and the
      // comparison with the value set would fail.
      p.SetStringValue("new id");
      break;
    case P::PT_SCRIPT:
      p.SetStringValue("{Search Title Field}{Search Body Field}");
      break;
    case P::PT_SCRIPTS:
      // Only the first script is changed. The extra one at index 5 that ChangeValue adds is left
      // out, since this value must come back exactly as given.
      p.SetValue(0, P::StringList{"Search Body Field"});
      break;
    case P::PT_CHOICE:
      // Field takes the second field, Dictionary Field the last: a
      // dictionary field equal to the search field reads as "same".
      if (p.GetNumber() == kPropField) {
        const int second = 1;
        p.SetValue(&second);
        break;
      }
      ChangeValue(p, false);
      break;
    default:
      ChangeValue(p, false);
  }
}

// Every row of every class's table: numbers unique, reached by name and
// number as the row says, a value set is the value read back, and values
// outside a range are refused, bounded or kept as the class does.
TEST_F(ControlProperties, EveryTableRowIsReachableAndGivesBackWhatWasSet) {
  std::vector<ClassCase> classes = AllClasses();
  // The screen joins the list for its name only. The loop tests the screen NewScreen returns, and
  // this factory is not called.
  classes.push_back({"screen", [] { return std::make_unique<VornSearchScreen>(); }});
  for (const ClassCase& c : classes) {
    SCOPED_TRACE(c.name);
    VornSearchScreen& screen = NewScreen(0);
    const bool isScreen = std::string(c.name) == "screen";
    if (!isScreen) {
      auto made = c.make();
      Prepare(*made);
      screen.InsertControl(std::move(made), -1);
    }
    auto control = [&]() -> VornSearchControl& { return isScreen ? screen : *screen.GetControl(0); };
    const PropertyTable& table = control().GetPropertyTable();
    std::set<int> numbers;
    std::set<std::string> names;
    for (const PropertyRow& row : table.Rows()) {
      SCOPED_TRACE(row.name);
      EXPECT_TRUE(numbers.insert(row.number).second) << "number twice: " << row.number;
      // These two stop the test instead of just failing it, because making and setting the
      // property further down relies on both functions.
      ASSERT_NE(row.get, nullptr);
      ASSERT_NE(row.set, nullptr);
      auto found = control().FindProperty(row.name);
      if (row.reach & PropertyRow::kByName) {
        // Names need to be unique only among rows reachable by name. Another row may repeat a
        // name, which is why the other branch accepts a found property with a different number.
        EXPECT_TRUE(names.insert(row.name).second);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetNumber(), static_cast<uint32_t>(row.number));
      } else {
        EXPECT_TRUE(found == nullptr || found->GetNumber() != static_cast<uint32_t>(row.number));
      }
      auto got = control().GetProperty(row.number);
      EXPECT_EQ(got != nullptr, (row.reach & PropertyRow::kByNumber) != 0);
      // Made from the row itself, so the value can be checked even when GetProperty does not give
      // out this number.
      std::unique_ptr<VornProperty> before = row.Make(control());
      EXPECT_EQ(before->GetName(), row.name);
      EXPECT_EQ(before->GetNumber(), static_cast<uint32_t>(row.number));
      if (row.kind != K::kWebAction) {
        EXPECT_EQ(before->GetGroup(), row.group);
      }
      if (row.number == kPropType) continue;  // locked, or replaces a combo: ControlFiles.PropertiesOfTheDesigner
      // A screen is in no screen: its placement and field rows, off its
      // sheet, are refused.
      if (isScreen && !row.IsOnSheet(control())) continue;

      VornProperty changed(before.get());
      ChangeToTakenValue(changed);
      // Success is not just 1: switching the screen's theme override answers 2.
      EXPECT_GE(control().SetProperty(changed), 1);
      // The property is made anew from the control, so the comparison sees what the control stored
      // and not the object that was passed in.
      EXPECT_EQ(ValueOf(*row.Make(control())), ValueOf(changed));
    }
  }
}

// Values outside a number's range: the editor keeps to the range; the
// controls take most as given, and bound or refuse a few.
TEST_F(ControlProperties, NumbersOutsideTheirRangeAreTakenBoundedOrRefusedAsEachClassDoes) {
  // `done` is what SetProperty returns and `readBack` the number the row gives afterwards. A
  // refused case has `done` 0 and the former value in `readBack`.
  struct Case {
    const char* control;
    int number;
    int value;
    int done;
    int readBack;
  };
  // The outcomes differ by class: a radio group of 16 or -1 becomes 0, a combo's item count is
  // held to 1..20, so 21 gives 20 and 0 gives 1, and a selection past the last item is refused,
  // leaving 0.
  const Case cases[] = {
      {"label", kPropHelpID, 70000, 1, 70000},
      {"label", kPropLeft, 900, 1, 900},
      {"radio", kPropRadioGroup, 16, 1, 0},
      {"radio", kPropRadioGroup, -1, 1, 0},
      {"previous combo", kPropComboItems, 21, 1, 20},
      {"previous combo", kPropComboItems, 0, 1, 1},
      {"previous combo", kPropSelection, 9, 0, 0},
      {"searches combo", kPropSelection, 4, 0, 0},
      {"searches combo", kPropSelection, 3, 1, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.control) + " " + std::to_string(k.number) + " " + std::to_string(k.value));
    // A new screen for each case keeps a value set by one case from becoming the starting value of
    // the next.
    VornSearchScreen& screen = NewScreen(0);
    for (const ClassCase& c : AllClasses()) {
      // The name has to match an entry of AllClasses, because the control at index 0 is used right
      // after the loop.
      if (std::string(c.name) == k.control) screen.InsertControl(c.make(), -1);
    }
    VornSearchControl& control = *screen.GetControl(0);
    const PropertyRow* row = control.GetPropertyTable().Find(k.number);
    ASSERT_NE(row, nullptr);
    std::unique_ptr<VornProperty> property = row->Make(control);
    property->SetStringValue(std::to_string(k.value));
    EXPECT_EQ(control.SetProperty(*property), k.done);
    EXPECT_EQ(row->Make(control)->GetNumValue(), k.readBack);
  }
}

}  // namespace
