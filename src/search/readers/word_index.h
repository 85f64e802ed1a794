#pragma once
// Word look-up: a word of a query (already in the index form of the
// database's language) and a field number become the word key under which
// the textbase keeps the word's text lists and positions:
//   bits 23-31 the word's name hash, bits 16-22 the field (126 = all fields),
//   bits 0-15 the word's number from INDEX/TREENOS.
// The word is searched in INDEX/WORDS, guided by the letter-range tables
// that the database holds (INDEX/TABLES). Layout: docs/formats/textbase.md,
// "Word table".
//
// Stateless over the database's shared readers: any thread, any number at
// once.
#include <cstdint>
#include <string_view>

namespace vorn::search {

class CVornDatabase;

class CVornWordIndex {
 public:
  explicit CVornWordIndex(CVornDatabase& db) : m_db(db) {}

  // The word key, or 0 when the word is not in the word table (a word longer
  // than 61 bytes, with a byte outside the table's letter range, or not
  // stored). A block that cannot be read is logged and gives 0.
  uint32_t Lookup(std::string_view word, unsigned field) const;
  // The word number of entry `index` of the words of length `length` in
  // table 0 (inTableSection) or table 1; 0 when it cannot be read.
  uint16_t ReadWordNumber(uint32_t index, unsigned length, bool inTableSection) const;

 private:
  // The match's entry index within its length, or -1.
  int64_t Search(int table, std::string_view word, uint8_t lowest, uint8_t highest) const;

  CVornDatabase& m_db;
};

}  // namespace vorn::search
