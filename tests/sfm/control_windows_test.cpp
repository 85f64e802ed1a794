// What the controls ask of a GUI: the live windows they request (kind,
// style, identifiers), the design frames they keep, focus moves and the
// default button of a live screen, and the messages they show, through a
// recording stand-in for the GUI library.
#include <gtest/gtest.h>

#include "sfm/control_windows.h"
#include "sfm/form_set.h"
#include "sfm/search_buttons.h"
#include "sfm/search_combos.h"
#include "sfm/search_controls.h"
#include "sfm/screen_script.h"
#include "sfm/search_screen.h"
#include "sfm/user_prompts.h"

namespace {

using namespace vorn::calvora;

// Every test builds a screen from controls, has CreateWnd realise it, and reads back what was
// recorded. With a FakeHost and a 1, each control gets a FakeWindow holding a copy of its request;
// with no host and a 0, the tests look at design frames instead. FakeHost gives up ownership of
// its windows but keeps plain pointers to them for counting. RecordingPrompts collects messages
// and help contexts, and is shared through SetUserPrompts, so a test installs it first and puts
// back null before the local object ends.
struct FakeWindow : ControlWindow {
  WindowParams windowParams;
  std::string text;
  int visible = 1;
  int enabled = 1;
  int focused = 0;
  void MoveTo(const Rect& rect) override { windowParams.rect = rect; }
  void Repaint() override {}
  void SetVisible(int on) override { visible = on; }
  int IsVisible() const override { return visible; }
  void SetEnabled(int on) override { enabled = on; }
  int IsEnabled() const override { return enabled; }
  void SetText(const std::string& t) override { text = t; }
  std::string GetText() const override { return text; }
  int HasFocus() const override { return focused; }
  // Sets only this window's flag and leaves the previous holder's alone; a test that moves focus
  // twice has to clear the old flags by hand.
  void Focus() override { focused = 1; }
  std::string GetItemText(int index) const override {
    // The sign is tested before the cast to size_t, so -1 gives an empty string, as does an index
    // past the end.
    return index >= 0 && index < static_cast<int>(windowParams.items.size()) ? windowParams.items[static_cast<size_t>(index)] : "";
  }
};

struct FakeHost : WindowHost {
  // Not owned: each pointer is valid only while the receiver of CreateControlWindow's result keeps
  // the window.
  std::vector<FakeWindow*> windows;
  int closed = 0;
  int fronted = 0;
  std::unique_ptr<ControlWindow> CreateControlWindow(VornSearchControl&, const WindowParams& windowParams) override {
    auto window = std::make_unique<FakeWindow>();
    window->windowParams = windowParams;
    // The fake starts in the state the request names, so later reads of visibility, enabling and
    // text agree with what was asked for.
    window->visible = windowParams.visible;
    window->enabled = windowParams.enabled;
    window->text = windowParams.caption;
    // The plain pointer is taken here because the return below moves the window out to the caller.
    windows.push_back(window.get());
    return window;
  }
  void Invalidate(const Rect&) override {}
  void BringToFront() override { ++fronted; }
  void CloseFrame() override { ++closed; }
  void SetTitle(const std::string&) override {}
  // The frame itself never claims the focus, so focus in these tests comes from the windows' own
  // flags.
  int HasFocus() const override { return 0; }
};

struct RecordingPrompts : HeadlessPrompts {
  std::vector<std::string> messages;
  std::vector<int> helps;
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
  void OpenHelp(int context) override { helps.push_back(context); }
};

// The cast is unchecked: it holds only for windows made by FakeHost. A control without a window
// gives null, which callers here must not dereference.
FakeWindow* WindowOf(const VornSearchControl* control) { return static_cast<FakeWindow*>(control->GetWindow()); }

TEST(ControlWindows, LiveWindowsAreAskedForWithTheControlsLook) {
  VornFileSFM formSet;
  auto screen = std::make_unique<VornSearchScreen>(&formSet, "S", 600, 400, 0, "", "", 9, "", "");
  ControlParams params;
  params.text = "A";
  // The first two radio buttons differ in their first argument but share caption "A"; the third
  // repeats the first's argument with caption "B". The identifier checks below thus show that the
  // caption decides, not that argument.
  screen->InsertControl(std::make_unique<VornSearchRadioButton>(1, 0), -1);
  screen->GetControl(0)->SetTextValue("A");
  screen->InsertControl(std::make_unique<VornSearchRadioButton>(2, 0), -1);
  screen->GetControl(1)->SetTextValue("A");
  screen->InsertControl(std::make_unique<VornSearchRadioButton>(1, 0), -1);
  screen->GetControl(2)->SetTextValue("B");
  screen->InsertControl(std::make_unique<VornSearchButton>(params, nullptr, CWebAction(), 1), -1);
  // Set after the button has been built, so of these two controls only the edit is constructed
  // with right alignment.
  params.hAlign = kAlignRight;
  auto edit = std::make_unique<VornSearchEdit>(params, 0);
  edit->SetDirection(1);
  screen->InsertControl(std::move(edit), -1);
  auto combo = std::make_unique<VornSearchComboSearches>();
  combo->SetItems({"  one", "two"});
  screen->InsertControl(std::move(combo), -1);
  screen->InsertControl(std::make_unique<VornSearchLabel>(), -1);
  // Kept because the next line moves ownership into formSet, which leaves the unique_ptr empty.
  VornSearchScreen* s = screen.get();
  formSet.InsertScreen(std::move(screen), -1);

  FakeHost host;
  s->CreateWnd(&host, 1);
  // Three radio buttons, a button, an edit, a combo and a label make seven. A wrong count ends the
  // test before windows are dereferenced by control index.
  ASSERT_EQ(host.windows.size(), 7u);
  // Radio buttons of equal captions share their identifier.
  EXPECT_EQ(WindowOf(s->GetControl(0))->windowParams.childId, WindowOf(s->GetControl(1))->windowParams.childId);
  EXPECT_NE(WindowOf(s->GetControl(0))->windowParams.childId, WindowOf(s->GetControl(2))->windowParams.childId);
  const WindowParams& button = WindowOf(s->GetControl(3))->windowParams;
  EXPECT_EQ(button.kind, WindowKind::kButton);
  // The help test at the end expects the same identifier from a button built with 0 as its last
  // argument, so it does not depend on being the default.
  EXPECT_EQ(button.childId, 890);
  EXPECT_EQ(button.defaultPush, 1);
  EXPECT_EQ(button.caption, "A");
  const WindowParams& editParams = WindowOf(s->GetControl(4))->windowParams;
  EXPECT_EQ(editParams.kind, WindowKind::kEdit);
  EXPECT_EQ(editParams.rightToLeft, 1);
  EXPECT_EQ(editParams.align, kAlignRight);
  const WindowParams& comboParams = WindowOf(s->GetControl(5))->windowParams;
  EXPECT_EQ(comboParams.kind, WindowKind::kCombo);
  EXPECT_EQ(comboParams.comboStyle, 2);  // a drop-down list: searches are not typed in
  EXPECT_EQ(comboParams.childId, 333);
  EXPECT_EQ(comboParams.items, (std::vector<std::string>{"  one", "two"}));
  EXPECT_EQ(WindowOf(s->GetControl(6))->windowParams.childId, kStaticWindowId);

  // A selection takes the item's text without its leading blanks.
  auto* searches = dynamic_cast<VornSearchComboSearches*>(s->GetControl(5));
  // Item 0 is "  one" in the window's list, and the control's own text becomes "one"; the list
  // keeps its blanks.
  searches->SelectItem(0);
  EXPECT_EQ(searches->GetText(), "one");
  EXPECT_EQ(searches->HasInitialText(), 0);

  // Focus moves over the controls that can take it, skipping labels.
  WindowOf(s->GetControl(4))->focused = 1;
  s->MoveFocus(1);
  EXPECT_EQ(WindowOf(s->GetControl(5))->focused, 1);
  // The combo now has the focus, but the edit's flag is still up; left so, two windows would claim
  // the focus at the next move.
  WindowOf(s->GetControl(4))->focused = 0;
  WindowOf(s->GetControl(5))->focused = 0;
  WindowOf(s->GetControl(5))->focused = 1;
  s->MoveFocus(1);  // the label is skipped: round to the first radio button
  // From index 5 the step reaches the label at 6, passes it, and wraps to 0.
  EXPECT_EQ(WindowOf(s->GetControl(0))->focused, 1);

  EXPECT_EQ(s->Show(), 1);
  EXPECT_EQ(host.fronted, 1);
  EXPECT_EQ(s->Close(), 1);
  EXPECT_EQ(host.closed, 1);
  // From here the controls hold no windows, so the pointers left in host.windows may no longer be
  // followed.
  s->DestroyWnd();
  EXPECT_EQ(s->GetControl(3)->GetWindow(), nullptr);
}

TEST(ControlWindows, DesignFramesFollowTheControls) {
  VornFileSFM formSet;
  // This screen stays on the stack and is only given the form set's address; it is not inserted,
  // so ownership never moves.
  VornSearchScreen screen(&formSet, "S", 600, 400, 0, "", "", 9, "", "");
  ControlParams params;
  screen.InsertControl(std::make_unique<VornSearchButton>(params, nullptr, CWebAction(), 1), -1);
  screen.InsertControl(std::make_unique<VornSearchButton>(params, nullptr, CWebAction(), 0), -1);
  auto bitmapButton = std::make_unique<VornSearchBitmapButton>();
  bitmapButton->SetStretch(1);
  screen.InsertControl(std::move(bitmapButton), -1);
  screen.InsertControl(std::make_unique<VornSearchEdit>(params, 1), -1);
  screen.CreateWnd(nullptr, 0);
  // The first two buttons differ only in their last argument, the default flag: 1 gives style 54
  // and 0 gives 52.
  EXPECT_EQ(screen.GetControl(0)->GetDesignFrame()->GetStyle(), 54);
  EXPECT_EQ(screen.GetControl(1)->GetDesignFrame()->GetStyle(), 52);
  EXPECT_EQ(screen.GetControl(2)->GetDesignFrame()->GetStyle(), kFramePlain);
  EXPECT_EQ(screen.GetControl(2)->GetDesignFrame()->GetStretch(), 1);
  EXPECT_EQ(screen.GetControl(3)->GetDesignFrame()->GetStyle(), 44);
  EXPECT_EQ(screen.GetControl(3)->GetDesignFrame()->GetTransparent(), 1);
  // The edit has no text of its own here. The number in the shown name is not its index on the
  // screen, which is 3.
  EXPECT_EQ(screen.GetControl(3)->GetDisplayText(), "Search Field 0");

  // One default button per screen.
  auto* second = dynamic_cast<VornSearchButton*>(screen.GetControl(1));
  // The flag is set on the new button, then the screen is told. Afterwards the first button's
  // frame has gone from 54 to 52 and the second's from 52 to 54.
  second->SetDefault(1);
  screen.SetDefaultButton(second);
  EXPECT_EQ(dynamic_cast<VornSearchButton*>(screen.GetControl(0))->IsDefault(), 0);
  EXPECT_EQ(screen.GetControl(0)->GetDesignFrame()->GetStyle(), 52);
  EXPECT_EQ(screen.GetControl(1)->GetDesignFrame()->GetStyle(), 54);
}

TEST(ControlWindows, FailingScriptsAreShownOnceAndTheDefaultButtonPresses) {
  RecordingPrompts prompts;
  SetUserPrompts(&prompts);
  VornFileSFM formSet;
  VornSearchScreen screen(&formSet, "S", 600, 400, 0, "", "", 9, "", "");
  auto radio = std::make_unique<VornSearchRadioButton>(1, 1);
  radio->SetCheckLines({"Define x as String", "Close Nowhere"});
  screen.InsertControl(std::move(radio), -1);
  // Runs the radio button's check lines, and the failure must give exactly one message.
  screen.GetControl(0)->AfterLoad();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], "Invalid Screen ID At Line 2");

  VornScript script;
  script.Parse({"Search Nothing"});
  ControlParams params;
  screen.InsertControl(std::make_unique<VornSearchButton>(params, &script, CWebAction(), 1), -1);
  FakeHost host;
  screen.CreateWnd(&host, 1);
  screen.PressDefaultButton();
  // Pressing the default button runs its script, whose single line names an unknown control. The
  // count goes from 1 to 2, so this failure too is reported once.
  ASSERT_EQ(prompts.messages.size(), 2u);
  EXPECT_EQ(prompts.messages[1], "Invalid Control ID At Line 1");
  // The prompts object is a local of this test; the global pointer must not outlive it.
  SetUserPrompts(nullptr);
}

