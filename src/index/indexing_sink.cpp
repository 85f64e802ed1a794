/*
 * Receives what document parsers report during the first pass and shares it out among the textbase
 * writers: texts, headers, keys, dates and numbers, words and their markers. After Attach, each
 * document file is bracketed by BeginDocumentFile and EndDocumentFile, and Finish closes the pass.
 * Exceptions must not cross a parser's frames, so Guard keeps the first one in m_failure and
 * EndDocumentFile throws it again. Markers wait in memory while the context has an occurrence
 * store, and otherwise go to a file; Finish handles both cases.
 */
#include "index/indexing_sink.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "format/file_table.h"
#include "format/left_out_list.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "index/sink_callbacks.h"
#include "support/text/date_text.h"
#include "support/project/field_defs.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_index.h"
#include "support/project/project_cfg.h"

namespace vorn::index {

using textbase::Format;
using textbase::kLevelError;
using textbase::kLevelNotice;

namespace {
// The textbase keeps 7 bits of field number in a word key.
constexpr int kMaxFieldNumber = 127;

std::string_view TrimBlanks(std::string_view text) {
  // The set includes byte 0xA0, the no-break space of single-byte Western code pages. For example,
  // " 12\r\n" becomes "12"; the result points into the caller's text.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\xA0'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}
}  // namespace

IndexingSink::IndexingSink(PassContext& context)
    : m_ctx(context),
      m_tree(context.files),
      m_numeric(context.files),
      m_sorts(context.files),
      m_texts(context.files),
      m_headers(context.files),
      m_numbers(context.files),
      m_keys(context.files) {
  // Without an occurrence store in memory the marker file is needed from the start; with one, it
  // is made only if SpillMarkers runs.
  if (!context.occurrences) m_markers.emplace(context.files);
  const std::string dictionary = context.files.BuildTextbasePath(format::FileCode(format::kRowDocDict));
  // The folders must exist before the dictionary file can be opened in them.
  textbase::TextbaseFiles::MakeFolders(dictionary);
  m_dictionary.Open(dictionary);
}

void IndexingSink::Attach(VornIndexingWrapper& wrapper) {
  BindSinkCallbacks(wrapper, this);
  // The wrapper gets the address of a member, so this sink must outlive the wrapper's use of it.
  wrapper.m_dictionary = &m_dictionary;
  wrapper.m_textNo = 0;
}

void IndexingSink::BeginDocumentFile(VornParseFile* parser, VornLangPackPtr pack) {
  m_parser = parser;
  // A missing pack is replaced here because IndexFieldValue uses m_pack without a null test.
  m_pack = pack ? std::move(pack) : VornLangPack::GetDefault();
  // From here on, a stop request asks this parser to end rather than throwing through it.
  m_ctx.session.SetParser(parser);
}

void IndexingSink::EndDocumentFile() {
  m_parser = nullptr;
  // Must come before CheckStop, which throws only while no parser is set.
  m_ctx.session.SetParser(nullptr);
  // A kept failure goes ahead of a stop request. The exchange also empties m_failure; left set, it
  // would make Guard skip the callbacks of later documents.
  if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
  m_ctx.session.CheckStop();
}

// Runs a callback's body and keeps any exception from reaching the parser that called it. After a
// failure, later bodies are skipped and the caller gets a zero value, so NewTextNumber returns 0,
// until EndDocumentFile rethrows.
template <typename Body>
auto IndexingSink::Guard(Body&& body) -> decltype(body()) {
  using Result = decltype(body());
  if (!m_failure) {
    try {
      return body();
    } catch (...) {
      Keep(std::current_exception());
    }
  }
  if constexpr (!std::is_void_v<Result>) return Result{};
}

void IndexingSink::Keep(std::exception_ptr failure) {
  m_failure = std::move(failure);
  // Asks the parser to end early; callbacks that still arrive before it does are dropped by Guard.
  if (m_parser) m_parser->StopParsing("the indexer cannot go on");
}

// ---- Callbacks ------------------------------------------------------------------

void IndexingSink::ReportMessage(const char* text, uint32_t level) {
  Guard([&] {
    // Level 0 becomes 1 and 9 becomes 4. The comparison is made before the cast, so a huge
    // unsigned level cannot turn negative.
    const int bounded = level < 1 ? 1 : level > 4 ? 4 : static_cast<int>(level);
    m_ctx.session.WriteMessage(bounded, text ? text : "");
  });
}

uint32_t IndexingSink::NewTextNumber(uint16_t mark) {
  return Guard([&] {
    // Once per document: the place to notice a stop request.
    m_ctx.session.CheckStop();
    return m_numbers.NewTextNumber(mark);
  });
}

void IndexingSink::SelectTextFile(uint32_t text) {
  Guard([&] { m_texts.SelectTextFile(text); });
}

void IndexingSink::MarkTextStart(uint32_t text) {
  Guard([&] { Mark(text, textbase::kMarkerTextStart); });
}

void IndexingSink::MarkParagraphBreak() {
  Guard([&] { Mark(0, textbase::kMarkerParagraph); });
}

void IndexingSink::MarkSentenceBreak() {
  Guard([&] { Mark(0, textbase::kMarkerSentence); });
}

void IndexingSink::AddTextHeader(const char* bytes, int length, uint32_t text) {
  Guard([&] {
    // A negative length cast to size_t would be enormous. The header is still added, with no
    // bytes, so the call for this text is not lost.
    if (bytes == nullptr || length < 0) length = 0;
    m_headers.AddTextHeader(bytes, static_cast<size_t>(length), text);
  });
}

void IndexingSink::WriteTextBytes(const char* bytes, uint32_t length) {
  Guard([&] { m_texts.WriteTextBytes(bytes, bytes ? length : 0); });
}

uint32_t IndexingSink::AddRecordKey(const char* key) {
  return Guard([&] { return m_keys.AddRecordKey(key ? key : ""); });
}

void IndexingSink::AddSortKey(uint32_t text, const char* keys) {
  Guard([&] {
    // Text 0 is the end record, which only Finish may write.
    if (text != 0) m_sorts.AddSortKey(text, keys ? keys : "");
  });
}

void IndexingSink::RecordDocumentPath(char fileType, short numInText, const char* path) {
  // Not guarded: the parser writes its record whatever the sink has kept.
  if (!m_dictionary.PutFileName(fileType, numInText, path)) {
    // ReportMessage is guarded itself, so a refusal cannot throw into the parser; once a failure
    // is kept, it is not reported at all.
    ReportMessage(VornDictionaryRefusal(path ? path : "", m_numbers.Last()).c_str(), kLevelError);
  }
}

// Sends a value to one place by its flags: no-index values are dropped, then dates are tested,
// then numbers, and what remains is indexed as a word. A field with both the date and number flags
// is therefore read as a date. Words get a code from the tree and one marker per call that carries
// code, field and position flags.
void IndexingSink::IndexFieldValue(const char* word, int field, uint32_t flags, uint32_t text, int no_position) {
  Guard([&] {
    // Fields 0 to 127 pass; 128 would not fit in the word key and is dropped.
    if (word == nullptr || field < 0 || field > kMaxFieldNumber) return;
    if (flags & FIELDRULE_NOINDEX) return;
    if (flags & FIELDRULE_DATE) {
      IndexDate(word, field, text);
      return;
    }
    if (flags & FIELDRULE_NUMFIELD) {
      IndexNumber(word, field, text);
      return;
    }
    std::string_view value(word);
    if (flags & FIELDRULE_STATUS) {
      const int status = m_ctx.ini.GetStatusByString(std::string(value));
      // Text that matches no known status is not indexed.
      if (status < 0) return;
      // The status name stands in for the text that was found, so different spellings of one
      // status share a word. It lives in a member because value points into it until the end of
      // the call; a string local to this block would be gone by then.
      m_scratch = m_ctx.ini.GetStatusName(status);
      m_pack->ToIndex(m_scratch);
      value = m_scratch;
    }
    // Tested after the status replacement, so it measures the text that would be stored. A word of
    // exactly the limit is still taken.
    if (value.size() > kMaxIndexedWord) {
      m_ctx.session.WriteMessage(
          kLevelNotice, Format("Word longer than %d characters ignored(textno %ld, field %s):\n%.40s ...\n",
                               static_cast<int>(kMaxIndexedWord), static_cast<long>(text), FieldName(field).c_str(),
                               std::string(value.substr(0, 40)).c_str()));
      return;
    }
    const textbase::WordKind kind = (flags & VornIndexingWrapper::kExpressionValue) ? textbase::WordKind::kExpression
                                    : (flags & VornIndexingWrapper::kExtraValue)    ? textbase::WordKind::kExtra
                                                                                    : textbase::WordKind::kWord;
    // (A value met again as a word of its own becomes one in the tree.)
    if (value != m_lastWord || text != m_lastText || kind != m_lastKind) {
      // Reached only when value, text or kind differs from the previous call. A value reported for
      // two fields in a row is added to the tree once but marked twice.
      m_lastCode = m_tree.AddWordToTree(value, kind, text);
      m_lastWord.assign(value);
      m_lastText = text;
      m_lastKind = kind;
    }
    const uint32_t code = m_lastCode;
    // Code 0 means the tree gave the word no code, so there is nothing to mark. The 0 is
    // remembered too, and an immediate repeat is dropped without asking the tree.
    if (code == 0) return;
    Mark(textbase::WithField(code, static_cast<unsigned>(field)),
         ((flags & FIELDRULE_PROXIMITY) ? textbase::kMarkerProximity : 0) |
             (no_position != 0 ? textbase::kMarkerNoPosition : 0));
  });
}

void IndexingSink::IndexDate(std::string_view value, int field, uint32_t text) {
  const std::string shown(TrimBlanks(value));
  // A date that cannot be read or coded is reported as an error and left out, but the document
  // goes on.
  const std::optional<VornDate> date = ParseDateText(shown);
  if (!date) {
    m_ctx.session.WriteMessage(kLevelError, Format("Invalid date: %s\n", shown.c_str()));
    return;
  }
  const std::optional<uint32_t> code = VornDateCode(*date);
  if (!code) {
    m_ctx.session.WriteMessage(kLevelError, Format("Invalid date: %s (years before 1900 are not stored)\n",
                                                   shown.c_str()));
    return;
  }
  // The cast loses nothing, since IndexFieldValue lets through no field above 127. Dates and
  // numbers share this store.
  m_numeric.Add(text, static_cast<uint8_t>(field), *code);
}

void IndexingSink::IndexNumber(std::string_view value, int field, uint32_t text) {
  // Read as an unsigned decimal number: leading digits, as strtoul reads them.
  const std::string_view trimmed = TrimBlanks(value);
  uint64_t number = 0;
  size_t digits = 0;
  bool in_range = true;
  // Stops at the first other character, so "42abc" gives 42, while "-5" and "abc" have no leading
  // digit and are refused.
  for (; digits < trimmed.size() && trimmed[digits] >= '0' && trimmed[digits] <= '9'; ++digits) {
    number = number * 10 + static_cast<uint64_t>(trimmed[digits] - '0');
    // The largest number taken is 4294967294. For "4294967295" the tenth digit brings the total to
    // the limit and the loop ends. Leaving at once also keeps the 64-bit total from overflowing on
    // long digit strings.
    if (number >= 0xFFFFFFFFull) in_range = false;  // 0xFFFFFFFF + 1 would be 0
    if (!in_range) break;
  }
  if (digits == 0 || !in_range) {
    m_ctx.session.WriteMessage(kLevelError, Format("INDEX: number %s out of range (textno %ld, field %s).\n",
                                                   std::string(trimmed).c_str(), static_cast<long>(text),
                                                   FieldName(field).c_str()));
    return;
  }
  m_numeric.Add(text, static_cast<uint8_t>(field), static_cast<uint32_t>(number));
}

std::string IndexingSink::FieldName(int field) const {
  std::string name = m_ctx.ini.GetFieldName(field);
  // A field without a name appears in messages by its number, for example "12".
  return name.empty() ? std::to_string(field) : name;
}

void IndexingSink::WriteLeftOutList() {
  const std::string path = m_ctx.files.Root() + "/" + format::kLeftOutListPath;
  const textbase::LeftOutWords& out = m_tree.LeftOut();
  if (out.words == 0) {
    vorn::platform::RemoveFile(path);  // a list an earlier build left
    return;
  }
  format::LeftOutList list;
  // The total counts all left-out words, so it can be larger than the number of entries listed
  // below.
  list.total = out.words;
  for (const textbase::LeftOutWord& w : out.mostPages) {
    if (list.entries.size() == format::kLeftOutListMost) break;
    // A word that is too long is passed over without using up one of the list's places.
    if (w.word.size() <= format::kLeftOutListLongestWord) list.entries.push_back({w.word, w.pages});
  }
  const std::string bytes = format::EncodeLeftOutList(list);
  textbase::TextbaseFiles::MakeFolders(path);
  vorn::platform::FileWriter file;
  if (!file.Open(path) || !file.Write(bytes) || !file.Close()) {
    // Only the answer to a search for such a word is less precise.
    m_ctx.session.WriteMessage(kLevelNotice, Format("Cannot write the list of left-out words '%s': %s\n",
                                                    path.c_str(), vorn::platform::LastErrorText().c_str()));
  }
}

// Past the bound the items go to FULLLIST.WRK, and the sorting pass reads
// them from there.
void IndexingSink::SpillMarkers() {
  m_markers.emplace(m_ctx.files);
  // Items are written in the order they were collected, ahead of any marker put into the file
  // later.
  for (const textbase::MarkerItem& item : m_pending) m_markers->Put(item.value, item.flags);
  m_pending = {};
  // Finish tests this store to choose between feeding it and leaving the markers in the file, so
  // it must be dropped once they have moved.
  m_ctx.occurrences.reset();
}

// ---- End of pass 1 --------------------------------------------------------------

void IndexingSink::Finish() {
  // Ends the pass once; a second call does nothing, even if the first one threw halfway. The
  // writers are called here without Guard, so a failure goes straight to the caller.
  if (m_finished) return;
  m_finished = true;
  m_dictionary.Close();
  m_sorts.Close();
  // Closed before the translation below, which works on the marker file through m_ctx.files.
  if (m_markers) m_markers->Close();
  m_numeric.Close();
  // When the word store was full, the values met on fewest pages give way
  // and the markers take the final codes.
  if (m_tree.Settle()) {
    // Maps the codes given out during the pass to those the tree settled on. Markers already hold
    // the old codes, so they are rewritten wherever they are, in the file or in memory.
    const auto translate = [this](uint32_t code) { return m_tree.Translate(code); };
    if (m_markers) {
      textbase::TranslateMarkers(m_ctx.files, translate);
    } else {
      textbase::TranslateMarkers(m_pending, translate);
    }
  }
  if (m_ctx.occurrences) {
    // Must follow the translation, or the store would be fed codes the settled tree no longer
    // uses.
    m_ctx.occurrences->Feed(m_pending);
    m_pending = {};
  }
  if (m_tree.UnsearchableWords() != 0) {
    m_ctx.session.WriteMessage(
        kLevelNotice, Format("%u words longer than %u bytes take %llu bytes of the word store; no search can name "
                             "them, and they give way first when it is full.\n",
                             m_tree.UnsearchableWords(), format::kTableSection1Lengths,
                             static_cast<unsigned long long>(m_tree.UnsearchableBytes())));
  }
  // What a full word store left out is said once, here, for the whole run.
  if (const std::string summary = m_tree.LeftOutSummary(); !summary.empty()) m_ctx.session.WriteWarning(summary);
  // Runs after Settle, which can itself leave words out, so that the list includes them.
  WriteLeftOutList();
  m_tree.WriteWordTree();
  if (!m_ctx.cfg.IsDynamicIndex()) m_texts.SelectTextFile(0);
  // Closes the numbering after the last document; m_finished ensures that Finish adds this entry
  // only once.
  m_numbers.NewTextNumber(0xFFFF);
  m_headers.Close();
  m_keys.Close();
}

}  // namespace vorn::index
