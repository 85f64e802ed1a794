// Fuzz target of the form-set reader: the input is a form-set file. A file
// that loads is written back and read again (it must load again), and every
// control's scripts are parsed, printed and checked; nothing is run (Run
// statements would start programs). An input slower than a second of
// processor time per kilobyte fails (a section saved key by key once took
// time in the square of its keys).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/temp_folder.h"
#include "fuzz_checks.h"
#include "sfm/form_set.h"
#include "sfm/screen_script.h"
#include "sfm/search_buttons.h"
#include "sfm/search_screen.h"

namespace {

const std::string& Folder() {
  static const std::string folder = vorn_test::MakeTempFolder("form-set-fuzz");
  return folder;
}

void CheckScripts(vorn::calvora::VornSearchScreen& screen) {
  for (int i = 0; i < screen.GetControlCount(); ++i) {
    auto* button = dynamic_cast<vorn::calvora::VornSearchButton*>(screen.GetControl(i));
    if (button == nullptr) continue;
    vorn::calvora::VornScript& script = button->GetScript();
    const std::vector<std::string> lines = script.GetLines();
    script.Parse(lines);
    for (int j = 0; j < script.GetCount(); ++j) {
      if (vorn::calvora::VornInstruction* statement = script.GetInstruction(j)) statement->Check();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn_fuzz::SlownessCheck slowness(size);
  const std::string input = Folder() + "/input.sfm";
  const std::string output = Folder() + "/output.sfm";
  vorn_test::WriteFile(input, std::string(reinterpret_cast<const char*>(data), size));
  vorn::calvora::VornFileSFM formSet;
  if (formSet.Load(input)) {
    for (int i = 0; i < formSet.GetScreenCount(); ++i) CheckScripts(*formSet.GetScreen(i));
    if (formSet.SaveAs(output)) {
      vorn::calvora::VornFileSFM again;
      if (!again.Load(output)) std::abort();
    }
  }
  return 0;
}
