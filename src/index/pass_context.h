#pragma once
// What every pass of one indexing run shares: the session (messages, stop),
// the project's configuration and field definitions, the textbase files of
// the build folder, and what the driver works out of the field definitions
// before pass 1.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/word_codes.h"
#include "index/indexing_session.h"
#include "index/textbase/textbase_files.h"
#include "index/textbase/word_index_builder.h"
#include "index/textbase/word_list.h"
#include "support/text/language_pack.h"

class CVornFileCFG;
class CVornFileINI;

namespace vorn::index {

using format::kVirtualField;

struct PassContext {
  PassContext(IndexingSession& s, CVornFileCFG& c, CVornFileINI& i)
      : session(s), cfg(c), ini(i), files(s.Sink()) {}

  IndexingSession& session;
  CVornFileCFG& cfg;
  CVornFileINI& ini;
  textbase::TextbaseFiles files;
  // The rule word of each field number (0 for numbers without a field).
  textbase::FieldFlagTable fieldFlags{};
  // Numbers of the sort fields (rule "AltSort"), in field order.
  std::vector<int> sortFields;
  // [General] "MaxAltSortKeySize" of the field definitions.
  int maxSortKeySize = 20;
  // The project's language: its sort order orders dictionaries and sort
  // fields. Never null (the default pack when the language has none).
  VornLangPackPtr langPack;
  // The sorting pass's builder: pass 1 feeds it the marker items as the
  // sink makes them and pass 2 finishes it, so the marker stream is never
  // written out. Without one (a pass run on its own) the sink writes
  // FULLLIST.WRK and pass 2 reads it.
  std::unique_ptr<textbase::WordIndexBuilder> occurrences;
  // The word list of pass 4, which passes 5 and 6 read, kept in memory
  // (nothing when a pass runs on its own: then WORDLIST.WRK is read).
  std::optional<textbase::WordListImage> wordList;
  const textbase::WordListImage* WordListSource() const { return wordList ? &*wordList : nullptr; }

  void Message(int level, const std::string& text) { session.WriteMessage(level, text); }
};

}  // namespace vorn::index
