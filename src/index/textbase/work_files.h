#pragma once
// The work files that the input scan leaves for the later passes, in the
// textbase root: the marker stream FULLLIST.WRK, the numeric values
// NUMFIELD.WRK and the sort keys SORTLIST.WRK. Each has its writer and its
// reader here. Layouts: docs/formats/textbase.md, "Work files".
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index/textbase/file_io.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

// --- FULLLIST.WRK ----------------------------------------------------------

// Item flags.
inline constexpr uint32_t kMarkerProximity = 0x01;   // the word's flags hold 4
inline constexpr uint32_t kMarkerNoPosition = 0x02;  // the word takes no position of its own
inline constexpr uint32_t kMarkerSentence = 0x04;
inline constexpr uint32_t kMarkerParagraph = 0x08;
inline constexpr uint32_t kMarkerTextStart = 0x10;
inline constexpr uint32_t kMarkerKindMask = 0x1C;
inline constexpr size_t kMarkerItemsPerPiece = 2048;

struct MarkerItem {
  uint32_t value = 0;
  uint32_t flags = 0;
};

enum class MarkerKind { Word, TextStart, Sentence, Paragraph };
MarkerKind KindOf(const MarkerItem& item);

class MarkerWriter {
 public:
  // Opens FULLLIST.WRK, appending when it exists and `append` is set, else
  // creating it anew.
  MarkerWriter(TextbaseFiles& files, bool append = false);
  void MarkTextStart(uint32_t text) { Put(text, kMarkerTextStart); }
  void MarkSentenceBreak() { Put(0, kMarkerSentence); }
  void MarkParagraphBreak() { Put(0, kMarkerParagraph); }
  // A word: its code with the field in bits 16-22.
  void MarkWord(uint32_t code_with_field, bool proximity, bool no_position) {
    Put(code_with_field, (proximity ? kMarkerProximity : 0) | (no_position ? kMarkerNoPosition : 0));
  }
  void Put(uint32_t value, uint32_t flags);
  void Close();

 private:
  TextbaseFiles& m_files;
  OutputFile m_out;
};

class MarkerReader {
 public:
  explicit MarkerReader(TextbaseFiles& files) : m_files(files) {}
  // False when FULLLIST.WRK does not exist or cannot be opened.
  bool Open();
  uint64_t ItemCount() const { return m_items; }
  // The next 2048 items (fewer at the end); empty after the last. A trailing
  // partial item is ignored.
  std::span<const MarkerItem> NextPiece();

 private:
  TextbaseFiles& m_files;
  File m_file;
  uint64_t m_items = 0;
  uint64_t m_offset = 0;
  std::vector<uint8_t> m_raw;
  std::vector<MarkerItem> m_piece;
};

// Gives every word item of FULLLIST.WRK the value `translate` returns for
// it, and takes out the items it returns 0 for; the other items stay as
// they are. In place: the file only shrinks. Fatal when it cannot be read
// or written.
void TranslateMarkers(TextbaseFiles& files, const std::function<uint32_t(uint32_t)>& translate);
// The same for items still held in memory.
void TranslateMarkers(std::vector<MarkerItem>& items, const std::function<uint32_t(uint32_t)>& translate);

// --- NUMFIELD.WRK ----------------------------------------------------------

struct NumericRecord {
  uint32_t text = 0;
  uint8_t field = 0;
  uint32_t stored = 0;  // value + 1, which is also the key in NUMB%04d
};

// The value of a date field: day | month << 5 | (year - 1900) << 9, the
// full year kept. Nothing for a year before 1900, a month outside 1-12 or a
// day outside 1-31.
std::optional<uint32_t> DateCode(int day, int month, int year);

class NumericWriter {
 public:
  // Opens NUMFIELD.WRK, appending when it exists and `append` is set.
  NumericWriter(TextbaseFiles& files, bool append = false);
  // Writes {text, field, value + 1}. False (nothing written) for the value
  // 0xFFFFFFFF, whose stored form would be 0.
  bool Add(uint32_t text, uint8_t field, uint32_t value);
  void Close();

 private:
  TextbaseFiles& m_files;
  OutputFile m_out;
};

class NumericReader {
 public:
  explicit NumericReader(TextbaseFiles& files) : m_files(files) {}
  bool Open();
  void Rewind() { m_offset = 0; m_records.clear(); m_next = 0; }
  bool Next(NumericRecord& record);

 private:
  TextbaseFiles& m_files;
  File m_file;
  uint64_t m_offset = 0;
  std::vector<NumericRecord> m_records;
  size_t m_next = 0;
};

// --- SORTLIST.WRK ----------------------------------------------------------

inline constexpr char kSortPieceEnd = '\x13';

// Appends one sort piece and its 0x13 end to `joined`; any 0x13 (and NUL)
// inside the piece is dropped, since it would shift the pieces after it.
void AppendSortPiece(std::string& joined, std::string_view piece);
// Piece k of a joined sort text (empty when there is no such piece).
std::string_view SortPiece(std::string_view joined, size_t k);

class SortListWriter {
 public:
  explicit SortListWriter(TextbaseFiles& files) : m_files(files), m_out(files.Sink()) {}
  // Appends the record {text, keys}. Text 0 writes the end record and closes
  // the file (the AddSortKey(0, none) call of the input scan). The joined
  // text is taken up to a NUL.
  void AddSortKey(uint32_t text, std::string_view joined_keys);
  // The same from separate pieces (piece k = the key of field k), each
  // cleaned of 0x13 bytes before joining.
  void AddSortPieces(uint32_t text, std::span<const std::string_view> pieces);
  void Close() { AddSortKey(0, {}); }
  bool IsClosed() const { return m_closed; }

 private:
  void Open();
  TextbaseFiles& m_files;
  OutputFile m_out;
  bool m_open = false;
  bool m_closed = false;
};

class SortListReader {
 public:
  explicit SortListReader(TextbaseFiles& files) : m_files(files) {}
  bool Open();
  void Rewind();
  // The next record; false at the end record (or the end of the file).
  bool Next(uint32_t& text, std::string& joined_keys);

 private:
  bool Fill();
  TextbaseFiles& m_files;
  File m_file;
  uint64_t m_offset = 0;
  std::vector<uint8_t> m_buffer;
  size_t m_pos = 0;
  bool m_eof = false;
};

}  // namespace vorn::textbase
