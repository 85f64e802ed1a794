#pragma once
// The pass driver: runs the eight passes that turn the input documents of a
// project into its textbase in a build folder, times them, writes PRELOAD
// and the textbase report, and tells from the work files left whether the
// textbase is complete.
#include <string>

#include "index/pass_context.h"

namespace vorn::index {

struct PassEntry {
  const char* title;
  bool (*run)(PassContext& context);
};

// The eight passes in order (pass n at index n - 1).
extern const PassEntry kPasses[8];

// Runs passes 1 to 8 (pass 8 only for an encrypted project) in `root`, with
// temporary files under `temp_folder`. 0 when every pass ran, 17 after
// "Indexing halted." when one failed; fatal errors throw (the session maps
// them to run codes).
int RunIndexingPasses(IndexingSession& session, CVornFileCFG& cfg, CVornFileINI& ini, const std::string& root,
                      const std::string& temp_folder);

// The pass to run next: with from_start pass 1; otherwise the pass that the
// work files in the root still wait for, or 0 when the textbase is complete.
int FindNextIndexingStep(const textbase::TextbaseFiles& files, bool from_start);

// Elapsed whole seconds as "h:mm:ss" (3725 -> "1:02:05").
std::string FormatElapsed(long seconds);

// Fills the field rules, the sort-field list, the sort-key size and the
// language pack of a context from its project.
void PrepareFieldTables(PassContext& context);

}  // namespace vorn::index
