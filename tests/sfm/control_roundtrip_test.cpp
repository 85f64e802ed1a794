// Every kind of control through save and load, the factory, the loaders'
// refusals and bounds, and the property interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "sfm/form_set.h"
#include "sfm/screen_script.h"
#include "sfm/search_buttons.h"
#include "sfm/search_combos.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm_test_util.h"
#include "support/project/ini_worker.h"
#include "support/project/properties.h"

namespace {

using namespace vorn::calvora;
namespace fs = std::filesystem;
using vorn_test::ReadFile;
using vorn_test::WriteFile;

// Common fields that differ from every default.
void FillCommon(VornSearchControl& c, const std::string& id) {
  // Callers pass an ID containing a point, so the round trip also covers its change to a blank.
  c.SetID(id);
  c.SetRect(11, 12, 130, 24);
  c.SetVisible(0);
  c.SetEnabled(0);
  c.SetForeColor(0x102030);
  c.SetBackColor(0x405060);
  c.SetWebFont("Verdana, sans-serif");
  c.SetFont("Courier", 12);
  c.SetTextValue("some text");
  c.SetAlign(kAlignRight, kAlignBottom);
  // Field and dictionary field must differ here. The loader turns a dictionary field equal to the
  // field into -1, and the check for 4 would fail.
  c.SetField(3);
  c.SetDictionaryField(4);
  c.SetHelpID(77);
  c.SetDirection(1);
}

// `type` is the text kept under the Control Type key and returned by GetTypeName, so it must match
// the class's own name letter for letter.
struct KindCase {
  const char* type;
  std::function<std::unique_ptr<VornSearchControl>()> make;
};

// The order is part of the test: the round trip fetches controls by index, such as 1 for the
// label, 7 for the button and 11 for the radio. A new kind belongs at the end unless those indexes
// are changed with it, and any addition also changes the pinned file.
std::vector<KindCase> AllKinds() {
  return {
      {"Edit", [] { return std::make_unique<VornSearchEdit>(ControlParams{}, 1); }},
      {"Label",
       [] {
         auto l = std::make_unique<VornSearchLabel>(ControlParams{}, "pictures/back.gif", 1);
         // The address has "=" and "&" in its value, so a reader that split the line at a later
         // "=" would lose part of it.
         l->SetHREF("http://example.com/?a=1&b=2");
         return l;
       }},
      {"List Box",
       [] {
         auto l = std::make_unique<VornSearchList>();
         // The search words and the display words differ in case only, so mixing up the two lists
         // would still be noticed.
         l->SetLists({"vacuum", "analyze"}, {"Vacuum", "Analyze"}, 1);
         return l;
       }},
      {"Previous Combo Box", [] { return std::make_unique<VornSearchComboPrevious>(); }},
      {"Searches Combo Box",
       [] {
         auto c = std::make_unique<VornSearchComboSearches>();
         c->SetItems({"First", "Second"});
         c->SetSearchItems({"first", "second"});
         return c;
       }},
      {"Action Combo Box",
       [] {
         auto c = std::make_unique<VornSearchComboAction>();
         // The scripts have different lengths, one line and two, and the last line carries quotes
         // and "=", which must pass through the file unharmed.
         c->SetScripts({{"Search Title Field"}, {"Define v as String", "Set v=\"x\""}});
         c->SetItems({"Search it", "Set it"});
         return c;
       }},
      {"Bitmap Button",
       [] {
         auto b = std::make_unique<VornSearchBitmapButton>();
         // Only slots 0 and 2 are filled. The gaps let the test tell slot 1, which falls back to
         // the normal picture, from slot 5, which stays empty.
         b->SetPicture(0, "normal.png");
         b->SetPicture(2, "focused.png");
         b->SetStretch(1);
         return b;
       }},
      {"Button",
       [] {
         VornScript script;
         // A comma, inner quotes and a dash are characters a careless writer or reader could split
         // or strip.
         script.Parse({"Open Dictionary Title Field,3", "Run \"my tool\" -v"});
         return std::make_unique<VornSearchButton>(ControlParams{}, &script,
                                                   CWebAction("Open URL", "http://example.com/x", 5, 6, "target"), 1);
       }},
      {"Frame", [] { return std::make_unique<VornSearchFrame>(); }},
      {"Bitmap",
       [] {
         auto b = std::make_unique<VornSearchBitmap>();
         b->SetPicture("logo.png");
         b->SetHREF("/home");
         return b;
       }},
      {"Previous searches", [] { return std::make_unique<CVornSearchPrevSrch>(); }},
      {"Radio",
       [] {
         auto r = std::make_unique<VornSearchRadioButton>(7, 0);
         r->SetCheckLines({"Set Title Field.Text=\"radio\""});
         return r;
       }},
  };
}

class ControlFiles : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so no test writes files when
  // the temporary folder could not be made.
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }
  // Every step of a test uses this one path, so each write or save replaces what was there before.
  // Text needed later has to be read into a string first.
  std::string File() const { return m_folder.File("controls.sfm"); }
  vorn_test::TempFolder m_folder{"sfm-controls"};
};

