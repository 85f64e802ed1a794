// Scripts that start one another: an action combo's item that sets its own
// combo's Selection (or two combos that set each other's) would start
// itself without end and run the process out of stack. The nesting is
// bounded, the runs stop, and the user is told once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sfm/form_set.h"
#include "sfm/screen_script.h"
#include "sfm/search_buttons.h"
#include "sfm/search_combos.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm/user_prompts.h"

namespace {

using namespace vorn::calvora;

struct RecordingPrompts : HeadlessPrompts {
  std::vector<std::string> messages;
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
};

// An action combo of one item whose script is the lines, with the ID.
std::unique_ptr<VornSearchComboAction> ActionCombo(const std::string& id, std::vector<std::string> lines) {
  auto combo = std::make_unique<VornSearchComboAction>();
  combo->SetID(id);
  combo->SetItems({"item"});
  combo->SetScripts({std::move(lines)});
  return combo;
}

struct NestingCase {
  const char* what;
  // Action combos "C0", "C1", ... with one item each: the item's script.
  std::vector<std::vector<std::string>> combos;
  // The lines of the radio button the user checks.
  std::vector<std::string> radioLines;
  // The message the user gets ("" for none).
  const char* message;
  // What the last combo's Text "Mark" holds afterwards in the edit "E".
  const char* mark;
};

TEST(ScriptNesting, RunsThatStartThemselvesStopAtTheBoundAndAreToldOnce) {
  const std::string tooDeep = "Scripts start one another too deeply At Line 1";
  const NestingCase cases[] = {
      {"an item that selects itself", {{"Set C0.Selection=1"}}, {"Set C0.Selection=1"}, tooDeep.c_str(), ""},
      {"two combos that select each other",
       {{"Set C1.Selection=1"}, {"Set C0.Selection=1"}},
       {"Set C0.Selection=1"},
       tooDeep.c_str(),
       ""},
      {"a chain within the bound runs to its end",
       {{"Set C1.Selection=1"}, {"Set C2.Selection=1"}, {"Set C3.Selection=1"}, {"Set E.Text=\"done\""}},
       {"Set C0.Selection=1"},
       "",
       "done"},
      {"statements after a refused run do not run",
       {{"Set C0.Selection=1", "Set E.Text=\"after\""}},
       {"Set C0.Selection=1"},
       tooDeep.c_str(),
       ""},
  };
  for (const NestingCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPrompts prompts;
    SetUserPrompts(&prompts);
    VornFileSFM formSet;
    auto owned = std::make_unique<VornSearchScreen>(&formSet, "S", 600, 400, 0, "", "", 9, "", "");
    VornSearchScreen* screen = owned.get();
    formSet.InsertScreen(std::move(owned), -1);
    for (size_t i = 0; i < c.combos.size(); ++i)
      screen->InsertControl(ActionCombo("C" + std::to_string(i), c.combos[i]), -1);
    ControlParams params;
    params.id = "E";
    params.field = 1;
    screen->InsertControl(std::make_unique<VornSearchEdit>(params, 0), -1);
    auto radio = std::make_unique<VornSearchRadioButton>(1, 0);
    radio->SetCheckLines(c.radioLines);
    auto* radioControl = radio.get();
    screen->InsertControl(std::move(radio), -1);

    radioControl->OnChecked();
    ASSERT_EQ(prompts.messages.size(), *c.message ? 1u : 0u);
    if (*c.message) {
      EXPECT_EQ(prompts.messages[0], c.message);
    }
    EXPECT_EQ(screen->FindControl("E")->GetText(), c.mark);
    EXPECT_FALSE(VornScript::IsRunning());

    // The user's own pick in the first combo: the same bound, told once.
    prompts.messages.clear();
    dynamic_cast<VornSearchCombo*>(screen->FindControl("C0"))->SelectItem(0);
    EXPECT_EQ(prompts.messages.size(), *c.message ? 1u : 0u);
    SetUserPrompts(nullptr);
  }
}

TEST(ScriptNesting, TheBoundIsPerRunSoALaterRunStartsAfresh) {
  VornFileSFM formSet;
  auto owned = std::make_unique<VornSearchScreen>(&formSet, "S", 600, 400, 0, "", "", 9, "", "");
  VornSearchScreen* screen = owned.get();
  formSet.InsertScreen(std::move(owned), -1);
  screen->InsertControl(ActionCombo("Loop", {"Set Loop.Selection=1"}), -1);
  ControlParams params;
  params.id = "Go";
  screen->InsertControl(std::make_unique<VornSearchButton>(params, nullptr, CWebAction(), 0), -1);
  auto* button = dynamic_cast<VornSearchButton*>(screen->FindControl("Go"));
  button->GetScript().Parse({"Set Loop.Selection=1"});
  EXPECT_EQ(button->GetScript().Run(), 0);
  EXPECT_EQ(button->GetScript().GetErrorCode(), kScriptNestedTooDeep);
  // A clean script right after runs.
  button->GetScript().Parse({"Define x as String"});
  EXPECT_EQ(button->GetScript().Run(), 1);
  // Its own message; the language's error texts stay as they are.
  button->GetScript().SetError(kScriptNestedTooDeep, 0);
  EXPECT_EQ(button->GetScript().GetErrorMessage(), "Scripts start one another too deeply At Line 1");
  EXPECT_EQ(VornScript::GetErrorText(kScriptNestedTooDeep), "");
}

}  // namespace
