#pragma once
// VornIndexingWrapper: the indexer's sink, through which an index parser
// (parse_index.h) hands over what it finds in the documents.
//
// The indexer fills in its callbacks and the document dictionary, and
// attaches the sink to an index parser (VornParseFile::SetIndexingWrapper).
// Every callback receives the sink's context pointer first. Per document the
// parser sends, in this order:
//   newtxtno(0)                 a new text number (kept as the current one)
//   addtext_newtext()           only when the project stores document texts
//   fulllist_newtext()
//   (dictionary record: document type, number in its file, path)
//   per section: paragraph / sentence breaks and words, then the section's
//                expression in each indexed field
//   makesort_addkey(keys)       when the handler has seen sort values
//   per entry: addentry(entry), fulllist_newtext(entry number), its words,
//              the word "entry#here#"
//   addhead(title)
//   addtext(bytes)              only when the project stores document texts
// What each callback does with its data is the indexer's.
//
// A callback left null is skipped (a number-returning one gives 0). The word
// callback runs once per word: the sink keeps no state per call and
// allocates nothing.
//
// Threads: a sink is used by the one parser it is attached to.
#include <cstdint>

class CVornFileDict;

// The sink's callbacks, each declared here once: the wrapper's pointer
// members below and the indexer's classes that receive the calls are made
// from this list. One line a callback:
//   X(result, method, member, (parameters))
// `member` is the wrapper's pointer, called with the sink's context before
// the parameters; `method` is the name a receiving class gives the call.
//   m_word       word: NUL-terminated, already mapped through the language's
//                index table; repeat: 0 for the first field a word is sent
//                to, 1 for the further ones (and for expressions, parts
//                of compound words and extra values, kExtraValue)
//   m_entry      entry: "<head>@<tail>" as stored (see VornIndex::TreatEntries)
//   m_sortKey    keys: one piece per sort slot, each followed by the byte 0x13
#define VORN_INDEXING_CALLBACKS(X)                                                  \
  X(void, ReportMessage, m_message, (const char* text, uint32_t level))             \
  X(uint32_t, NewTextNumber, m_newTextNumber, (uint16_t mark))                      \
  X(void, SelectTextFile, m_textStart, (uint32_t textNo))                           \
  X(void, MarkTextStart, m_fullListTextStart, (uint32_t number))                    \
  X(void, IndexFieldValue, m_word,                                                  \
    (const char* word, int field, uint32_t flags, uint32_t textNo, int repeat))     \
  X(void, AddTextHeader, m_title, (const char* title, int length, uint32_t textNo)) \
  X(void, WriteTextBytes, m_textBytes, (const char* bytes, uint32_t length))        \
  X(uint32_t, AddRecordKey, m_entry, (const char* entry))                           \
  X(void, MarkParagraphBreak, m_paragraphBreak, ())                                 \
  X(void, MarkSentenceBreak, m_sentenceBreak, ())                                   \
  X(void, AddSortKey, m_sortKey, (uint32_t textNo, const char* keys))

// The parameters of a wrapper pointer: the context, then the call's own.
#define VORN_INDEXING_CONTEXT_FIRST(...) void* context __VA_OPT__(, ) __VA_ARGS__
#define VORN_INDEXING_WRAPPER_MEMBER(result, method, member, parameters) \
  result (*member)(VORN_INDEXING_CONTEXT_FIRST parameters) = nullptr;

class VornIndexingWrapper {
 public:
  // Set in the flags of the word call whose value is a section's
  // expression (its first words as one value). The indexer may leave
  // expressions out sooner than words when its word store runs short.
  static constexpr uint32_t kExpressionValue = 0x80000000u;
  // Set in the flags of the word call whose value is found beside a page's
  // own words, without a position of its own: a piece of a word (between
  // its brackets, '=', ',' or ';') or a word the page shows as one across
  // inline tags. The indexer leaves such values out before words when its
  // word store runs short.
  static constexpr uint32_t kExtraValue = 0x40000000u;

  // The field of words that fall in no indexed field.
  static constexpr uint32_t kVirtualField = 125;

  VornIndexingWrapper() = default;
  // Copies take every callback, the context, the dictionary and the numbers.
  VornIndexingWrapper(const VornIndexingWrapper&) = default;
  VornIndexingWrapper& operator=(const VornIndexingWrapper&) = default;
  virtual ~VornIndexingWrapper() = default;

  // ---- Calls of the parser
  void AddMessage(const char* text, uint32_t level) {
    if (m_message != nullptr) m_message(m_context, text, level);
  }
  // The result becomes the current text number.
  uint32_t newtxtno(uint16_t mark) {
    m_textNo = m_newTextNumber != nullptr ? m_newTextNumber(m_context, mark) : 0;
    return m_textNo;
  }
  void addtext_newtext() {
    if (m_textStart != nullptr) m_textStart(m_context, m_textNo);
  }
  void fulllist_newtext() { fulllist_newtext(m_textNo); }
  void fulllist_newtext(uint32_t number) {
    if (m_fullListTextStart != nullptr) m_fullListTextStart(m_context, number);
  }
  void doword_addword(const char* word, int field, uint32_t flags, int repeat) {
    if (m_word != nullptr) m_word(m_context, word, field, flags, m_textNo, repeat);
  }
  void doword_addword(uint32_t number, const char* word, int field, uint32_t flags, int repeat) {
    if (m_word != nullptr) m_word(m_context, word, field, flags, number, repeat);
  }
  void addhead(const char* title, int length) {
    if (m_title != nullptr) m_title(m_context, title, length, m_textNo);
  }
  void addtext(const char* bytes, uint32_t length) {
    if (m_textBytes != nullptr) m_textBytes(m_context, bytes, length);
  }
  uint32_t addentry(const char* entry) { return m_entry != nullptr ? m_entry(m_context, entry) : 0; }
  void fulllist_newparagraph() {
    if (m_paragraphBreak != nullptr) m_paragraphBreak(m_context);
  }
  void fulllist_newsentence() {
    if (m_sentenceBreak != nullptr) m_sentenceBreak(m_context);
  }
  void makesort_addkey(const char* keys) {
    if (m_sortKey != nullptr) m_sortKey(m_context, m_textNo, keys);
  }

  CVornFileDict* GetDocDictionary() const { return m_dictionary; }
  uint32_t GetVirtualField() const { return m_virtualField; }
  uint32_t GetTextNumber() const { return m_textNo; }

  // ---- Filled in by the indexer
  void* m_context = nullptr;
  VORN_INDEXING_CALLBACKS(VORN_INDEXING_WRAPPER_MEMBER)
  // Where each document's path is recorded (not owned); null: not recorded.
  CVornFileDict* m_dictionary = nullptr;
  uint32_t m_virtualField = kVirtualField;
  // The current text number (set by newtxtno).
  uint32_t m_textNo = 0;
};