// A screen holding one control of every kind is saved, loaded into a new
// screen and saved again: both files are the same bytes, and every control
// comes back as its own class with its fields.
TEST_F(ControlFiles, EveryKindSurvivesSaveAndLoad) {
  VornFileSFM formSet;
  auto screen = std::make_unique<VornSearchScreen>(&formSet, "Main", 600, 400, 0xC0C0C0, "Arial", "Tahoma", 9,
                                                   "Search Main", "back.png");
  screen->SetCSSFile("main.css");
  screen->SetOverrideWebTheme(1);
  for (const KindCase& kind : AllKinds()) {
    std::unique_ptr<VornSearchControl> control = kind.make();
    FillCommon(*control, std::string(kind.type) + ".one");
    screen->InsertControl(std::move(control), -1);
  }
  // The screen is handed over last, with its controls already in it, because `screen` is null
  // after the move.
  formSet.InsertScreen(std::move(screen), -1);
  ASSERT_EQ(formSet.SaveAs(File()), 1);
  const std::string first = ReadFile(File());
  // The bytes themselves are pinned: form sets written before must read and
  // write back unchanged (VORN_REGOLD=1 writes the fixture again).
  const std::string pinned = sfm_test::Fixture("every_kind.sfm");
  // Written before the comparison, so with the variable set the next check holds by itself; the
  // load and second save below still test the result.
  if (std::getenv("VORN_REGOLD") != nullptr) WriteFile(pinned, first);
  EXPECT_EQ(first, ReadFile(pinned));

  // A separate form set is loaded, so nothing checked below can come from the objects that were
  // saved.
  VornFileSFM loaded;
  ASSERT_EQ(loaded.Load(File()), 1);
  ASSERT_EQ(loaded.GetScreenCount(), 1);
  VornSearchScreen* screen2 = loaded.GetScreen(0);
  EXPECT_EQ(screen2->GetCSSFile(), "main.css");
  EXPECT_EQ(screen2->IsOverrideWebTheme(), 1);
  EXPECT_EQ(screen2->GetBackgroundPicture(), "back.png");
  const std::vector<KindCase> kinds = AllKinds();
  // Fatal on a mismatch, since the loop uses the same index for the loaded controls and for
  // `kinds`.
  ASSERT_EQ(screen2->GetControlCount(), static_cast<int>(kinds.size()));
  for (int i = 0; i < screen2->GetControlCount(); ++i) {
    VornSearchControl* c = screen2->GetControl(i);
    SCOPED_TRACE(kinds[static_cast<size_t>(i)].type);
    EXPECT_EQ(GetTypeName(*c), kinds[static_cast<size_t>(i)].type);
    EXPECT_EQ(c->GetID(), std::string(kinds[static_cast<size_t>(i)].type) + " one");  // the point became a blank
    EXPECT_EQ(c->GetParent(), screen2);
    EXPECT_EQ(c->GetRawHeight(), 24);
    EXPECT_EQ(c->GetForeColor(), 0x102030u);
    EXPECT_EQ(c->GetFont(), "Courier");
    EXPECT_EQ(c->GetFontSize(), 12);
    EXPECT_EQ(c->GetText(), "some text");
    EXPECT_EQ(c->GetHelpID(), 77);
    EXPECT_EQ(c->GetDirection(), 1);
    EXPECT_EQ(c->IsEnabled(), 0);
    // FillCommon sets both fields on every control, but they are expected back only from the
    // classes that are bound to a field.
    if (c->IsBound()) {
      EXPECT_EQ(c->GetField(), 3);
      EXPECT_EQ(c->GetDictionaryField(), 4);
    }
  }
  auto* button = dynamic_cast<VornSearchButton*>(screen2->GetControl(7));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetScript().GetLines(),
            (std::vector<std::string>{"Open Dictionary Title Field,3", "Run \"my tool\" -v"}));
  EXPECT_EQ(button->GetWebAction(), CWebAction("Open URL", "http://example.com/x", 5, 6, "target"));
  EXPECT_EQ(button->IsDefault(), 1);
  auto* bitmapButton = dynamic_cast<VornSearchBitmapButton*>(screen2->GetControl(6));
  EXPECT_EQ(bitmapButton->GetPicturePath(1), "normal.png");  // empty: the normal picture
  EXPECT_EQ(bitmapButton->GetPicturePath(2), "focused.png");
  EXPECT_EQ(bitmapButton->GetPicturePath(5), "");
  EXPECT_EQ(bitmapButton->IsStretch(), 1);
  auto* searches = dynamic_cast<VornSearchComboSearches*>(screen2->GetControl(4));
  EXPECT_EQ(searches->GetDisplayItems(), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(searches->GetSearchItems(), (std::vector<std::string>{"first", "second"}));
  auto* action = dynamic_cast<VornSearchComboAction*>(screen2->GetControl(5));
  // The count is checked first with a fatal assertion because the script of item 1, the second
  // item, is dereferenced next.
  ASSERT_EQ(action->GetItemCount(), 2);
  EXPECT_EQ(action->GetItemScript(1)->GetLines(), (std::vector<std::string>{"Define v as String", "Set v=\"x\""}));
  auto* list = dynamic_cast<VornSearchList*>(screen2->GetControl(2));
  EXPECT_EQ(list->GetDisplayList(), (std::vector<std::string>{"Vacuum", "Analyze"}));
  auto* radio = dynamic_cast<VornSearchRadioButton*>(screen2->GetControl(11));
  EXPECT_EQ(radio->GetGroup(), 7);
  EXPECT_EQ(radio->GetCheckLines(), (std::vector<std::string>{"Set Title Field.Text=\"radio\""}));
  auto* label = dynamic_cast<VornSearchLabel*>(screen2->GetControl(1));
  EXPECT_EQ(label->GetHREF(), "http://example.com/?a=1&b=2");
  EXPECT_EQ(label->IsTransparent(), 1);

  // Saving over the same path is harmless, as the first bytes are held in `first`. Equal bytes
  // show that loading lost nothing the writer puts out and added nothing to it.
  ASSERT_EQ(loaded.SaveAs(File()), 1);
  EXPECT_EQ(ReadFile(File()), first);

  // A copy of the screen clones every child with their fields.
  VornSearchScreen copy(*screen2);
  ASSERT_EQ(copy.GetControlCount(), screen2->GetControlCount());
  // The clone's parent must be the copy. If it still pointed to the source screen, it would dangle
  // once that screen was gone.
  EXPECT_EQ(copy.GetControl(7)->GetParent(), &copy);
  EXPECT_EQ(dynamic_cast<VornSearchButton*>(copy.GetControl(7))->GetScript().GetLines(),
            button->GetScript().GetLines());
}

