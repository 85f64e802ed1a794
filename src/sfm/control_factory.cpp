// The "Control Type" names and the factory that rebuilds a control from its
// form-set section.
#include <functional>

#include "sfm/search_buttons.h"
#include "sfm/search_combos.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "support/project/ini_worker.h"

namespace vorn::calvora {

namespace {

// One row ties a stored type name to the test that recognises the class and to the maker of an
// empty control. GetTypeName and CreateSearchControl share the rows, so a new kind of control
// needs just one entry to be both named and rebuilt.
struct ControlClass {
  const char* name;
  std::function<bool(const VornSearchControl&)> is;
  std::function<std::unique_ptr<VornSearchControl>()> make;
};

// True for classes derived from T as well, which is why a derived class needs its row ahead of its
// base.
template <typename T>
bool Is(const VornSearchControl& control) {
  return dynamic_cast<const T*>(&control) != nullptr;
}

// In the order GetTypeName tests them: a bitmap button is a button too.
const std::vector<ControlClass>& Classes() {
  static const std::vector<ControlClass> classes = {
      {"Screen", Is<VornSearchScreen>, [] { return std::make_unique<VornSearchScreen>(); }},
      {"Edit", Is<VornSearchEdit>, [] { return std::make_unique<VornSearchEdit>(); }},
      {"Label", Is<VornSearchLabel>, [] { return std::make_unique<VornSearchLabel>(); }},
      {"List Box", Is<VornSearchList>, [] { return std::make_unique<VornSearchList>(); }},
      {"Previous Combo Box", Is<VornSearchComboPrevious>, [] { return std::make_unique<VornSearchComboPrevious>(); }},
      {"Searches Combo Box", Is<VornSearchComboSearches>, [] { return std::make_unique<VornSearchComboSearches>(); }},
      {"Action Combo Box", Is<VornSearchComboAction>, [] { return std::make_unique<VornSearchComboAction>(); }},
      {"Bitmap Button", Is<VornSearchBitmapButton>, [] { return std::make_unique<VornSearchBitmapButton>(); }},
      {"Button", Is<VornSearchButton>, [] { return std::make_unique<VornSearchButton>(); }},
      {"Frame", Is<VornSearchFrame>, [] { return std::make_unique<VornSearchFrame>(); }},
      {"Bitmap", Is<VornSearchBitmap>, [] { return std::make_unique<VornSearchBitmap>(); }},
      {"Previous searches", Is<CVornSearchPrevSrch>, [] { return std::make_unique<CVornSearchPrevSrch>(); }},
      {"Radio", Is<VornSearchRadioButton>, [] { return std::make_unique<VornSearchRadioButton>(1, 0); }},
  };
  return classes;
}

}  // namespace

// The first row whose test passes gives the name; a control that fits no row gets an empty string.
std::string GetTypeName(const VornSearchControl& control) {
  for (const ControlClass& c : Classes()) {
    if (c.is(control)) return c.name;
  }
  return {};
}

// Makes an empty control of the named type and lets it load itself from the section the worker
// stands on. On failure the result is null and the reason goes to `why`, which may be null; on
// success `why` is left untouched.
std::unique_ptr<VornSearchControl> CreateSearchControl(INIWorker& worker, std::string* why) {
  std::string type;
  const auto refuse = [why](std::string reason) -> std::unique_ptr<VornSearchControl> {
    if (why != nullptr) *why = std::move(reason);
    return nullptr;
  };
  if (!worker.GetString("Control Type", type)) return refuse("its key \"Control Type\" is missing or empty");
  for (const ControlClass& c : Classes()) {
    // The match is exact, case and spaces included: "Edit" is found, "edit" is refused below.
    if (type != c.name) continue;
    std::unique_ptr<VornSearchControl> control = c.make();
    if (control->Load(worker)) return control;
    // The reason is asked of the control itself, so it has to be fetched before the half-loaded
    // control is destroyed on return.
    return refuse(control->LoadProblem(worker));
  }
  return refuse("its \"Control Type\" " + type + " is no kind of control");
}

}  // namespace vorn::calvora
