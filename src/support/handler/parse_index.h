#pragma once
// VornIndex: the index side of a handler's parser.
//
// A handler's index parser derives from its parser class (a VornParseFile)
// and from VornIndex, and answers GetIndexingWrapper with the parser's sink:
//
//   class MyIndexParser : public MyParser, public VornIndex {
//     VornIndexingWrapper* GetIndexingWrapper() const override {
//       return VornParseFile::GetIndexingWrapper();
//     }
//   };
//
// It calls OnDocumentStart from its start hook, IndexSection(section, the
// current field list, 0, 1) for each section, and OnDocumentEnd from its end
// hook. VornIndex turns these into sink calls (indexing_wrapper.h):
//
// Words of a section go to the fields of the expanded field list that carry
// the rule "EXPRESSIONS" (the indexed set): the word with the field's rule
// word as its flags, repeat as given for the first field and 1 for the
// others; fields with "NOINDEX" get no single words; the pieces of a compound
// word that brackets and the like separate (ForEachWordPiece, words.h)
// follow it in every field (repeat 1, flag kExtraValue), and with "BREAKWORDS" its parts
// follow too (repeat 1). A section with no indexed
// field sends its words to the sink's virtual field (125) with flags 4
// ("PROXIMITY"). After the words, the section's expression (sections.h) goes
// to every field of the indexed set, flags without bit 4, repeat 1.
// Breaks: before each word whose paragraph (sentence) number, as the section
// counts it, is beyond the last one sent, one paragraph (sentence) break.
//
// Sort fields ("AltSort") collect one value per document and field: a
// numeric field ("NUMFIELD") its first number, written with exactly
// MaxAltSortKeySize digits; another field its text up to MaxAltSortKeySize
// characters. At the document end the values of slots 0 to the highest slot
// ever seen go out as one key, each followed by 0x13.
// Entry fields ("Entry") collect "<field>#<text up to '@'>@<tail>" strings;
// at the document end each gets an entry number from the sink and its words
// are indexed under it, followed by the word "entry#here#".
//
// Threads: the index side belongs to its parser (one thread at a time);
// it only reads the handler's field definitions, so parsers of one handler
// may run on several threads.
#include <cstdint>
#include <string>
#include <vector>

#include "support/project/document_title.h"
#include "support/project/field_list.h"
#include "support/text/language_pack.h"

class CVornField;
class CVornFileINI;
class VornIndexingWrapper;
class VornOutput;
class VornSection;
class VornTHWrapper;
class VornWord;

// Bounds of the sort-key size: the sorting pass keeps fixed records of the
// size plus a few bytes.
inline constexpr int VORN_DEFAULT_ALT_SORT_KEY_SIZE = 20;
inline constexpr int VORN_MAX_ALT_SORT_KEY_SIZE = 256;

// [General] "MaxAltSortKeySize" of a field-definition file: 20 for an empty
// path, a missing or unreadable value or one below 1; at most 256. The
// indexer's sorting pass reads the size through this too.
int VornReadMaxAltSortKeySize(const std::string& fieldDefinitionPath);

// The message of a document whose dictionary record was refused (the sink
// gets it at level 3).
std::string VornDictionaryRefusal(const std::string& documentPath, uint32_t textNo);

class VornIndex {
 public:
  // The word that marks an entry's place among its words.
  static constexpr const char* kEntryMarkWord = "entry#here#";

  // Texts are stored unless the project is a dynamic index. The field
  // definitions are the handler's (none without a handler: every word then
  // goes to the virtual field).
  VornIndex(VornTHWrapper* handler, int documentType);
  VornIndex(const VornIndex&) = delete;
  VornIndex& operator=(const VornIndex&) = delete;
  virtual ~VornIndex();

  // The parser's sink; null: nothing is sent.
  virtual VornIndexingWrapper* GetIndexingWrapper() const = 0;

