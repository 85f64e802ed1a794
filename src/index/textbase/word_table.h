#pragma once
// The word table of exact look-up and wildcard expansion: INDEX/WORDS.TBX
// (the words, grouped by length, then by highest and lowest character),
// INDEX/TREENOS.TBX (each word's number within its bucket) and
// INDEX/TABLES.TBX (where each length and character group starts).
// Layout: docs/formats/textbase.md, "Word table".
#include <cstdint>
#include <string_view>
#include <vector>

#include "format/layouts.h"
#include "index/textbase/file_io.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

// The word table's layout (format/layouts.h).
using format::kMaxTableFields;
using format::kTableSection0Lengths;
using format::kTableSection1Lengths;
using format::WordsPerBlock;
// The highest and lowest byte of a word.
uint8_t HighestChar(std::string_view word);
uint8_t LowestChar(std::string_view word);

class WordTableWriter {
 public:
  // `lowest` and `highest` span every byte of every word that will be added;
  // `table_fields` is the number of table fields (at most 124).
  WordTableWriter(TextbaseFiles& files, uint8_t lowest, uint8_t highest, unsigned table_fields);

  // Starts the words of one length: section 0 lengths 1-20, then section 1
  // lengths 1-61, each in ascending order; lengths passed over (or begun
  // without words) get an empty row.
  void BeginLength(unsigned section, unsigned length);
  // A word of the current length, in order of highest character, then
  // lowest; `number` is its number within its bucket. In section 0,
  // `field_bitmap` holds (table_fields + 7) / 8 bytes, bit i - 1 (least
  // significant first) set for table field i. Fatal when out of order, of
  // another length, or with a byte outside [lowest, highest].
  void AddWord(std::string_view word, uint16_t number, const uint8_t* field_bitmap = nullptr);
  void EndLength();
  // Writes TABLES and finishes WORDS and TREENOS.
  void Close();

 private:
  void FlushBlock();
  std::vector<uint32_t>& Row(unsigned section, unsigned length);
  [[noreturn]] void Refuse(std::string_view word, const char* why);

  TextbaseFiles& m_files;
  uint8_t m_lowest;
  uint8_t m_highest;
  unsigned m_tableFields;
  OutputFile m_words;
  OutputFile m_treenos;
  std::vector<std::vector<uint32_t>> m_rows;  // 20 + 61 rows of (span + 1) entries
  bool m_inLength = false;
  unsigned m_section = 0;
  unsigned m_length = 0;
  unsigned m_lastRow = 0;  // rows begun so far (order check)
  uint32_t m_perBlock = 0;
  uint64_t m_lengthStart = 0;
  uint32_t m_count = 0;
  unsigned m_nextChar = 0;
  int m_lastHigh = -1;
  int m_lastLow = -1;
  std::vector<uint8_t> m_block;
  bool m_closed = false;
};

}  // namespace vorn::textbase
