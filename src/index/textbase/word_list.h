#pragma once
// The word list work file WORDLIST.WRK (every distinct word with the number
// of texts it occurs in per field, in word-code order) and the pass that
// builds it from the word text lists and the word tree.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "index/textbase/file_io.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

inline constexpr uint32_t kWordListBlock = 4096;

struct WordListField {
  uint8_t field = 0;
  uint32_t texts = 0;
};

struct WordListRecord {
  uint32_t code = 0;  // bucket << 23 | number; field bits 0
  std::vector<WordListField> fields;
  std::string word;
};

// The word list's bytes kept in memory, laid out as WORDLIST.WRK is: the
// passes of one run hand it on this way instead of through the file.
using WordListImage = std::vector<uint8_t>;

class WordListWriter {
 public:
  // Creates WORDLIST.WRK, or with `image` fills that instead (emptied first).
  explicit WordListWriter(TextbaseFiles& files, WordListImage* image = nullptr);
  // Appends a record; at most 255 field entries, the word at most 256 bytes.
  void Add(uint32_t code, std::span<const WordListField> fields, std::string_view word);
  // Ends the file and writes the record count at offset 0.
  void Close();
  uint32_t Count() const { return m_count; }

 private:
  void FlushBlock();

  void Put(const uint8_t* bytes, size_t n);

  TextbaseFiles& m_files;
  OutputFile m_out;
  WordListImage* m_image;
  uint8_t m_block[kWordListBlock] = {};
  uint32_t m_used = 0;
  int32_t m_lastRecord = -1;  // offset in the block of its last record
  uint32_t m_count = 0;
  bool m_closed = false;
};

class WordListReader {
 public:
  // Reads WORDLIST.WRK, or with `image` those bytes (which must outlive the
  // reader).
  explicit WordListReader(TextbaseFiles& files, const WordListImage* image = nullptr)
      : m_files(files), m_image(image) {}
  // False when WORDLIST.WRK does not exist (never with an image).
  bool Open();
  uint32_t Count() const { return m_count; }
  // The next record; false after the last. A damaged file is fatal.
  bool Next(WordListRecord& record);
  // Back to the first record.
  void Rewind();

 private:
  [[noreturn]] void Damaged() const;
  bool LoadBlock(uint64_t index);

  TextbaseFiles& m_files;
  const WordListImage* m_image;
  File m_file;
  std::string m_path;
  uint32_t m_count = 0;
  uint32_t m_read = 0;
  uint8_t m_block[kWordListBlock] = {};
  uint64_t m_blockIndex = 0;
  uint32_t m_blockBytes = 0;
  uint32_t m_pos = 0;
};

// Pass 4, "Scanning word list.": reads every record of the word text lists
// and the words of WORDTREE and writes WORDLIST.WRK (into `image` instead
// when given). False (after "Unable to open wordtext file as input") when
// WORDTEXT does not exist; a missing word tree is fatal ("Unable to open
// wordtree file as input").
bool ScanWordList(TextbaseFiles& files, WordListImage* image = nullptr);

}  // namespace vorn::textbase
