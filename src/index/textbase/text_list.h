#pragma once
// The text lists: for each key, the ascending numbers of the texts it occurs
// in. INDEX/WORDTEXT.TBX (cut into INDEX/WRDTXT%02d.TBX parts when large)
// holds the lists of words, keyed by word code with the field number in bits
// 16-22; INDEX/NUMB%04d.TBX holds those of one numeric or date field, keyed
// by value + 1. Layout: docs/formats/textbase.md, "Text lists".
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/layouts.h"
#include "index/textbase/file_io.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

// The text-list layout (format/layouts.h).
using format::kMaxTextNumber;
using format::kRecordBitmap;
using format::kRecordContinues;
using format::kRecordList;
using format::kTextListBitmapSpan;
using format::kTextListCutEntries;
using format::kTextListCutSize;
using format::kTextListHeadEntries;
using format::kTextListMaxItems;
using format::kTextListPage;
using format::kTextListPartPage;

// When a WORDTEXT part is closed and the next begun (the format's values;
// tests lower them).
struct TextListLimits {
  uint32_t cutEntries = kTextListCutEntries;
  uint64_t cutSize = kTextListCutSize;
};

class TextListWriter {
 public:
  // The word lists (WORDTEXT, with a backup of an old one when asked).
  static TextListWriter ForWords(TextbaseFiles& files, bool keep_backup, TextListLimits limits = {});
  // The lists of numeric field `field` (NUMB%04d); fatal ("Overflow of
  // numeric field %d") where WORDTEXT would begin a new part.
  static TextListWriter ForNumericField(TextbaseFiles& files, unsigned field, TextListLimits limits = {});

  TextListWriter(TextListWriter&&) = default;
  ~TextListWriter() = default;  // an unclosed writer leaves its files unfinished

  // Adds text `text` to the list of `key`. Keys come in ascending order and
  // texts in ascending order within a key; a text repeated at once is
  // ignored. Out of order, text 0 or a text above 0xFFFFFE is fatal.
  void Add(uint32_t key, uint32_t text);
  void AddList(uint32_t key, std::span<const uint32_t> texts) {
    for (uint32_t t : texts) Add(key, t);
  }
  // Writes what is pending, the head page(s), and for WORDTEXT cut into
  // parts the final WORDTEXT head that names them. Stale part files of an
  // earlier build beyond the last part are removed.
  void Close();

  uint32_t Parts() const { return m_part + 1; }

 private:
  TextListWriter(TextbaseFiles& files, bool numeric, unsigned field, TextListLimits limits);
  void OpenPart(bool keep_backup);
  void ClosePart();
  void AddToRecord(uint32_t text);
  void EmitRecord(bool more);
  void PlaceRecord(uint32_t entry_key, bool continuation);
  void BeginPage(uint32_t first_key, bool continuation);
  void FlushPage();
  [[noreturn]] void OutOfOrder(uint32_t key, uint32_t text);

  TextbaseFiles* m_files;
  bool m_numeric;
  unsigned m_field;
  TextListLimits m_limits;
  uint32_t m_part = 0;
  OutputFile m_out;
  std::vector<std::pair<uint32_t, uint16_t>> m_head;  // first key, page / 2048
  std::vector<uint32_t> m_partFirstKeys;
  bool m_closed = false;

  // The key in hand and its record being built.
  bool m_haveKey = false;
  uint32_t m_key = 0;
  uint32_t m_lastText = 0;
  bool m_continuation = false;   // the record continues an earlier one of the key
  bool m_bitmapMode = false;
  uint16_t m_high = 0;
  std::vector<uint16_t> m_items;
  std::vector<uint32_t> m_texts;
  uint32_t m_base = 0;
  uint32_t m_bitmapCount = 0;
  uint32_t m_lastBit = 0;
  std::vector<uint8_t> m_bitmap;
  std::string m_record;

  // The page being filled.
  std::vector<uint8_t> m_page;
  uint32_t m_pageEntries = 0;
  uint32_t m_recordStart = kTextListPage;
};

// One record as a scan finds it.
struct TextListRecord {
  uint32_t key = 0;        // the list's key (continuations carry their first record's key)
  uint32_t entryKey = 0;   // the key entered in the page (key + 1 for a continuation)
  uint8_t type = 0;        // 2 list, 3 bitmap (bit 7 cleared)
  bool continues = false;  // another record of the key follows
  bool continuation = false;
  uint32_t count = 0;      // texts in this record
  uint32_t base = 0;       // type 3 only
  std::vector<uint8_t> payload;
};

// The texts of one record, decoded; empty (and false) when the payload is
// malformed.
bool DecodeTextListRecord(const TextListRecord& record, std::vector<uint32_t>& texts);

// Walks every record of WORDTEXT (following its parts) or of a NUMB file, in
// file order. A damaged file is fatal ("Damaged text-list file '%s'.").
class TextListScanner {
 public:
  TextListScanner(TextbaseFiles& files, uint32_t code);
  // False when the file does not exist.
  bool Open();
  // The next record; false after the last.
  bool Next(TextListRecord& record);
  // Part files in use (0 when the lists lie in the file itself).
  uint32_t PartCount() const { return m_parts; }

 private:
  bool LoadHead(uint32_t code);
  bool LoadPage();
  [[noreturn]] void Damaged() const;

  TextbaseFiles& m_files;
  uint32_t m_code;
  uint32_t m_parts = 0;
  uint32_t m_nextPart = 0;
  File m_file;
  std::string m_path;
  uint64_t m_fileSize = 0;
  std::vector<std::pair<uint32_t, uint16_t>> m_head;
  size_t m_headIndex = 0;
  std::vector<uint8_t> m_page;
  uint32_t m_pageEntries = 0;
  uint32_t m_entryIndex = 0;
  bool m_prevContinues = false;
  uint32_t m_prevKey = 0;
};

}  // namespace vorn::textbase
