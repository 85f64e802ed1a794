/*
 * Checks VornProperty, a named value whose type decides how it is parsed, shown and accessed;
 * CWebAction, the action such a property can hold; and VornPropertyArray, which owns properties
 * and offers them in several views. Small factory functions build the properties, and tables of
 * cases run through the same checks. A property's number and group are its identity, and the array
 * orders and looks up by them. A subclass that counts destructions shows which properties the
 * array has deleted and which remain the caller's.
 */
#include "support/project/properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using StringList = VornProperty::StringList;
using ScriptList = VornProperty::ScriptList;

// ---- VornProperty: text forms ----

struct TextCase {
  const char* label;
  // A function and not a finished property, so that the property is built when its row runs.
  std::function<VornProperty()> make;
  std::string text;
  int result;                           // of SetStringValue
  std::string shown;                    // GetStringValue afterwards
  // Left empty where the row makes no statement about the number; the check is then skipped. The
  // list below works the same way.
  std::optional<int> num;               // GetIntValue afterwards
  std::optional<StringList> list;       // GetValues afterwards
};

// The arguments after the name are value, minimum, maximum, number, group and flags.
VornProperty Number(int v = 3) { return VornProperty("N", v, 0, 100, 1, 0, 0); }
VornProperty Text(VornProperty::PropertyType t, const std::string& v = "old") {
  return VornProperty("S", v, 1, 0, 0, t);
}
// The start values "Old" and 8 differ from the fallback size 10, so a failed parse can be told
// from an untouched property.
VornProperty TextNum(VornProperty::PropertyType t) { return VornProperty("F", 8, "Old", 1, 0, 0, t); }
// The type of the second argument picks the constructor: an int makes a yes/no property, while the
// uint32_t in Color below makes a colour. Changing either parameter type would silently build the
// other kind.
VornProperty YesNo(int v) { return VornProperty("B", v, 1u, 0u, 0); }
VornProperty Color(uint32_t c) { return VornProperty("C", c, 1u, 0u, 0); }
// The starting item "z" shows that setting text replaces the list and does not append to it.
VornProperty List(VornProperty::PropertyType t, StringList v = {"z"}) {
  return VornProperty("L", v, 1, 0, 0, t);
}
// A selection of -1 means that none of the three choices is selected.
VornProperty Choice(int selected = -1) {
  return VornProperty("A", selected, StringList{"Left", "Center", "Right"}, 1, 0, 0);
}

