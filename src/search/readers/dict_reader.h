#pragma once
// CVornDictFile: the reader of a field's dictionary, WORDS/DICT%04d (the
// field's words in the language's sort order with the number of texts each
// occurs in). It positions on an entry by number or by word and walks
// forward, keeping the last few decoded blocks. Layout:
// docs/formats/textbase.md, "Field dictionaries".
//
// Entries are numbered from 0. Words come as stored: in index form, the
// words of an expression joined by the no-break space 0xA0 (see
// FormatDictionaryWord for display), and a word that began with '=' with
// the '=' moved to its end. The writer orders such a word by its first form,
// so the stored words around it are not in order: SeekWord, which searches
// by the stored order, may land a few entries off near them.
//
// One thread per reader; readers of one file may run at once.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "search/readers/file_cache.h"
#include "support/text/language_pack.h"
#include "support/util/string_utils.h"

namespace vorn::search {

class CVornDictFile : public CVornFile {
 public:
  static constexpr uint32_t kMaxEntriesPerBlock = 256;
  static constexpr uint32_t kReadAhead = 6;
  static constexpr size_t kCachedBlocks = 3;

  // The dictionary of `field` in an open database; a head that cannot be
  // read (no such dictionary) leaves an empty reader.
  CVornDictFile(unsigned field, CVornDatabase& db);
  // The same through the host's database number.
  CVornDictFile(unsigned field, int16_t dbNumber);

  // Number of entries (0 for an empty reader).
  int32_t GetCount() const { return m_total; }
  // Positions on entry n; n < 1 gives the first entry. 0 (positioned past
  // the end) when n is not below the count, else 1.
  int SeekEntry(int32_t n);
  // Positions on the first entry not below `word`, which is first put in
  // index form: a single word is cut and mapped as the indexer cuts and maps
  // a page's words (support/text/index_form.h), so "__init__" seeks "init";
  // a text of several words is mapped, its blanks becoming no-break spaces.
  // 0 (past the end) when every entry is below it.
  int SeekWord(const std::string& word);
  // Positions on the first entry not below a key in stored form.
  int SeekKey(const std::string& key);
  // Steps to the next entry; 0 at the last one (then positioned past the end).
  int MoveNext();

  // The current entry: its number (-1 past the end), word and text count.
  int32_t GetEntryNumber() const { return m_valid ? m_entry : -1; }
  const std::string& GetWord() const;
  uint32_t GetEntryCount() const;
  bool IsValidEntry() const { return m_valid; }

  // For display: a word as it stands; an expression (see IsExpressionKey in
  // support/text/index_form.h) with its no-break spaces as blanks, one
  // trailing blank dropped, enclosed in double quotes. The pack tells which
  // 0xA0 bytes join words (in UTF-8 text 0xA0 also ends characters such as
  // "à"); without one, the default pack's.
  static std::string FormatDictionaryWord(const std::string& word);
  static std::string FormatDictionaryWord(const std::string& word, const VornLangPack& pack);
  // The pack this dictionary was written with (the database's).
  const VornLangPack& GetLangPack() const { return *m_pack; }

 private:
  struct Group {
    int32_t lastEntry;  // running total - 1
    std::string prefix;  // up to 4 bytes, NULs cut
  };
  struct Block {
    uint32_t number = 0;
    int32_t first = 0;  // entry number of its first entry
    std::vector<std::string> words;
    std::vector<uint32_t> counts;
    int32_t Last() const { return first + static_cast<int32_t>(words.size()) - 1; }
  };

  void ReadHead();
  // The decoded block `number`, whose first entry is `first`; null when it
  // cannot be read or is damaged.
  const Block* LoadBlock(uint32_t number, int32_t first);
  bool ReadRaw(uint32_t number, const uint8_t*& bytes);
  // Positions on entry n (0 <= n < total).
  bool Position(int32_t n);
  int GroupOfEntry(int32_t n) const;
  int32_t FirstEntryOfGroup(int g) const { return g == 0 ? 0 : m_groups[static_cast<size_t>(g) - 1].lastEntry + 1; }
  int Compare(const std::string& a, const std::string& b) const;

  VornLangPackPtr m_pack;
  std::vector<Group> m_groups;
  uint32_t m_blocks = 0;
  uint32_t m_shift = 0;
  int32_t m_total = 0;
  // Current position.
  const Block* m_current = nullptr;
  int32_t m_entry = 0;
  bool m_valid = false;
  // Raw read-ahead and the decoded cache (adjacent blocks, in order).
  std::vector<uint8_t> m_raw;
  uint32_t m_rawFirst = 0;
  uint32_t m_rawBlocks = 0;
  std::deque<Block> m_cache;
};

}  // namespace vorn::search