// One control section as text, loaded through the factory.
std::unique_ptr<VornSearchControl> LoadSection(const std::string& file, const std::string& keys) {
  WriteFile(file, "[C]\n" + keys);
  INIWorker worker(file, 0);
  // The factory gets no section name, so the section has to be chosen on the worker before the
  // call. The result is null when the loader refuses the section.
  worker.SetSection("C");
  return CreateSearchControl(worker);
}

// The keys shared by the refusal cases. Control Type is absent, so each case adds its own, and so
// is Transparent, which labels and edits require.
constexpr char kCommon[] =
    "ID=x\nVisible=YES\nEnabled=YES\nForeground Color=0 0 0\nBackground Color=255 255 255\n";

TEST_F(ControlFiles, LoadersRefuseMissingRequiredKeysAndBoundWhatTheyRead) {
  // A std::string copy is needed because a literal and a character array cannot be joined with
  // "+".
  const std::string common = kCommon;
  struct Case {
    const char* name;
    std::string keys;
    bool loads;
  };
  // Most refused cases are a valid section with one key missing or one value altered, so each
  // failure points to a single rule. Types and values are matched with their case: "label", "yes"
  // and "dropdown" are refused. An ID of ". ." becomes blanks, which are trimmed to nothing, so it
  // counts as missing.
  const Case cases[] = {
      {"unknown type", "Control Type=Gadget\n" + common, false},
      {"type in other case", "Control Type=label\n" + common + "Transparent=NO\n", false},
      {"no type", common, false},
      {"label", "Control Type=Label\n" + common + "Transparent=NO\n", true},
      {"label without Transparent", "Control Type=Label\n" + common, false},
      {"label without ID", "Control Type=Label\nVisible=YES\nEnabled=YES\nForeground Color=0 0 0\nBackground Color=0 0 0\nTransparent=NO\n", false},
      {"label with Visible=yes", "Control Type=Label\nID=x\nVisible=yes\nEnabled=YES\nForeground Color=0 0 0\nBackground Color=0 0 0\nTransparent=NO\n", false},
      {"edit without colour", "Control Type=Edit\nID=x\nVisible=YES\nEnabled=YES\nForeground Color=0 0 0\nTransparent=NO\n", false},
      {"button with nothing of its own", "Control Type=Button\n" + common, true},
      {"combo with Behaviour in other case", "Control Type=Previous Combo Box\n" + common + "Selection=-1\nBehaviour=dropdown\nPrevious Number=3\n", false},
      {"combo without Selection", "Control Type=Previous Combo Box\n" + common + "Behaviour=Dropdown\nPrevious Number=3\n", false},
      {"searches without Items Number", "Control Type=Searches Combo Box\n" + common + "Selection=-1\nBehaviour=Dropdown\n", false},
      {"list without Search List", "Control Type=List Box\n" + common + "Use Display List=NO\n", false},
      {"list with display flag but no list", "Control Type=List Box\n" + common + "Use Display List=YES\nSearch List Size=0\n", false},
      {"list", "Control Type=List Box\n" + common + "Use Display List=NO\nSearch List Size=0\n", true},
      {"radio with nothing of its own", "Control Type=Radio\n" + common, true},
      {"frame", "Control Type=Frame\n" + common, true},
      {"ID of points only", "Control Type=Frame\nID=. .\nVisible=YES\nEnabled=YES\nForeground Color=0 0 0\nBackground Color=0 0 0\n", false},
  };
  for (const Case& c : cases) {
    // The case name is printed on failure, and the check is not fatal, so one wrong case does not
    // hide the others.
    EXPECT_EQ(LoadSection(File(), c.keys) != nullptr, c.loads) << c.name;
  }

  // Defaults of keys that may be missing.
  auto edit = LoadSection(File(), "Control Type=Edit\n" + common + "Transparent=NO\nField=4\nDictionary Field=4\n");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetWebFont(), "");  // not the constructor's default
  // With no Direction key the value is 2, which does not count as right to left.
  EXPECT_EQ(edit->GetDirection(), 2);
  EXPECT_FALSE(edit->IsRightToLeft());
  EXPECT_EQ(edit->GetDictionaryField(), -1);  // equal to Field
  auto button = LoadSection(File(), "Control Type=Button\n" + common);
  const CWebAction& action = dynamic_cast<VornSearchButton&>(*button).GetWebAction();
  EXPECT_EQ(action.GetParam1(), -1);
  EXPECT_EQ(action.GetParam2(), -1);

  // Counts, selections and groups from a file are bounded.
  auto combo = LoadSection(File(), "Control Type=Searches Combo Box\n" + common +
                                       "Selection=5000\nBehaviour=Always Open\nItems Number=2147483647\n"
                                       "Item 1 Display=One\n");
  // The file claims 2147483647 items but holds only Item 1, so the count stops at 1. Selection
  // 5000 is outside that single item and becomes -1, meaning none.
  ASSERT_NE(combo, nullptr);
  auto& searches = dynamic_cast<VornSearchComboSearches&>(*combo);
  EXPECT_EQ(searches.GetItemCount(), 1);  // none past the last item the file holds
  EXPECT_EQ(searches.GetSearchItems()[0], "One");  // no search text: the display text
  EXPECT_EQ(searches.GetSelection(), -1);
  // An empty last item, as the writer saves one, is an item the file holds.
  auto blankLast = LoadSection(File(), "Control Type=Searches Combo Box\n" + common +
                                           "Selection=0\nBehaviour=Dropdown\nItems Number=2\nItem 1 Display=One\n"
                                           "Item 2 Display=\nItem 2 Search=\n");
  // Item 2 has its keys, though both are empty, so two items are counted here. An item counts by
  // the presence of its keys and not by its text.
  ASSERT_NE(blankLast, nullptr);
  EXPECT_EQ(dynamic_cast<VornSearchComboSearches&>(*blankLast).GetItemCount(), 2);
  auto previous = LoadSection(File(), "Control Type=Previous Combo Box\n" + common +
                                          "Selection=5\nBehaviour=Dropdown\nPrevious Number=-7\n");
  // The number is bounded before the selection is judged: -7 becomes 1, and selection 5 does not
  // fit one item, so it becomes -1.
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(dynamic_cast<VornSearchComboPrevious&>(*previous).GetPreviousNumber(), 1);
  EXPECT_EQ(dynamic_cast<VornSearchComboPrevious&>(*previous).GetSelection(), -1);
  auto actions = LoadSection(File(), "Control Type=Action Combo Box\n" + common +
                                         "Selection=0\nBehaviour=Dropdown\nItems Number=3\nItem 1 Display=a\n"
                                         "Script for Item 1 Size=1\nScript for Item 1 Item 0=Search x\n"
                                         "Item 3 Display=c\n");
  // Item 2 has no keys at all, but Item 3 does, so the count stays 3. The gap becomes an item with
  // an empty script rather than moving Item 3 down.
  ASSERT_NE(actions, nullptr);
  auto& action3 = dynamic_cast<VornSearchComboAction&>(*actions);
  EXPECT_EQ(action3.GetItemCount(), 3);
  EXPECT_EQ(action3.GetItemScript(1)->GetCount(), 0);
  // A group out of range falls back to 0 instead of being cut to the highest one, as it does when
  // set through its property.
  auto radio = LoadSection(File(), "Control Type=Radio\n" + common + "Group box number=100000\n");
  EXPECT_EQ(dynamic_cast<VornSearchRadioButton&>(*radio).GetGroup(), 0);
}