// A result of 0 does not always mean that the property kept its value. Yes/no, colour and choice
// properties do keep it. The text-and-number types take the whole text with size 10, and a list
// keeps the items read before the unclosed one.
TEST(VornPropertyText, SetAndGetByType) {
  using P = VornProperty;
  // Colours hold red in the low byte: (255,0,16) is 255 + 0 * 256 + 16 * 65536 = 0x1000FF. A text
  // with a number splits at its last blank, so "Times New Roman 12" gives 12, while the comma form
  // splits at the first comma: "a, 3,4" leaves " 3,4", which parses as 3. List reading stops
  // without an error at the first character that is not an opening brace, so "x{a}" succeeds with
  // no items.
  const std::vector<TextCase> cases = {
      {"number", [] { return Number(); }, "42", 1, "42", 42, {}},
      {"number from junk", [] { return Number(); }, "abc", 1, "0", 0, {}},
      {"number, digits then junk", [] { return Number(); }, " -7px", 1, "-7", -7, {}},
      {"number saturates", [] { return Number(); }, "99999999999", 1, "2147483647", INT32_MAX, {}},
      {"number ignores range", [] { return Number(); }, "500", 1, "500", 500, {}},
      {"web action refuses text", [] { return P("W", CWebAction(), 1); }, "Search", 0,
       "Web Action", {}, {}},
      {"string", [] { return Text(P::PT_STRING); }, "hello world", 1, "hello world", {}, {}},
      {"file", [] { return P("F", "a.gif", "*.gif", 0, 1, 0, 0); }, "/x/b.png", 1, "/x/b.png",
       {}, {}},
      {"id", [] { return Text(P::PT_ID); }, "Form 1", 1, "Form 1", {}, {}},
      {"text and number at last blank", [] { return TextNum(P::PT_TEXT_AND_NUMBER); },
       "Times New Roman 12", 1, "Times New Roman 12", 12, {}},
      {"text and number without blank", [] { return TextNum(P::PT_TEXT_AND_NUMBER); }, "Arial",
       0, "Arial 10", 10, {}},
      {"text comma number", [] { return TextNum(P::PT_TEXT_COMMA_NUMBER); }, "Arial,12", 1,
       "Arial 12", 12, {}},
      {"text comma number at first comma", [] { return TextNum(P::PT_TEXT_COMMA_NUMBER); },
       "a, 3,4", 1, "a 3", 3, {}},
      {"text comma number without comma", [] { return TextNum(P::PT_TEXT_COMMA_NUMBER); },
       "Arial 12", 0, "Arial 12 10", 10, {}},
      {"yes", [] { return YesNo(0); }, "Yes", 1, "Yes", 1, {}},
      {"no", [] { return YesNo(1); }, "No", 1, "No", 0, {}},
      {"lower-case yes refused", [] { return YesNo(0); }, "yes", 0, "No", 0, {}},
      {"lower-case no refused", [] { return YesNo(1); }, "no", 0, "Yes", 1, {}},
      {"colour, red in low byte", [] { return Color(0u); }, "(255,0,16)", 1, "(255,0,16)",
       0x1000FF, {}},
      {"colour with blanks", [] { return Color(0u); }, "( 1, 2, 3)", 1, "(1,2,3)", 0x030201, {}},
      {"colour component too big", [] { return Color(0x030201u); }, "(256,0,0)", 0, "(1,2,3)",
       0x030201, {}},
      {"colour component negative", [] { return Color(0x030201u); }, "(-1,0,0)", 0, "(1,2,3)",
       0x030201, {}},
      {"colour with two parts", [] { return Color(0x030201u); }, "(1,2)", 0, "(1,2,3)",
       0x030201, {}},
      {"colour unclosed", [] { return Color(0x030201u); }, "(1,2,3", 0, "(1,2,3)", 0x030201, {}},
      {"colour trailing junk", [] { return Color(0x030201u); }, "(1,2,3)x", 0, "(1,2,3)",
       0x030201, {}},
      {"colour empty", [] { return Color(0x030201u); }, "", 0, "(1,2,3)", 0x030201, {}},
      {"list of two", [] { return List(P::PT_LIST); }, "{a}{b}", 1, "", {}, StringList{"a", "b"}},
      {"list with empty item", [] { return List(P::PT_LIST); }, "{}{b}", 1, "", {},
       StringList{"", "b"}},
      {"list not starting with a brace", [] { return List(P::PT_LIST); }, "x{a}", 1, "", {},
       StringList{}},
      {"list with unclosed item", [] { return List(P::PT_LIST); }, "{a}{b", 0, "", {},
       StringList{"a"}},
      {"list stops at text between items", [] { return List(P::PT_LIST); }, "{a} {b}", 1, "",
       {}, StringList{"a"}},
      {"script lines", [] { return List(P::PT_SCRIPT); }, "{l1}{l2}", 1, "<Script>", {},
       StringList{"l1", "l2"}},
      {"choice found", [] { return Choice(); }, "Center", 1, "Center", 1, {}},
      {"choice case differs", [] { return Choice(2); }, "center", 0, "Right", 2, {}},
      {"choice unknown", [] { return Choice(); }, "Middle", 0, "", -1, {}},
      {"scripts refuse text", [] { return P("X", ScriptList{{"a"}}, 1, 0, 0); }, "{a}", 0, "",
       {}, {}},
      {"undefined refuses text", [] { return P(); }, "x", 0, "", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    VornProperty p = c.make();
    EXPECT_EQ(p.SetStringValue(c.text), c.result);
    // The shown text is checked after refused input too, to pin down what the property holds then.
    EXPECT_EQ(p.GetStringValue(), c.shown);
    if (c.num) {
      EXPECT_EQ(p.GetIntValue(), *c.num);
    }
    if (c.list) {
      EXPECT_EQ(p.GetValues(), *c.list);
    }
  }
}

TEST(VornPropertyText, NoEmptyGivesOneBlank) {
  EXPECT_EQ(Text(VornProperty::PT_STRING, "").GetStringValueNoEmpty(), " ");
  // A list has no text form of its own, so it counts as empty here even though it holds an item.
  EXPECT_EQ(List(VornProperty::PT_LIST).GetStringValueNoEmpty(), " ");
  EXPECT_EQ(Text(VornProperty::PT_STRING, "x").GetStringValueNoEmpty(), "x");
}

TEST(VornPropertyText, ChoiceWithSelectionOutsideTheChoicesShowsNothing) {
  // The constructor accepts any selection. With three choices the valid indexes are 0 to 2, so 3
  // is the first one past the end.
  EXPECT_EQ(Choice(3).GetStringValue(), "");
  EXPECT_EQ(Choice(-5).GetStringValue(), "");
  EXPECT_EQ(Choice(0).GetStringValue(), "Left");
}

// ---- VornProperty: construction ----

TEST(VornPropertyConstruction, EachConstructorSetsTypeAndDefaults) {
  using P = VornProperty;
  const VornProperty undefined;
  EXPECT_EQ(undefined.GetType(), P::PT_NONE);
  EXPECT_EQ(undefined.GetName(), "Undefined");
  EXPECT_EQ(undefined.GetNumber(), 0u);
  // -1 stands for no range, as it does in text properties.
  EXPECT_EQ(undefined.GetMinValue(), -1);
  EXPECT_EQ(undefined.GetMaxValue(), -1);

  // This constructor takes no group, so the property lands in group 0.
  const P web("Web Action", CWebAction(CWebAction::SEARCH, "", 1, 2, "Result"), 22);
  EXPECT_EQ(web.GetType(), P::PT_WEBACTION);
  EXPECT_EQ(web.GetNumber(), 22u);
  EXPECT_EQ(web.GetGroup(), 0u);
  EXPECT_TRUE(web.GetWebActionValue().IsSearchAction());
  EXPECT_EQ(web.GetWebActionValue().GetTarget(), "Result");

  const P number("Left", 5, 0, 800, 2, 1, 0x30);
  EXPECT_EQ(number.GetType(), P::PT_NUMBER);
  EXPECT_EQ(number.GetMinValue(), 0);
  EXPECT_EQ(number.GetMaxValue(), 800);
  EXPECT_EQ(number.GetFlags(), 0x30);
  EXPECT_EQ(number.GetBroadType(), 1u);

  // Only exactly 1 counts as yes.
  EXPECT_EQ(P("B", 1, 7u, 1u, 0).GetIntValue(), 1);
  EXPECT_EQ(P("B", 2, 7u, 1u, 0).GetIntValue(), 0);
  EXPECT_EQ(P("B", 2, 7u, 1u, 0).GetType(), P::PT_YESNO);

  const P colour("Foreground Color", P::MakeColor(0x11, 0x22, 0x33), 8u, 1u, 0);
  EXPECT_EQ(colour.GetType(), P::PT_COLOR);
  // MakeColor takes red, green and blue in that order and puts red lowest: 0x11, 0x22, 0x33 become
  // 0x332211.
  EXPECT_EQ(colour.GetIntValue(), 0x332211);
  EXPECT_EQ(colour.GetStringValue(), "(17,34,51)");

  const P file("Picture", "a.bmp", "Pictures|*.bmp||", 7, 25, 1, 0);
  EXPECT_EQ(file.GetType(), P::PT_FILE);
  EXPECT_EQ(file.GetNumValue(), 1);  // any non-zero flag is kept as 1
  EXPECT_EQ(file.GetFileFilter(), "Pictures|*.bmp||");
  EXPECT_EQ(file.GetStringValue(), "a.bmp");

  const P choice("Align", 1, StringList{"Left", "Center"}, 12, 1, 0);
  EXPECT_EQ(choice.GetType(), P::PT_CHOICE);
  EXPECT_EQ(choice.GetValuesNumber(), 2);

  const P scripts("Actions", ScriptList{{"a", "b"}, {"c"}}, 24, 1, 0);
  EXPECT_EQ(scripts.GetType(), P::PT_SCRIPTS);
  EXPECT_EQ(scripts.GetValuesNumber(), 2);
  // A script's lines are not given as text; GetValue returns a fixed marker, and GetScripts
  // returns the lines.
  EXPECT_EQ(scripts.GetValue(0), "<script>");

  const P font("Font", 12, "Arial", 10, 1, 0, P::PT_TEXT_COMMA_NUMBER);
  // The comma matters when text is parsed; when shown, text and number are joined by a blank as in
  // the other type.
  EXPECT_EQ(font.GetStringValue(), "Arial 12");

  // The cast selects the constructor that takes a pointer, which treats null as a request for an
  // undefined property.
  const P fromNull(static_cast<const VornProperty*>(nullptr));
  EXPECT_EQ(fromNull.GetName(), "Undefined");
  const P fromPointer(&font);
  EXPECT_EQ(fromPointer.GetStringValue(), "Arial 12");
  EXPECT_EQ(fromPointer.GetNumber(), 10u);
}

TEST(VornPropertyConstruction, LockIsOneFlagBitAndSurvivesCopy) {
  // PF_LOCKED is the lowest bit, so the flags start as 0x41. Unlocking gives 0x40 and locking
  // again 0x41.
  VornProperty type("Type", "Button", 1, 0, VornProperty::PF_LOCKED | 0x40,
                    VornProperty::PT_STRING);
  EXPECT_TRUE(type.IsLocked());
  const VornProperty copy = type;
  EXPECT_TRUE(copy.IsLocked());
  type.SetLocked(false);
  EXPECT_FALSE(type.IsLocked());
  EXPECT_EQ(type.GetFlags(), 0x40);  // the caller's bits stay
  type.SetLocked(true);
  EXPECT_EQ(type.GetFlags(), 0x41);
  EXPECT_FALSE(Text(VornProperty::PT_STRING).IsLocked());
}

// ---- VornProperty: values by index, raw values, copying ----

TEST(VornPropertyValues, IndexedItemsAreBoundsChecked) {
  VornProperty list = List(VornProperty::PT_LIST, {"a", "b"});
  EXPECT_EQ(list.GetValue(1), "b");
  EXPECT_EQ(list.GetValue(2), "");
  EXPECT_EQ(list.GetValue(-1), "");
  // A property that is not a list answers with an empty string, the same as an index out of range.
  EXPECT_EQ(Text(VornProperty::PT_STRING).GetValue(0), "");

  // The list has two items, so index 3 first adds an empty item at 2 and then stores "d" at 3.
  EXPECT_EQ(list.SetValue(3, std::string("d")), 1);  // grows with empty items
  EXPECT_EQ(list.GetValues(), (StringList{"a", "b", "", "d"}));
  EXPECT_EQ(list.SetValue(-1, std::string("x")), 0);
  // The limit itself is already refused, so the highest usable index is kMaxListItems - 1. This
  // keeps one large index from filling a list with empty items.
  EXPECT_EQ(list.SetValue(VornProperty::kMaxListItems, std::string("x")), 0);
  EXPECT_EQ(list.GetValuesNumber(), 4);

  VornProperty text = Text(VornProperty::PT_STRING);
  EXPECT_EQ(text.SetValue(0, std::string("x")), 0);  // not a list
  EXPECT_TRUE(text.GetValues().empty());
}

TEST(VornPropertyValues, RemoveValueWorksOnListsAndScriptLines) {
  struct Case {
    const char* label;
    VornProperty::PropertyType type;
    int n;
    int result;
    StringList after;
  };
  const std::vector<Case> cases = {
      {"list middle", VornProperty::PT_LIST, 1, 1, {"a", "c"}},
      {"script first line", VornProperty::PT_SCRIPT, 0, 1, {"b", "c"}},
      {"past the end", VornProperty::PT_LIST, 3, 0, {"a", "b", "c"}},
      {"negative", VornProperty::PT_SCRIPT, -1, 0, {"a", "b", "c"}},
      {"choices are not removable", VornProperty::PT_CHOICE, 0, 0, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The same three items are built under each type, so a difference in the result comes from the
    // type or the index.
    VornProperty p("L", StringList{"a", "b", "c"}, 1, 0, 0, c.type);
    EXPECT_EQ(p.RemoveValue(c.n), c.result);
    EXPECT_EQ(p.GetValues(), c.after);
  }
  VornProperty scripts("X", ScriptList{{"a"}, {"b"}}, 1, 0, 0);
  // Whole scripts cannot be removed this way: RemoveValue works on the lines of a PT_SCRIPT, not
  // on the entries of a PT_SCRIPTS.
  EXPECT_EQ(scripts.RemoveValue(0), 0);
  EXPECT_EQ(scripts.GetValuesNumber(), 2);
}

TEST(VornPropertyValues, ScriptsAreReplacedOrAppended) {
  VornProperty p("X", ScriptList{{"a"}}, 1, 0, 0);
  EXPECT_EQ(p.SetValue(0, StringList{"x", "y"}), 1);
  // Scripts do not fill gaps as lists do: with one entry present, index 7 stores the new script at
  // index 1.
  EXPECT_EQ(p.SetValue(7, StringList{"z"}), 1);  // beyond the end: appended once
  EXPECT_EQ(p.SetValue(-1, StringList{"w"}), 0);
  EXPECT_EQ(p.GetScripts(), (ScriptList{{"x", "y"}, {"z"}}));
}

TEST(VornPropertyValues, RawValueRoundTripsByType) {
  using P = VornProperty;
  // GetValue without an index gives an untyped pointer, and the property's type decides what it
  // points to: an int, characters, a StringList or a ScriptList. The caller must cast to the
  // matching type. For a number it points at the stored value, so writing through it changes the
  // property.
  P number = Number(5);
  *static_cast<int*>(number.GetValue()) = 9;
  EXPECT_EQ(number.GetNumValue(), 9);
  const int eleven = 11;
  number.SetValue(&eleven);
  EXPECT_EQ(number.GetNumValue(), 11);
  // The cast picks the overload for raw values. Null leaves a number as it was, but sets a yes/no
  // property to "No" further down.
  number.SetValue(static_cast<const void*>(nullptr));  // ignored
  EXPECT_EQ(number.GetNumValue(), 11);

  const P& constNumber = number;
  EXPECT_EQ(*static_cast<const int*>(constNumber.GetValue()), 11);

  P text = Text(P::PT_ID, "abc");
  EXPECT_STREQ(static_cast<const char*>(text.GetValue()), "abc");
  text.SetValue(static_cast<const void*>("xyz"));
  EXPECT_EQ(text.GetStringValue(), "xyz");

  P yes = YesNo(1);
  // For yes/no the pointer itself is the value: non-null means yes and null means no. It must not
  // be read through.
  EXPECT_NE(yes.GetValue(), nullptr);
  EXPECT_EQ(YesNo(0).GetValue(), nullptr);
  yes.SetValue(static_cast<const void*>(nullptr));
  EXPECT_EQ(yes.GetStringValue(), "No");

  P list = List(P::PT_LIST, {"a"});
  const StringList replacement{"p", "q"};
  list.SetValue(&replacement);
  EXPECT_EQ(*static_cast<StringList*>(list.GetValue()), replacement);

  P scripts("X", ScriptList{}, 1, 0, 0);
  const ScriptList two{{"a"}, {"b", "c"}};
  scripts.SetValue(&two);
  EXPECT_EQ(*static_cast<ScriptList*>(scripts.GetValue()), two);

  // A web action has no raw form; it is read through GetWebActionValue.
  EXPECT_EQ(P("W", CWebAction(), 1).GetValue(), nullptr);

  P retyped;
  const int colour = 0x0000FF;
  // The new type must apply before the pointer is read, because it decides how the pointer is
  // interpreted. 0x0000FF has its low byte full, which is pure red.
  retyped.SetTypeValue(P::PT_COLOR, &colour);
  EXPECT_EQ(retyped.GetStringValue(), "(255,0,0)");
}

TEST(VornPropertyValues, NumValueOnlyForNumberKinds) {
  using P = VornProperty;
  EXPECT_EQ(Number(4).GetNumValue(), 4);
  EXPECT_EQ(TextNum(P::PT_TEXT_AND_NUMBER).GetNumValue(), 8);
  EXPECT_EQ(TextNum(P::PT_TEXT_COMMA_NUMBER).GetNumValue(), 8);
  // Yes/no, colour and choice properties also hold an integer, but GetNumValue reports 0 for them;
  // GetIntValue returns it.
  EXPECT_EQ(YesNo(1).GetNumValue(), 0);
  EXPECT_EQ(Color(0xFFu).GetNumValue(), 0);
  EXPECT_EQ(Choice(2).GetNumValue(), 0);
}

TEST(VornPropertyValues, RangeSettersApplyToNumbersOnly) {
  VornProperty number = Number();
  number.SetMinValue(10);
  number.SetMaxValue(20);
  EXPECT_EQ(number.GetMinValue(), 10);
  EXPECT_EQ(number.GetMaxValue(), 20);
  VornProperty text = Text(VornProperty::PT_STRING);
  // The calls are ignored without an error, so the range stays at -1.
  text.SetMinValue(10);
  text.SetMaxValue(20);
  EXPECT_EQ(text.GetMinValue(), -1);
  EXPECT_EQ(text.GetMaxValue(), -1);
}

TEST(VornPropertyValues, AssignmentIsDeepAndCopyValueCopiesOnlyTheValue) {
  VornProperty original("Actions", ScriptList{{"a"}}, 24, 1, VornProperty::PF_LOCKED);
  VornProperty copy = original;
  // The script list must be duplicated by the copy; with shared storage this change would show up
  // in the original.
  copy.SetValue(0, StringList{"changed"});
  EXPECT_EQ(original.GetScripts(), (ScriptList{{"a"}}));
  EXPECT_TRUE(copy.IsLocked());
  EXPECT_EQ(copy.GetName(), "Actions");

  VornProperty target("Target", CWebAction(CWebAction::OPEN_URL, "http://x/", -1, -1, ""), 5);
  VornProperty source("Source", 3, "Verdana", 9, 2, 0, VornProperty::PT_TEXT_AND_NUMBER);
  // The source's number 3 arrives, but name, property number, type and web action stay the
  // target's. The target is therefore still a web action that also carries the integer 3.
  target.CopyValue(source);
  EXPECT_EQ(target.GetName(), "Target");
  EXPECT_EQ(target.GetNumber(), 5u);
  EXPECT_EQ(target.GetType(), VornProperty::PT_WEBACTION);
  EXPECT_TRUE(target.GetWebActionValue().IsOpenUrlAction());  // not a value part
  EXPECT_EQ(target.GetIntValue(), 3);
}

TEST(VornPropertyOrder, EqualityByNumberAndGroupOrderByGroupThenNumber) {
  const VornProperty a("a", "", 5, 1, 0, VornProperty::PT_STRING);
  // This property differs from the first in name, type and value, yet has the same number 5 and
  // group 1, which makes the two equal.
  const VornProperty sameKey("other name", 9, 0, 9, 5, 1, 0);
  const VornProperty otherGroup("a", "", 5, 2, 0, VornProperty::PT_STRING);
  const VornProperty lowerNumberHigherGroup("a", "", 1, 2, 0, VornProperty::PT_STRING);
  EXPECT_TRUE(a == sameKey);
  EXPECT_TRUE(a != otherGroup);
  EXPECT_TRUE(a == &sameKey);
  // A null pointer compares as unequal and is not dereferenced.
  EXPECT_FALSE(a == static_cast<const VornProperty*>(nullptr));
  // The group decides first: group 1 comes before group 2 although number 5 is greater than 1.
  EXPECT_TRUE(a < lowerNumberHigherGroup);
  EXPECT_TRUE(a < &otherGroup);
  EXPECT_FALSE(otherGroup < a);
}

// ---- CWebAction ----

TEST(CWebActionTest, DefaultsNamesAndEquality) {
  CWebAction none;
  EXPECT_EQ(none.GetAction(), "");
  EXPECT_EQ(none.GetParam1(), -1);
  EXPECT_EQ(none.GetParam2(), -1);
  EXPECT_FALSE(none.IsSearchAction());

  // A row ties a setter to the query that must then hold and to the action name it stores, called
  // through member pointers.
  struct Setter {
    void (CWebAction::*set)();
    bool (CWebAction::*is)() const;
    const char* name;
  };
  const std::vector<Setter> setters = {
      {&CWebAction::SetSearchAction, &CWebAction::IsSearchAction, "Search"},
      {&CWebAction::SetResetAction, &CWebAction::IsResetAction, "Reset Form"},
      {&CWebAction::SetOpenDictionaryAction, &CWebAction::IsOpenDictionaryAction,
       "Open Dictionary"},
      {&CWebAction::SetProxAssistantAction, &CWebAction::IsProxAssistantAction,
       "Proximity Assistant"},
      {&CWebAction::SetOpenUrlAction, &CWebAction::IsOpenUrlAction, "Open URL"},
  };
  for (const auto& s : setters) {
    SCOPED_TRACE(s.name);
    CWebAction action;
    (action.*s.set)();
    EXPECT_EQ(action.GetAction(), s.name);
    EXPECT_TRUE((action.*s.is)());
    // One blank added to the stored name is enough to make the query fail.
    action.SetAction(std::string(s.name) + " ");
    EXPECT_FALSE((action.*s.is)());
  }
  CWebAction lower("search", "", -1, -1, "");
  EXPECT_FALSE(lower.IsSearchAction());  // names match exactly

  const CWebAction base(CWebAction::OPEN_URL, "http://Host/Page", 1, 2, "Main");
  // Equality is looser than the queries: action name and URL are compared without regard to case.
  // The target's case and both parameters do count.
  EXPECT_TRUE(base == CWebAction("open url", "HTTP://host/page", 1, 2, "Main"));
  EXPECT_FALSE(base == CWebAction("Open URL", "http://Host/Page", 1, 2, "main"));
  EXPECT_FALSE(base == CWebAction("Open URL", "http://Host/Page", 1, 3, "Main"));
  EXPECT_FALSE(base == CWebAction("Open URL", "http://Host/Page2", 1, 2, "Main"));
  CWebAction assigned;
  assigned = base;
  EXPECT_TRUE(assigned == base);
  EXPECT_EQ(assigned.GetParam1(), 1);
}

// ---- VornPropertyArray ----

// A property that counts its destructions, to see what the array deletes.
int g_destroyed = 0;
// The array deletes through VornProperty pointers, so the count depends on the base class having a
// virtual destructor.
struct CountedProperty : VornProperty {
  // The name doubles as the text value, so a property named "p1" also shows "p1".
  CountedProperty(const std::string& name, uint32_t number, uint32_t group)
      : VornProperty(name, name, number, group, 0, PT_STRING) {}
  ~CountedProperty() override { ++g_destroyed; }
};

// Returns a bare pointer. The array owns it once it has accepted it; after a refusal the caller
// must still delete it. Without a name it is called "p" plus its number.
VornProperty* Make(uint32_t number, uint32_t group = 0, const std::string& name = "") {
  return new CountedProperty(name.empty() ? "p" + std::to_string(number) : name, number, group);
}

// Goes through GetSize and the index operator, so it lists what the current view shows and not
// necessarily the whole array.
std::vector<uint32_t> Numbers(const VornPropertyArray& a) {
  std::vector<uint32_t> out;
  for (int i = 0; i < a.GetSize(); ++i) out.push_back(a[i]->GetNumber());
  return out;
}

class PropertyArrayTest : public ::testing::Test {
 protected:
  // The counter is global and carries over between tests, including what the previous array
  // deleted on its way out.
  void SetUp() override { g_destroyed = 0; }
  VornPropertyArray array;
};

TEST_F(PropertyArrayTest, KeepsNumberOrderAndFindsByNumber) {
  EXPECT_EQ(array.Add(Make(5)), 1);
  EXPECT_EQ(array.Add(Make(2)), 1);
  EXPECT_EQ(array.Add(Make(9)), 1);
  EXPECT_EQ(Numbers(array), (std::vector<uint32_t>{2, 5, 9}));
  // The argument's type selects the lookup: unsigned means a property number and signed means a
  // position. GetAt(9u) finds number 9, which is at position 2.
  EXPECT_EQ(array.GetAt(9u), array.GetAt(2));
  EXPECT_EQ(array.GetAt(4u), nullptr);
  EXPECT_EQ(array.GetAt(3), nullptr);
  EXPECT_EQ(array.GetAt(-1), nullptr);
  EXPECT_EQ(array.GetByName("p5"), array.GetAt(1));
  EXPECT_EQ(array.GetByName("P5"), nullptr);
  CountedProperty probe("probe", 9, 7);
  // Find goes by the number alone: the probe is in group 7, the stored property in group 0. The
  // result is a position, or -1.
  EXPECT_EQ(array.Find(&probe), 2);
  CountedProperty missing("probe", 4, 0);
  EXPECT_EQ(array.Find(&missing), -1);
  EXPECT_EQ(array.Find(nullptr), -1);
}

TEST_F(PropertyArrayTest, DuplicateNumberAndGroupIsRefusedAndStaysTheCallers) {
  ASSERT_EQ(array.Add(Make(3, 1)), 1);
  // Add will refuse this one, so a unique_ptr holds it and deletes it at the end of the test.
  std::unique_ptr<VornProperty> twin(Make(3, 1, "twin"));
  EXPECT_EQ(array.Add(twin.get()), 0);
  // std::move is just a cast; the array empties the pointer when it accepts the property, which it
  // does not do here.
  EXPECT_EQ(array.Add(std::move(twin)), 0);
  ASSERT_NE(twin, nullptr);  // not taken
  EXPECT_EQ(array.GetSize(), 1);
  EXPECT_EQ(array.Add(nullptr), 0);

  // The same number in another group is a different property; it follows the
  // ones already there.
  EXPECT_EQ(array.Add(std::unique_ptr<VornProperty>(Make(3, 0, "other"))), 1);
  EXPECT_EQ(array.GetSize(), 2);
  // The order is by number, and equal numbers stay in order of arrival, so group 0 does not move
  // ahead of group 1.
  EXPECT_EQ(array.GetAt(1)->GetName(), "other");
  EXPECT_EQ(array.GetAt(3u)->GetGroup(), 1u);  // the first with that number
}

class GroupedArrayTest : public PropertyArrayTest {
 protected:
  void SetUp() override {
    // The counter is reset first, then the array is filled out of order. The result is group 0
    // with 1 and 9, group 1 with 2 and 5, and group 3 with 4, 6 and 7.
    PropertyArrayTest::SetUp();
    // number: group
    for (auto [number, group] : std::vector<std::pair<uint32_t, uint32_t>>{
             {1, 0}, {7, 3}, {2, 1}, {4, 3}, {5, 1}, {9, 0}, {6, 3}}) {
      ASSERT_EQ(array.Add(Make(number, group)), 1);
    }
  }
};

TEST_F(GroupedArrayTest, GroupViewCountsAndIndexesOneGroup) {
  // From here on size, positions and number lookups see group 3 alone, until another view is set.
  array.SetBroadType(3);
  EXPECT_EQ(array.GetSize(), 3);
  EXPECT_EQ(Numbers(array), (std::vector<uint32_t>{4, 6, 7}));
  EXPECT_EQ(array.GetAt(0)->GetNumber(), 4u);
  EXPECT_EQ(array.GetAt(3), nullptr);
  EXPECT_EQ(array.GetAt(6u)->GetNumber(), 6u);  // by number within the group
  EXPECT_EQ(array.GetAt(2u), nullptr);          // number 2 is in group 1

  // A group without properties is a valid view and simply looks empty.
  array.SetBroadType(8);
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(array.GetAt(0), nullptr);

  array.SetGroupOrderView();
  // The groups follow each other as 0, 1 and 3, sorted by number inside: 1, 9, then 2, 5, then 4,
  // 6, 7.
  EXPECT_EQ(Numbers(array), (std::vector<uint32_t>{1, 9, 2, 5, 4, 6, 7}));
  array.SetAllView();
  EXPECT_EQ(Numbers(array), (std::vector<uint32_t>{1, 2, 4, 5, 6, 7, 9}));
}

TEST_F(GroupedArrayTest, GroupLookupsNeedTheExactNumberAndAValidIndex) {
  struct Case {
    uint32_t group;
    uint32_t number;
    std::optional<uint32_t> found;
  };
  // The misses cover a gap between two numbers (3 between 2 and 5), a number below the first, one
  // above the last and a group that does not exist. A search that returned the nearest neighbour
  // would fail here.
  for (const Case& c : std::vector<Case>{
           {1, 5, 5}, {1, 2, 2}, {1, 3, {}}, {1, 0, {}}, {3, 7, 7}, {3, 8, {}}, {2, 2, {}}}) {
    SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.number));
    VornProperty* p = array.GetByNumber(c.group, c.number);
    ASSERT_EQ(p != nullptr, c.found.has_value());
    if (p) {
      EXPECT_EQ(p->GetNumber(), *c.found);
    }
  }
  // The first argument is the group and the second a position inside it, from 0: group 3 holds 4,
  // 6, 7, so position 1 is number 6. The current view plays no part.
  EXPECT_EQ(array.GetByIndex(3u, 1)->GetNumber(), 6u);
  EXPECT_EQ(array.GetAt(3u, 2)->GetNumber(), 7u);
  EXPECT_EQ(array.GetAt(3u, 3), nullptr);
  EXPECT_EQ(array.GetAt(3u, -1), nullptr);
  EXPECT_EQ(array.GetAt(4u, 0), nullptr);
}

