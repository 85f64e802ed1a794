#pragma once
// The receiving end of the input scan: everything a document handler's index
// parser extracts reaches the textbase writers through this sink (attached
// to the parser as a VornIndexingWrapper of callbacks).
//
// Callbacks run inside the handler's parse, so nothing may be thrown through
// them: a failure (a fatal write, a stop request) is kept, the parser is
// asked to stop, and EndDocumentFile throws it once the parse has returned.
// After a failure every further callback does nothing.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/limits.h"
#include "index/pass_context.h"
#include "index/sink_callbacks.h"
#include "index/textbase/record_keys.h"
#include "index/textbase/text_store.h"
#include "index/textbase/word_tree.h"
#include "index/textbase/work_files.h"
#include "support/project/doc_dictionary.h"

namespace vorn::index {

// Words longer than this are not indexed (with a notice).
using format::kMaxIndexedWord;

class IndexingSink {
 public:
  // Opens the writers of pass 1 in the build folder: the word tree, the
  // marker stream, the numeric values, the text and title stores, the
  // record keys and the document dictionary TEXT/DICT.TBX.
  explicit IndexingSink(PassContext& context);
  IndexingSink(const IndexingSink&) = delete;
  IndexingSink& operator=(const IndexingSink&) = delete;

  // Fills a parser's sink with this object's callbacks and the dictionary.
  void Attach(VornIndexingWrapper& wrapper);

  // Around each parse: the running parser (asked to stop on a failure) and
  // the language pack of its document type (statuses are mapped with it).
  // EndDocumentFile rethrows a failure kept during the parse.
  void BeginDocumentFile(VornParseFile* parser, VornLangPackPtr pack);
  void EndDocumentFile();

  // Ends pass 1: the sort keys' end record, the marker stream (when it is
  // written out), the numeric
  // values, the word tree, the text store (unless the index is dynamic),
  // TEXTNO, the title store and the record keys with ENTRYKEY.
  void Finish();

  uint32_t TextsGiven() const { return m_numbers.Count(); }
  // The text number handed out last (0 before the first document).
  uint32_t LastTextNumber() const { return m_numbers.Last(); }

  // ---- The callbacks (index/sink_callbacks.h; public for the tests)
  VORN_SINK_CALLBACK_METHODS
  // A document's record in the dictionary, as a parser puts it there itself
  // (a refusal is reported as the parser reports it).
  void RecordDocumentPath(char fileType, short numInText, const char* path);

 private:
  // Runs a callback body; any exception is kept for EndDocumentFile.
  template <typename Body>
  auto Guard(Body&& body) -> decltype(body());
  void Keep(std::exception_ptr failure);

  void IndexDate(std::string_view value, int field, uint32_t text);
  void IndexNumber(std::string_view value, int field, uint32_t text);
  std::string FieldName(int field) const;
  // One marker item: held in memory for the sorting pass's builder while
  // they fit (the word store may still renumber words at the end of the
  // scan), else to FULLLIST.WRK.
  void Mark(uint32_t value, uint32_t flags) {
    if (m_markers) {
      m_markers->Put(value, flags);
      return;
    }
    m_pending.push_back(textbase::MarkerItem{value, flags});
    if (m_pending.size() >= kPendingMarkerBound) SpillMarkers();
  }
  void SpillMarkers();
  // WORDS/LEFTOUT.LST: the words a full store left out, most pages first.
  void WriteLeftOutList();

  PassContext& m_ctx;
  textbase::WordTree m_tree;
  // Marker items wait here (64 MB at most) until the word codes are final.
  static constexpr size_t kPendingMarkerBound = (64u << 20) / sizeof(textbase::MarkerItem);
  std::vector<textbase::MarkerItem> m_pending;
  std::optional<textbase::MarkerWriter> m_markers;
  textbase::NumericWriter m_numeric;
  textbase::SortListWriter m_sorts;
  textbase::TextStore m_texts;
  textbase::HeaderStore m_headers;
  textbase::TextNumbers m_numbers;
  textbase::RecordKeyStore m_keys;
  CVornFileDict m_dictionary;
  VornParseFile* m_parser = nullptr;
  VornLangPackPtr m_pack;
  std::exception_ptr m_failure;
  std::string m_scratch;
  // The word last put into the tree: a word goes to every field of its
  // section's indexed set in a row, and needs its code only once.
  std::string m_lastWord;
  uint32_t m_lastCode = 0;
  uint32_t m_lastText = 0;
  textbase::WordKind m_lastKind = textbase::WordKind::kWord;
  bool m_finished = false;
};

}  // namespace vorn::index