// "Open Help <control>" opens the help at the control's Help ID; with Help
// ID 0, at its live window's child identifier; without a window, at 0.
TEST(ControlWindows, OpenHelpFallsBackToTheWindowsIdentifier) {
  RecordingPrompts prompts;
  SetUserPrompts(&prompts);
  VornFileSFM formSet;
  auto owned = std::make_unique<VornSearchScreen>(&formSet, "S", 600, 400, 0, "", "", 9, "", "");
  VornSearchScreen* screen = owned.get();
  formSet.InsertScreen(std::move(owned), -1);
  ControlParams params;
  params.id = "Go";
  screen->InsertControl(std::make_unique<VornSearchButton>(params, nullptr, CWebAction(), 0), -1);
  params.id = "Words";
  screen->InsertControl(std::make_unique<VornSearchEdit>(params, 0), -1);
  // Only the edit gets a Help ID, so the button and the label exercise the fallback.
  screen->GetControl(1)->SetHelpID(42);
  params.id = "Caption";
  screen->InsertControl(std::make_unique<VornSearchLabel>(params, "", 0), -1);
  auto* button = dynamic_cast<VornSearchButton*>(screen->GetControl(0));
  ASSERT_NE(button, nullptr);

  // Builds a fresh statement for each call and checks it before running it; the result of Execute,
  // 0 on success, goes back to the caller.
  const auto openHelp = [&](const std::string& argument) {
    std::unique_ptr<VornInstruction> statement = CreateInstruction(&button->GetScript(), "Open Help " + argument);
    EXPECT_EQ(statement->Check(), 0) << argument;
    return statement->Execute();
  };
  const struct {
    const char* argument;
    int designContext;  // no live window yet
    int liveContext;
  } cases[] = {
      {"Go", 0, 890},         // Help ID 0: the button window's identifier
      {"Words", 42, 42},      // its own Help ID
      {"Caption", 0, kStaticWindowId},
      {"7", 7, 7},            // a number
      {"", 0, 0},             // no name: the help's start
  };
  // The pass without windows comes first, while none has been created yet; the second creates them
  // and expects the other column.
  for (const bool live : {false, true}) {
    FakeHost host;
    if (live) screen->CreateWnd(&host, 1);
    // Emptied for each pass so that entry i of the recorded contexts belongs to case i.
    prompts.helps.clear();
    for (const auto& c : cases) EXPECT_EQ(openHelp(c.argument), 0) << c.argument;
    // Stops the test on a missing or extra call, which would shift or overrun the indexing below.
    ASSERT_EQ(prompts.helps.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(prompts.helps[i], live ? cases[i].liveContext : cases[i].designContext) << cases[i].argument;
    // Releases the windows while this pass's host still exists; it ends with the loop body.
    if (live) screen->DestroyWnd();
  }
  // With its window gone the button reports 0 again, the same value "Open Help Go" used before any
  // window existed.
  EXPECT_EQ(button->GetWindowID(), 0);
  SetUserPrompts(nullptr);
}

}  // namespace