TEST_F(GroupedArrayTest, RemoveTakesThePropertyOutOfBothOrdersAndDeletesIt) {
  // The argument is a number, not a position; position 4 would have been number 6.
  array.Remove(4);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(array.GetSize(), 6);
  array.SetBroadType(3);
  // The group view must lose the property too, or it would keep a pointer to a deleted object.
  EXPECT_EQ(Numbers(array), (std::vector<uint32_t>{6, 7}));
  array.Remove(100);  // nothing to remove
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(GroupedArrayTest, ReplaceSwapsInPlaceAndDeletesTheOldOne) {
  // Number 2 moves from group 1 to group 3 with its replacement.
  EXPECT_EQ(array.Replace(Make(2, 3, "new")), 1);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(array.GetAt(1)->GetName(), "new");
  array.SetBroadType(3);
  EXPECT_EQ(Numbers(array), (std::vector<uint32_t>{2, 4, 6, 7}));
  array.SetBroadType(1);
  EXPECT_EQ(Numbers(array), (std::vector<uint32_t>{5}));
  // Back to all properties, so that position 0 below is number 1 and not the first of group 1.
  array.SetAllView();

  std::unique_ptr<VornProperty> stray(Make(50));
  // A result of -1 means that nothing was taken, so the unique_ptr still has to delete the
  // property.
  EXPECT_EQ(array.Replace(stray.get()), -1);  // no such number: still ours

  VornProperty* same = array.GetAt(0);
  EXPECT_EQ(array.Replace(same), 0);  // replacing by itself deletes nothing
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(array.Replace(nullptr), -1);
}

TEST_F(PropertyArrayTest, IdentifyingPropertyIsKeptApartAndOwned) {
  ASSERT_EQ(array.Add(Make(1)), 1);
  auto* id = new VornProperty("ID", "Search1", 0, 0, 0, VornProperty::PT_ID);
  // The PT_ID property goes to its own slot instead of the ordered list; -2 reports this, and the
  // array owns it from then on.
  EXPECT_EQ(array.Replace(id), -2);
  EXPECT_EQ(array.GetID(), id);
  EXPECT_EQ(array.GetSize(), 1);  // not among the ordered properties

  // This deletes the first identifier, a plain VornProperty that is not counted. The next call
  // deletes a counted one, which brings the counter to 1.
  array.SetID(Make(0));
  array.SetID(Make(0));  // deletes the previous one
  EXPECT_EQ(g_destroyed, 1);
  // Setting the present identifier again must not delete it first, or the array would keep a
  // dangling pointer.
  array.SetID(array.GetID());  // the same one again: kept
  EXPECT_EQ(g_destroyed, 1);

  array.RemoveAll();
  // One was deleted before; RemoveAll adds the property with number 1 and the last identifier,
  // making 3.
  EXPECT_EQ(g_destroyed, 3);
  EXPECT_EQ(array.GetID(), nullptr);
  EXPECT_EQ(array.GetSize(), 0);
}

TEST_F(GroupedArrayTest, CopyIsDeepAndLeavesOutTheIdAndTheView) {
  array.SetID(new VornProperty("ID", "x", 0, 0, 0, VornProperty::PT_ID));
  array.SetBroadType(3);

  VornPropertyArray copy;
  // The target gets an identifier of its own, to show that assignment clears it as well as not
  // copying the source's.
  copy.SetID(Make(0));
  copy = array;
  EXPECT_EQ(copy.GetID(), nullptr);  // its own identifier went with RemoveAll
  // The source shows three properties in its group view, but all seven are copied.
  EXPECT_EQ(copy.GetSize(), 7);      // all-properties view
  EXPECT_EQ(Numbers(copy), (std::vector<uint32_t>{1, 2, 4, 5, 6, 7, 9}));
  // The change goes to the copy; the source's property must still show "p1", so the two arrays
  // cannot share objects.
  copy.GetAt(0)->SetStringValue("changed");
  array.SetAllView();
  EXPECT_EQ(array.GetAt(0)->GetStringValue(), "p1");

  const VornPropertyArray constructed(array);
  EXPECT_EQ(constructed.GetSize(), 7);
  copy.SetBroadType(1);
  EXPECT_EQ(copy.GetSize(), 2);  // the copy keeps the groups

  VornPropertyArray& self = copy;
  // Clearing the target before copying would lose everything here. The size stays 2, so the view
  // of group 1 is kept too, unlike in a real copy.
  copy = self;
  EXPECT_EQ(copy.GetSize(), 2);
}

}  // namespace