TEST_F(ControlFiles, ScreenLoadFailureKeepsTheFormerChildren) {
  VornFileSFM formSet;
  auto screen = std::make_unique<VornSearchScreen>(&formSet, "Main", 600, 400, 0, "", "", 9, "", "old.png");
  // This frame and old.png are the state that a failed load has to leave alone.
  screen->InsertControl(std::make_unique<VornSearchFrame>(), -1);
  // The plain pointer is taken before the move and stays valid while the form set owns the screen.
  VornSearchScreen* kept = screen.get();
  formSet.InsertScreen(std::move(screen), -1);
  // Two controls are promised but only section "S Control 0" exists. The load therefore fails
  // after a good child and a new background picture were there to be read, which would show up if
  // anything were applied too early.
  WriteFile(File(), std::string("[S]\nControl Type=Screen\n") + kCommon +
                        "Controls Number=2\nBackground Picture=new.png\n[S Control 0]\nControl Type=Frame\n" + kCommon);
  // One worker serves all three versions of the file. The last load can succeed only if the worker
  // reads the file again, since the first text would be refused once more.
  INIWorker worker(File(), 1);
  EXPECT_EQ(kept->Load(worker, "S"), 0);
  EXPECT_EQ(kept->GetControlCount(), 1);
  EXPECT_EQ(kept->GetBackgroundPicture(), "old.png");

  // A huge count without any child sections must be refused, again with the former child kept.
  WriteFile(File(), std::string("[S]\nControl Type=Screen\n") + kCommon + "Controls Number=999999\n");
  EXPECT_EQ(kept->Load(worker, "S"), 0);
  EXPECT_EQ(kept->GetControlCount(), 1);

  // Without Controls Number the screen simply has no controls. This load succeeds, so it replaces
  // the former children with none and sets the missing CSS file to "Default".
  WriteFile(File(), std::string("[S]\nControl Type=Screen\n") + kCommon);
  ASSERT_EQ(kept->Load(worker, "S"), 1);
  EXPECT_EQ(kept->GetControlCount(), 0);
  EXPECT_EQ(kept->GetCSSFile(), "Default");

  // Form sets: too many screens, a missing file, junk.
  VornFileSFM other;
  WriteFile(File(), "[Screens]\nNumber=100000\n");
  EXPECT_EQ(other.Load(File()), 0);
  EXPECT_EQ(other.Load(m_folder.File("missing.sfm")), 0);
  // The length is given because the text begins with a zero byte; built from the pointer alone,
  // the string would be empty. The literal has exactly 27 bytes before its terminator.
  WriteFile(File(), std::string("\x00\xff[[[=\n=\n[Screens\nNumber=1\n", 27));
  EXPECT_EQ(other.Load(File()), 0);
  // After nothing but failed loads the set is empty, so index 0 gives null just as -1 and 7 do.
  EXPECT_EQ(other.GetScreen(0), nullptr);
  EXPECT_EQ(other.GetScreen(-1), nullptr);
  EXPECT_EQ(other.GetScreen(7), nullptr);
}