  // Texts of this project are stored (the parser writes its output then).
  int IsStoreTexts() const { return m_storeTexts; }
  int IsInDocument() const { return m_inDocument; }
  int GetMaxAltSortKeySize() const { return m_maxSortKeySize; }
  // Fields with "IndexOnce" that received words in the current document.
  const CVornFieldList& GetOncePerDocumentFields() const { return m_oncePerDocument; }
  CVornFileINI* GetINI() const { return m_ini; }

 protected:
  // A new text number, the stored text's start, the marker stream's text
  // start, and the document's record in the dictionary. Returns 0 when the
  // dictionary refused the record (the path is too long or the file cannot
  // be written; the sink is told at level 3), else 1.
  int OnDocumentStart(const std::string& documentPath);
  void IndexSection(VornSection* section, const CVornFieldList& fields, int repeat, int addToTitle);
  // Sort key, entries, title and, when texts are stored, the output's text.
  // A null pack means the default pack.
  void OnDocumentEnd(VornOutput* output, const VornLangPackPtr& langPack);

  // Words found beside the sections' own words (a word a page shows as one
  // across its markup, in index form), each once, into the indexed fields
  // of `fields` (or the virtual field), with the flag kExtraValue and no
  // position of its own: each takes the position of the last word sent.
  // Nothing for fields of entries.
  void IndexExtraWords(const std::vector<std::string>& words, const CVornFieldList& fields);

  void IndexWord(const char* word, int field, uint32_t flags, int repeat);
  void IndexWord(uint32_t number, const char* word, int field, uint32_t flags, int repeat);
  void AddToSort(int field, const CVornField* definition, const std::string& text);
  void AddEntryString(int field, const std::string& text);
  // The text after the first '#' of entry i (field receives the number
  // before it); empty without a '#' or for an index out of range.
  std::string GetEntryString(int i, int* field) const;
  void TreatEntries(VornOutput* output, const VornLangPackPtr& langPack);
  void ClearEntriesArray() { m_entries.clear(); }
  int GetEntriesCount() const { return static_cast<int>(m_entries.size()); }
  // The document counter numbers the documents of one input file from 0.
  void ResetTextCounter() { m_documentCounter = 0; }
  int GetTextCounter() const { return m_documentCounter; }

 private:
  // One field of a section's indexed set.
  struct IndexedField {
    int field;
    uint32_t flags;
  };
  void Message(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The word as the index sees it (stripped, mapped) into buffer.
  static const char* MapWord(const VornLangPack& pack, const VornWord& word, std::string& buffer);
  // The pieces of a compound word (ForEachWordPiece) in index form, into
  // the first entries of m_pieces; how many.
  std::size_t MapPieces(const VornLangPack& pack, const VornWord& word);
  void ClearDocumentValues();
  // The indexed set of a field list (EXPRESSIONS fields of its expansion)
  // into m_indexed; false when it holds an entry field.
  bool FindIndexed(const CVornFieldList& fields);

  int m_storeTexts = 1;
  int m_inDocument = 0;
  int m_documentType = 0;
  int m_documentCounter = 0;
  CVornFieldList m_oncePerDocument;
  int m_lastParagraph = 0;
  int m_lastSentence = 0;
  CVornFileINI* m_ini = nullptr;
  // Slot i holds field i's sort value; kept between documents so that no
  // document allocates them again.
  std::vector<std::string> m_sortValues;
  int m_maxSortKeySize = VORN_DEFAULT_ALT_SORT_KEY_SIZE;
  int m_sortSlots = -1;
  std::vector<std::string> m_entries;
  // The current document's title (the field definitions are shared).
  VornDocumentTitle m_title;
  // Reused buffers of the per-word path.
  std::vector<IndexedField> m_indexed;
  std::string m_word;
  std::string m_part;
  std::vector<std::string> m_pieces;  // the pieces of the word being indexed, reused
  std::string m_sortKeys;
};
