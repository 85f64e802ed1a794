#pragma once
// SortedTableWords: the words of the word table's section 0 (the words of
// 1 to 20 bytes that occur in table fields, INDEX/WORDS.TBX) in byte order,
// with each word's entry index, number (INDEX/TREENOS.TBX) and table-field
// bits, read once per database. The file groups words by length and by
// their highest and lowest bytes, which suits exact look-up; a wildcard
// term whose pattern starts with literal bytes is instead a range of this
// order, and its words are matched where they lie, without a copy. A term
// without a literal start visits the words of each length it can match in
// the file's own order (OfLength), reading their bytes in place.
//
// Threads: built once (see CVornDatabase::GetSortedTableWords), then only
// read; any thread.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn::search {

class CVornDatabase;

class SortedTableWords {
 public:
  struct Word {
    uint32_t at;     // offset of the word's bytes
    uint32_t entry;  // index among the words of its length
    uint16_t number;
    uint8_t length;
  };

  // Reads the table; IsValid() is false when a block cannot be read.
  explicit SortedTableWords(CVornDatabase& db);

  bool IsValid() const { return m_valid; }
  size_t GetCount() const { return m_words.size(); }
  std::string_view Text(const Word& word) const { return {m_bytes.data() + word.at, word.length}; }
  // Whether the word occurs in table field `tableField` (1..T).
  bool InField(const Word& word, int tableField) const;
  // The words that begin with `prefix`, in byte order (all for "").
  std::pair<const Word*, const Word*> WithPrefix(std::string_view prefix) const;
  // The words of one length (1..20) in the file's order (by entry): word k
  // has the bytes bytes[k * length, (k + 1) * length) and is Get(order[k]).
  struct LengthRun {
    const char* bytes = nullptr;
    const uint32_t* order = nullptr;
    uint32_t count = 0;
  };
  LengthRun OfLength(unsigned length) const;
  const Word& Get(uint32_t index) const { return m_words[index]; }
  // The number of word `entry` of a length; 0 when there is none.
  uint16_t GetNumber(unsigned length, uint32_t entry) const;

 private:
  bool ReadLength(CVornDatabase& db, unsigned length);

  bool m_valid = true;
  int m_tableFields = 0;
  size_t m_fieldBytes = 0;
  std::vector<char> m_bytes;
  std::vector<Word> m_words;
  // The field bits of the words, m_fieldBytes each in file order; per word
  // of m_words, where its bits begin.
  std::vector<uint8_t> m_fields;
  std::vector<uint32_t> m_fieldsAt;
  // Per length (1..20), where its words begin in m_bytes and among
  // m_fileOrder (the words lie in m_bytes in the file's order, length by
  // length), and for each word in that order its index in m_words.
  std::vector<uint32_t> m_lengthBegin;
  std::vector<uint32_t> m_fileOrder;
  // Per length (1..20), the numbers of its words in entry order.
  std::vector<std::vector<uint16_t>> m_numbers;
};

}  // namespace vorn::search
