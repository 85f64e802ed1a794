/*
 * Passes run in a fixed sequence over one PassContext, so what one pass leaves in the context or
 * in the build folder is there for the next. The field tables are filled before the first pass,
 * because later passes read them. A pass that returns false ends the run at once, before the
 * preload file and the report are written. After a full run, the work files still in the folder
 * decide whether the textbase counts as complete.
 */
#include "index/pass_driver.h"

#include <chrono>

#include "format/file_table.h"
#include "index/finishing_passes.h"
#include "index/input_scan.h"
#include "index/sorting_passes.h"
#include "index/textbase/preload.h"
#include "support/project/field_defs.h"
#include "support/handler/parse_index.h"
#include "support/project/project_cfg.h"

namespace vorn::index {

using format::FileCode;
using textbase::Format;
using textbase::kLevelInformation;

const PassEntry kPasses[8] = {
    {"Scanning input texts.", &ScanInputTexts},
    {"Sorting data from all input files.", &SortInputData},
    {"Sorting data from all numeric fields.", &SortNumericFields},
    {"Scanning word list.", &ScanWordListPass},
    {"Generating wildcard table.", &GenerateWildcardTable},
    {"Writing dictionaries.", &WriteDictionaries},
    {"Creating alternate sorting orders.", &CreateSortOrders},
    {"Encrypting database.", &EncryptDatabase},
};

namespace {
// Counted from 1 like the loop variable in RunIndexingPasses, not as an index into kPasses.
constexpr int kEncryptPass = 8;
constexpr const char* kBanner = "Orvex Indexer, version 1.3a1\n\n";
}  // namespace

// Hours are not wrapped at 24 and have no leading zero. For 7384 seconds, 7384 / 3600 gives 2, 123
// % 60 gives 3 and 7384 % 60 gives 4, so the text is "2:03:04". A negative count is shown as zero.
std::string FormatElapsed(long seconds) {
  if (seconds < 0) seconds = 0;
  return Format("%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void PrepareFieldTables(PassContext& context) {
  context.fieldFlags.fill(0);
  context.sortFields.clear();
  for (int f = 0; f < static_cast<int>(context.fieldFlags.size()); ++f) {
    const CVornField* field = context.ini.GetField(f);
    // A number without a field definition keeps the zero flags set above, so passes that test the
    // flags skip it.
    if (!field) continue;
    context.fieldFlags[static_cast<size_t>(f)] = field->GetFieldRule();
    if (field->HasFieldRule(FIELDRULE_ALTSORT)) context.sortFields.push_back(f);
  }
  // The list ends with -1, so it is never empty, even when no field has an alternate sort order.
  context.sortFields.push_back(-1);
  context.maxSortKeySize = VornReadMaxAltSortKeySize(context.cfg.GetFileINI());
  context.langPack = VornLangPack::Get(context.cfg.GetLanguage());
  if (!context.langPack) context.langPack = VornLangPack::GetDefault();
}

// The tests go from the earliest waiting pass to the latest, so the first work file found wins.
// Reordering them could skip a pass whose input is still there.
int FindNextIndexingStep(const textbase::TextbaseFiles& files, bool from_start) {
  if (from_start) return 1;
  if (files.Exists(FileCode(format::kRowFullList))) return 2;
  if (files.Exists(FileCode(format::kRowNumField))) return 3;
  // Once the kRowWords file exists, a remaining word list means pass 6 is next, and its absence
  // means nothing is left to do. Without the kRowWords file, the word list alone leads to pass 5.
  if (files.Exists(FileCode(format::kRowWords))) return files.Exists(FileCode(format::kRowWordList)) ? 6 : 0;
  if (files.Exists(FileCode(format::kRowWordList))) return 5;
  return 4;
}

int RunIndexingPasses(IndexingSession& session, CVornFileCFG& cfg, CVornFileINI& ini, const std::string& root,
                      const std::string& temp_folder) {
  PassContext context(session, cfg, ini);
  session.WriteMessage(kLevelInformation, kBanner);
  session.WriteMessage(kLevelInformation, Format("Indexing for textbase \"%s\"\n\nBuilding textbase in %s\n",
                                                 cfg.GetIndexName().c_str(), root.c_str()));
  context.files.SetRoot(root);
  context.files.SetTempFolder(temp_folder);
  PrepareFieldTables(context);

  const bool encrypted = cfg.IsEncrypted() != 0;
  for (int pass = 1; pass <= 8; ++pass) {
    if (pass == kEncryptPass && !encrypted) continue;
    const PassEntry& entry = kPasses[pass - 1];
    session.ShowStatus(Format("Pass %d: %s", pass, entry.title));
    // The steady clock keeps the measured time right when the system time is changed during a
    // pass.
    const auto start = std::chrono::steady_clock::now();
    if (!entry.run(context)) {
      session.WriteMessage(textbase::kLevelNotice, "Indexing halted.\n");
      return kRunHalted;
    }
    const long elapsed = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    session.WriteMessage(kLevelInformation, Format("Indexing %s, pass %d completed in %s\n",
                                                   cfg.GetIndexName().c_str(), pass, FormatElapsed(elapsed).c_str()));
  }

  textbase::WritePreloadFile(context.files, encrypted);
  WriteTextbaseReport(context);

  const int next = FindNextIndexingStep(context.files, false);
  if (next == 0) {
    // The word tree is removed only when no step remains; otherwise it stays for the step named in
    // the message below.
    context.files.Delete(FileCode(format::kRowWordTree));
    session.ShowStatus("Textbase indexing completed.");
  } else {
    session.WriteMessage(kLevelInformation, Format("\nNext indexing step: %s\n", kPasses[next - 1].title));
  }
  return kRunCompleted;
}

}  // namespace vorn::index
