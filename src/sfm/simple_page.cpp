/*
 * Turns a screen's flat list of children into the rows and buttons of the simple page. One pass
 * makes a row for each edit and looks up that row's two helper buttons by field number; a second
 * pass gathers the remaining buttons in screen order. The result points into the screen's own
 * children, so it must not be used after the screen or one of those children is gone.
 */
#include "sfm/simple_page.h"

#include "sfm/search_buttons.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "support/project/field_defs.h"
#include "support/project/web_action.h"

namespace vorn::calvora {

namespace {

constexpr int kDefaultFontSize = 10;
constexpr char kEditIDSuffix[] = " Field";

// The first button whose web action has the name and serves the field.
VornSearchButton* FieldButton(VornSearchScreen& screen, const char* action, int field) {
  for (int i = 0; i < screen.GetControlCount(); ++i) {
    auto* button = dynamic_cast<VornSearchButton*>(screen.GetControl(i));
    if (button != nullptr && button->GetWebAction().GetAction() == action && button->GetWebAction().GetParam1() == field)
      return button;
  }
  return nullptr;
}

// Without a field list, an edit with the ID "Title Field" gives "Title". An ID that is nothing but
// the suffix is kept whole, so the label does not become empty.
std::string FieldName(const VornSearchEdit& edit, const CVornFileINI* fields) {
  if (fields != nullptr) return fields->GetFieldName(edit.GetField());
  std::string id = edit.GetID();
  const std::string suffix = kEditIDSuffix;
  if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
    id.erase(id.size() - suffix.size());
  return id;
}

}  // namespace

int BoxChars(const VornSearchEdit& edit) {
  // The fallback also guards the division below. A width of 240 gives 24 characters at font size
  // 10, and the same at font size 0.
  const int fontSize = edit.GetFontSize() > 0 ? edit.GetFontSize() : kDefaultFontSize;
  return edit.GetWidth() / fontSize;
}

SimplePage LayOutSimplePage(VornSearchScreen& screen, const CVornFileINI* fields, const std::string& dbid) {
  SimplePage page;
  page.heading = "Search '" + dbid + "'";
  for (int i = 0; i < screen.GetControlCount(); ++i) {
    auto* edit = dynamic_cast<VornSearchEdit*>(screen.GetControl(i));
    if (edit == nullptr) continue;
    SimplePageRow row;
    row.edit = edit;
    row.fieldName = FieldName(*edit, fields);
    row.boxChars = BoxChars(*edit);
    row.dictionary = FieldButton(screen, CWebAction::OPEN_DICTIONARY, edit->GetField());
    row.proximity = FieldButton(screen, CWebAction::OPEN_PROX_ASSISTANT, edit->GetField());
    page.rows.push_back(std::move(row));
  }
  for (int i = 0; i < screen.GetControlCount(); ++i) {
    auto* button = dynamic_cast<VornSearchButton*>(screen.GetControl(i));
    // Dictionary and proximity buttons belong to the rows, so they are left out here whichever
    // field they serve.
    if (button == nullptr || button->GetWebAction().IsOpenDictionaryAction() ||
        button->GetWebAction().IsProxAssistantAction())
      continue;
    page.buttons.push_back(button);
  }
  return page;
}

}  // namespace vorn::calvora
