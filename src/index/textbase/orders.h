#pragma once
// The sort orders (INDEX/SORT%04x.TBX: each text's rank under one sort
// field) and the field dictionaries (WORDS/DICT%04d.TBX: the words of one
// field in the language's sort order with their text counts).
// Layouts: docs/formats/textbase.md, "Sort orders" and "Dictionaries".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/layouts.h"
#include "index/textbase/file_io.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

// The layouts of SORT and DICT (format/layouts.h).
using format::kDictBlockBytes;
using format::kDictHeadBytes;
using format::kDictHeadEntries;
using format::kDictMaxBlocks;
using format::kDictMaxShift;
using format::kSortPageTexts;

class SortOrderWriter {
 public:
  SortOrderWriter(TextbaseFiles& files, unsigned field) : m_files(files), m_field(field) {}
  // Text `text` (1 ..) gets rank `rank` (1 for the smallest key; 0 = no key).
  void SetRank(uint32_t text, uint32_t rank);
  // Writes SORT%04x: whole pages of 1024 ranks up to the highest text with
  // a rank.
  void Close();

 private:
  TextbaseFiles& m_files;
  unsigned m_field;
  std::vector<uint32_t> m_ranks;
  bool m_closed = false;
};

// The sort values of a language (256 signed 16-bit values, one per byte)
// and their three-way comparison: the first differing byte decides by the
// difference of its values; a string that ends first sorts first.
using SortTable = std::array<int16_t, 256>;
SortTable IdentitySortTable();
int CompareBySortTable(const SortTable& table, std::string_view a, std::string_view b);

class DictionaryWriter {
 public:
  // Creates DICT%04d anew for `field`.
  DictionaryWriter(TextbaseFiles& files, unsigned field);
  // The next word of the dictionary (words come already sorted) and the
  // number of texts it occurs in within the field. A word beginning with
  // '=' is stored without it and with '=' after its last character. Fatal
  // (level 4) when the head would need a shift above 7 ("Alphabet header
  // divisor overflow") or more than 8191 blocks ("Alphabet header overflow").
  void Add(std::string_view word, uint32_t texts);
  // Writes the last block and the head.
  void Close();

  uint32_t Blocks() const { return m_blocks; }
  uint32_t Shift() const { return m_shift; }

 private:
  void FlushBlock();
  void StartBlock(std::string_view first_word);

  TextbaseFiles& m_files;
  OutputFile m_out;
  std::vector<uint8_t> m_block;
  uint32_t m_used = 0;
  int32_t m_lastRecord = -1;
  std::string m_previous;  // the stored form of the block's previous word
  uint32_t m_blocks = 0;   // blocks started
  uint32_t m_shift = 0;
  struct HeadEntry {
    std::array<uint8_t, 4> prefix{};
    uint32_t words = 0;
  };
  std::vector<HeadEntry> m_head;
  bool m_closed = false;
};

}  // namespace vorn::textbase