TEST_F(ControlFiles, TypeNamesIdsAndColours) {
  VornSearchBitmapButton bitmapButton;
  EXPECT_EQ(GetTypeName(bitmapButton), "Bitmap Button");
  ControlParams params;
  // Each point turns into a blank, giving " Title Field ", and the outer blanks are then dropped.
  params.id = ".Title.Field.";
  VornSearchEdit edit(params, 0);
  EXPECT_EQ(edit.GetID(), "Title Field");  // blanks at the ends would not survive the file
  EXPECT_EQ(edit.GetHAlign(), kAlignLeft);  // centred asks become left
  edit.SetForeColor(0);
  edit.SetBackColor(0xFFFFFF);
  edit.SetEnabled(0);
  // A disabled control draws its text halfway between its two colours: black 0x00 and white 0xFF
  // give 0x7F in each channel. The background is not changed.
  EXPECT_EQ(edit.GetEffectiveForeColor(), 0x7F7F7Fu);
  EXPECT_EQ(edit.GetEffectiveBackColor(), 0xFFFFFFu);
  edit.SetEnabled(1);
  // Enabling it again brings back plain black, so the grey is worked out on request and the stored
  // colour is never overwritten.
  EXPECT_EQ(edit.GetEffectiveForeColor(), 0u);
}

