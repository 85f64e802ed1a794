// The default-screen wizard: one row per searchable field (label, edit,
// dictionary button; the proximity button after the first), then the
// Search and Reset buttons.
#include <string>

#include "sfm/form_set.h"
#include "sfm/script_statements.h"
#include "sfm/search_buttons.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "support/project/field_defs.h"
#include "support/project/project_cfg.h"

namespace vorn::calvora {

// The values fill the members of DefaultScreenLayout by position, so their order must follow its
// declaration.
const DefaultScreenLayout kDefaultScreenLayout = {
    0xC0C0C0,             // screen background
    39,                   // first row top
    22,                   // row height
    11,                   // row gap
    64,                   // bottom margin
    50,                   // button width
    22,                   // control height
    0xC0C0C0,             // control background
    0,                    // control foreground
    35,                   // label left
    178,                  // label right
    "Arial, sans-serif",  // screen web font
    "Tahoma",             // screen font
    9,                    // screen font size
    "Arial, sans-serif",  // control web font
    "Tahoma",             // control font
    9,                    // control font size
    610,                  // screen width
    152,                  // label mirror offset
    250,                  // edit left
    470,                  // dictionary button left
    150,                  // edit width
    25,                   // dictionary button width
    "Open Dictionary",    // dictionary action
    "Reset Form",         // reset action
    "Search",             // search caption
    "Reset",              // reset caption
    "D",                  // dictionary caption
    "",                   // screen picture
    0,                    // label foreground
    0xC0C0C0,             // label background
};

namespace {

// The file name of a path without its folder and extension.
std::string BaseName(const std::string& path) {
  // Takes both kinds of slash and cuts just the last extension: "data/news.v2.cfg" gives
  // "news.v2". A name whose only dot comes first, such as ".cfg", stays whole.
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  return name;
}

// Fills in what the wizard's controls share. Callers change the returned copy where a control
// differs, as labels do with height, colours and alignment.
ControlParams MakeParams(const DefaultScreenLayout& layout, const std::string& id, int left, int top,
                                int width, const std::string& text) {
  ControlParams params;
  params.id = id;
  params.left = left;
  params.top = top;
  params.width = width;
  params.height = layout.controlHeight;
  params.foreground = layout.controlForeground;
  params.background = layout.controlBackground;
  params.webFont = layout.controlWebFont;
  params.font = layout.controlFont;
  params.fontSize = layout.controlFontSize;
  params.text = text;
  params.hAlign = kAlignCenter;
  params.vAlign = kAlignVCenter;
  return params;
}

}  // namespace

// Builds the whole screen in m_personal and inserts it into the form set as the last step. Each
// return of 0 comes before any screen is made: no fields, no project, or no field fit for a form.
int VornFileSFM::CreateDefaultScreen(const DefaultScreenLayout* layoutArg) {
  const DefaultScreenLayout& L = layoutArg != nullptr ? *layoutArg : kDefaultScreenLayout;
  CVornFileINI* fields = GetFieldList();
  if (fields == nullptr || fields->GetFieldsNum() == 0) return 0;
  CVornFileCFG* project = GetProject();
  if (project == nullptr) return 0;

  m_wizardFields.clear();
  for (int position = fields->GetNextPosition(); position != 0;) {
    CVornField* field = fields->GetNextField(position);
    if (field == nullptr) continue;
    // One of the kNoFormFieldRules bits is enough to leave a field out. Field numbers are kept,
    // not list positions, and the row loop looks the fields up by them.
    if ((field->GetFieldRule() & kNoFormFieldRules) == 0)
      m_wizardFields.push_back(static_cast<uint32_t>(field->GetFieldno()));
    // Ends the walk once as many fields are gathered as the list holds, even if the position has
    // not come back to 0.
    if (static_cast<int>(m_wizardFields.size()) >= fields->GetFieldsNum()) break;
  }
  // The height below counts n - 1 gaps, so at least one row is needed.
  if (m_wizardFields.empty()) return 0;

  const int n = static_cast<int>(m_wizardFields.size());
  const std::string dbid = project->GetDatabaseID();
  // With the default layout and three fields: 39 + 3 * 22 + 2 * 11 + 64 = 191.
  const int height = L.firstRowTop + n * L.rowHeight + (n - 1) * L.rowGap + L.bottomMargin;
  m_personal = std::make_unique<VornSearchScreen>(this, dbid, L.screenWidth, height, L.screenBackground,
                                                  L.screenWebFont, L.screenFont, L.screenFontSize, "Search " + dbid,
                                                  L.screenPicture);
  VornSearchScreen& screen = *m_personal;

  const bool rtl = project->IsResultViewRTL() != 0;
  // Instruction 0 is made once and filled in again for each row, just before that row's dictionary
  // button is created.
  VornScript dictionaryScript;
  dictionaryScript.SetInstruction(0, std::make_unique<VornInstructionOpen>(&dictionaryScript, "Dictionary"));
  VornScript resetScript;
  int y = L.firstRowTop;
  const std::string base = BaseName(project->GetFileName());

  for (int i = 0; i < n; ++i) {
    const CVornField* field = fields->GetField(static_cast<int>(m_wizardFields[static_cast<size_t>(i)]));
    const std::string name = field->GetName();
    const int number = field->GetFieldno();
    const std::string editID = name + " Field";

    // By default a label starts at 35 and is 178 - 35 - 1 = 142 wide; for right-to-left projects
    // it starts at 610 - 152 - 35 + 1 = 424.
    ControlParams label = MakeParams(L, name + " Label",
                                            rtl ? L.screenWidth - L.labelMirrorOffset - L.labelLeft + 1 : L.labelLeft,
                                            y, L.labelRight - L.labelLeft - 1, field->GetTitle());
    label.height = L.rowHeight;
    label.foreground = L.labelForeground;
    label.background = L.labelBackground;
    label.hAlign = rtl ? kAlignRight : kAlignLeft;
    screen.InsertControl(std::make_unique<VornSearchLabel>(label, "", 1), -1);

    // The edit starts at 250, or mirrored at 610 - 150 - 250 - 1 = 209. Its ID matters beyond this
    // control: the dictionary script, the web actions and the reset script all refer to the edit
    // by it.
    ControlParams edit = MakeParams(L, editID, rtl ? L.screenWidth - L.editWidth - L.editLeft - 1 : L.editLeft,
                                           y, L.editWidth, "");
    edit.field = number;
    edit.vAlign = kAlignBottom;
    edit.hAlign = rtl ? kAlignRight : kAlignLeft;
    screen.InsertControl(std::make_unique<VornSearchEdit>(edit, 0), -1);

    // The mirror uses buttonWidth, 50, which is room for two dictionary buttons of 25. The pair
    // covers 470 to 520, or mirrored 610 - 470 - 50 = 90 to 140, with the proximity button on the
    // right either way.
    const int dictionaryLeft =
        rtl ? L.screenWidth - L.dictionaryButtonLeft - L.buttonWidth : L.dictionaryButtonLeft;
    // The cast holds because instruction 0 was created above as a VornInstructionOpen; putting
    // another kind there would break it.
    static_cast<VornInstructionOpen*>(dictionaryScript.GetInstruction(0))->Set(kOpenDictionary, editID, number);
    screen.InsertControl(
        std::make_unique<VornSearchButton>(
            MakeParams(L, name + " Dictionary", dictionaryLeft, y, L.dictionaryButtonWidth, L.dictionaryCaption),
            &dictionaryScript, CWebAction(L.dictionaryAction, "", number, number, editID), 0),
        -1);

    if (i == 0) {
      // The proximity button bears its row's edit ID; it is found by its
      // web action, never by that ID.
      screen.InsertControl(
          std::make_unique<VornSearchButton>(
              MakeParams(L, editID, dictionaryLeft + L.dictionaryButtonWidth, y, L.dictionaryButtonWidth, "P"),
              nullptr, CWebAction(CWebAction::OPEN_PROX_ASSISTANT, "", number, -1, editID), 0),
          -1);
    }
    // Row i fills instruction i, so the script grows without holes. For a field named Title it
    // sets "Title Field.Text" to a pair of quotes, the script's empty string.
    resetScript.SetInstruction(i, std::make_unique<VornInstructionSet>(&resetScript, editID + ".Text", "\"\""));
    y += L.rowGap + L.rowHeight;
  }
  // After three default rows y is 39 + 3 * 33 = 138, so the buttons stand at 160 and end at 182,
  // inside the height of 191.
  y += L.controlHeight;

  // Reset and Search stand a quarter button either side of the middle. By default 50 / 4 is cut to
  // 12, so Reset starts at 305 + 12 = 317 and Search at 305 - 12 - 50 = 243.
  ControlParams reset = MakeParams(L, L.resetCaption, L.screenWidth / 2 + L.buttonWidth / 4, y, L.buttonWidth,
                                          L.resetCaption);
  reset.fontSize = L.screenFontSize;
  screen.InsertControl(
      std::make_unique<VornSearchButton>(reset, &resetScript, CWebAction(L.resetAction, "", -1, -1, ""), 0), -1);

  // The order counts: the search instruction comes first, then the one that opens the result. Both
  // are given the project's file name without folder and extension.
  VornScript searchScript;
  searchScript.AppendInstruction(std::make_unique<VornInstructionSearch>(&searchScript, base));
  auto open = std::make_unique<VornInstructionOpen>(&searchScript, "Result");
  open->Set(kOpenResult, base, -1);
  searchScript.AppendInstruction(std::move(open));
  ControlParams search = MakeParams(
      L, L.searchCaption, L.screenWidth / 2 - L.buttonWidth / 4 - L.buttonWidth, y, L.buttonWidth, L.searchCaption);
  search.fontSize = L.screenFontSize;
  // The other controls pass -1; Search asks for the index of the last control so far, which is
  // Reset.
  screen.InsertControl(
      std::make_unique<VornSearchButton>(search, &searchScript, CWebAction(CWebAction::SEARCH, "", -1, -1, ""), 1),
      screen.GetControlCount() - 1);

  // Ownership passes to the form set here, so nothing may be added through m_personal afterwards.
  InsertScreen(std::move(m_personal), -1);
  return 1;
}

}  // namespace vorn::calvora