TEST_F(ControlFiles, PropertiesOfTheDesigner) {
  VornSearchLabel loose;
  // Direction can be fetched by number but not by name, which is why the next lines use
  // GetProperty.
  EXPECT_EQ(loose.FindProperty("Direction"), nullptr);
  ASSERT_NE(loose.GetProperty(kPropDirection), nullptr);
  EXPECT_EQ(loose.GetProperty(kPropDirection)->GetIntValue(), 2);
  EXPECT_EQ(loose.GetProperty(19), nullptr);
  // No parent screen: placement is refused.
  auto left = loose.GetProperty(kPropLeft);
  // Changing the property object does not touch the control; only SetProperty does. The same
  // object is used again below on a label that has a screen, where it is accepted.
  left->SetStringValue("50");
  EXPECT_EQ(loose.SetProperty(*left), 0);
  EXPECT_EQ(loose.GetLeft(), 0);

  VornSearchScreen screen;
  screen.InsertControl(std::make_unique<VornSearchLabel>(), -1);
  VornSearchControl* label = screen.GetControl(0);
  EXPECT_EQ(label->SetProperty(*left), 1);
  EXPECT_EQ(label->GetLeft(), 50);
  auto id = label->GetProperty(kPropID);
  id->SetStringValue("a.b");
  EXPECT_EQ(label->SetProperty(*id), 1);
  EXPECT_EQ(label->GetID(), "a b");
  // Enabled is a field of the control and a key in its file, yet the designer cannot find it by
  // name on a label.
  EXPECT_EQ(label->FindProperty("Enabled"), nullptr);

  VornPropertyArray sheet;
  VornSearchButton button;
  button.FillProperties(sheet);
  EXPECT_EQ(sheet.GetByNumber(kPropDirection), nullptr);
  EXPECT_NE(sheet.GetByNumber(kPropWebAction), nullptr);
  VornPropertyArray bitmapSheet;
  VornSearchBitmapButton bitmapButton;
  bitmapButton.FillProperties(bitmapSheet);
  // The list type is written out so that `gone` is an int whatever type the constants have; the
  // cast then matches the unsigned number GetByNumber takes.
  for (int gone : std::initializer_list<int>{kPropForeground, kPropBackground, kPropFont, kPropText, kPropWebAction})
    EXPECT_EQ(bitmapSheet.GetByNumber(static_cast<uint32_t>(gone)), nullptr) << gone;
  EXPECT_NE(bitmapSheet.GetByNumber(kPropStretch), nullptr);

  // The screen's sheet switches between WebFont and CSS File.
  VornPropertyArray screenSheet;
  screen.FillProperties(screenSheet);
  EXPECT_NE(screenSheet.GetByNumber(kPropCSSFile), nullptr);
  EXPECT_EQ(screenSheet.GetByNumber(kPropWebFont), nullptr);
  // `override` is an ordinary variable here, as the word is special only in a member function
  // declaration.
  auto override = screen.GetProperty(kPropOverrideWebTheme);
  override->SetStringValue("Yes");
  EXPECT_EQ(screen.SetProperty(*override), 2);
  // A new array is filled, because the former one still holds the rows from before the switch.
  VornPropertyArray screenSheet2;
  screen.FillProperties(screenSheet2);
  EXPECT_EQ(screenSheet2.GetByNumber(kPropCSSFile), nullptr);
  EXPECT_NE(screenSheet2.GetByNumber(kPropWebFont), nullptr);

  // Combos: a Type change to the same kind is refused; another kind
  // replaces the control in its screen.
  screen.InsertControl(std::make_unique<VornSearchComboSearches>(), -1);
  // Index 0 is the label inserted earlier, so the combo is at 1.
  auto* combo = dynamic_cast<VornSearchCombo*>(screen.GetControl(1));
  auto type = combo->GetProperty(kPropType);
  EXPECT_EQ(type->GetStringValue(), "Searches Combo");
  EXPECT_EQ(combo->SetProperty(*type), 0);
  ASSERT_EQ(type->SetStringValue("Action Combo"), 1);
  // On success the screen holds a new control in place of this one, so `combo` must not be used
  // any more. The next line fetches the control again, and its index is still 1.
  EXPECT_EQ(combo->SetProperty(*type), 1);
  EXPECT_EQ(GetTypeName(*screen.GetControl(1)), "Action Combo Box");
  // Previous Number lowers the selection.
  screen.InsertControl(std::make_unique<VornSearchComboPrevious>(), -1);
  auto* previous = dynamic_cast<VornSearchComboPrevious*>(screen.GetControl(2));
  auto selection = previous->GetProperty(kPropSelection);
  // The property counts from one and GetSelection from zero, so "6" is read back as 5.
  selection->SetStringValue("6");
  EXPECT_EQ(previous->SetProperty(*selection), 1);
  EXPECT_EQ(previous->GetSelection(), 5);
  auto number = previous->GetProperty(kPropComboItems);
  // With three items left the last index is 2, so the selection of 5 is pulled down to it instead
  // of being cleared.
  number->SetStringValue("3");
  EXPECT_EQ(previous->SetProperty(*number), 1);
  EXPECT_EQ(previous->GetSelection(), 2);
  // Too high for the three items, so it is refused, whereas a selection already made was lowered
  // to fit.
  selection->SetStringValue("9");
  EXPECT_EQ(previous->SetProperty(*selection), 0);
}

}  // namespace
