/*
 * Writes, reads back and rewrites three work files of fixed or NUL-ended records: 8-byte marker
 * items, 9-byte numeric records, and sort keys of varying length. Writers append to an output file
 * and need a closing call. Readers must be opened first, then pull data in blocks, keeping a file
 * offset that moves past the data they took in. The marker stream can also be rewritten in place
 * once word codes have changed, which has to happen before a reader takes its values as final.
 * Sort keys are joined into one string per text, where a piece's position tells its field.
 */
#include "index/textbase/work_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"
#include "platform/file_system.h"

namespace vorn::textbase {

using format::GetU32;
using format::PutU32;

namespace {
// Opens a work file for appending (when asked and present) or creates it.
void OpenWorkFile(TextbaseFiles& files, OutputFile& out, uint32_t code, bool append) {
  // `end` stays 0 for a created file and becomes the present size when appending, so new records
  // land behind the old ones.
  File file;
  uint64_t end = 0;
  if (append) {
    file = files.OpenTextbaseFile(code, O_RDWR, true);
    if (file.IsOpen()) {
      const int64_t size = FileSize(file.Fd());
      end = size > 0 ? static_cast<uint64_t>(size) : 0;
    }
  }
  if (!file.IsOpen()) file = files.CreateTextbaseFile(code, false);
  out.Attach(std::move(file), files.BuildTextbasePath(code), end);
}
}  // namespace

// The break flags are tested before falling back to Word, so the proximity and no-position bits
// never decide the kind: flags 0x03 is a Word, 0x05 a Sentence. If several kind bits are set, text
// start wins, then paragraph.
MarkerKind KindOf(const MarkerItem& item) {
  if (item.flags & kMarkerTextStart) return MarkerKind::TextStart;
  if (item.flags & kMarkerParagraph) return MarkerKind::Paragraph;
  if (item.flags & kMarkerSentence) return MarkerKind::Sentence;
  return MarkerKind::Word;
}

MarkerWriter::MarkerWriter(TextbaseFiles& files, bool append) : m_files(files), m_out(files.Sink()) {
  OpenWorkFile(files, m_out, FileCode(kRowFullList), append);
}

void MarkerWriter::Put(uint32_t value, uint32_t flags) {
  uint8_t item[8];
  PutU32(item, value);
  PutU32(item + 4, flags);
  m_out.Append(item, sizeof item);
}

void MarkerWriter::Close() { m_out.Close(); }

bool MarkerReader::Open() {
  m_file = m_files.OpenSharedTextbaseFile(FileCode(kRowFullList));
  if (!m_file.IsOpen()) return false;
  const int64_t size = FileSize(m_file.Fd());
  // The division drops a trailing partial item: a file of 20 bytes counts as 2 items.
  m_items = size > 0 ? static_cast<uint64_t>(size) / 8 : 0;
  m_offset = 0;
  return true;
}

std::span<const MarkerItem> MarkerReader::NextPiece() {
  m_piece.clear();
  const uint64_t left = m_items * 8 > m_offset ? m_items * 8 - m_offset : 0;
  const size_t bytes = static_cast<size_t>(std::min<uint64_t>(left, kMarkerItemsPerPiece * 8));
  if (bytes == 0) return {};
  m_raw.resize(bytes);
  const int64_t got = ReadAt(m_file.Fd(), m_offset, m_raw.data(), bytes);
  if (got < 0) {
    Fatal(m_files.Sink(), kLevelFatal,
          Format("Cannot read '%s'.\n", m_files.BuildTextbasePath(FileCode(kRowFullList)).c_str()));
  }
  const size_t items = static_cast<size_t>(got) / 8;
  // Advances by whole items, not by bytes read, so an item cut by a short read is read again in
  // full by the next call.
  m_offset += items * 8;
  m_piece.resize(items);
  for (size_t i = 0; i < items; ++i) m_piece[i] = {GetU32(m_raw.data() + 8 * i), GetU32(m_raw.data() + 8 * i + 4)};
  return m_piece;
}

namespace {
// A word item takes its final code; false when the word was left out.
bool TranslateMarker(MarkerItem& item, const std::function<uint32_t(uint32_t)>& translate) {
  // Text starts and breaks must pass untouched. Their value is a text number or 0, not a word
  // code, and a break's 0 would otherwise look like a word left out.
  if ((item.flags & kMarkerKindMask) != 0) return true;
  item.value = translate(item.value);
  return item.value != 0;
}
}  // namespace

void TranslateMarkers(std::vector<MarkerItem>& items, const std::function<uint32_t(uint32_t)>& translate) {
  std::erase_if(items, [&](MarkerItem& item) { return !TranslateMarker(item, translate); });
}

void TranslateMarkers(TextbaseFiles& files, const std::function<uint32_t(uint32_t)>& translate) {
  const uint32_t code = FileCode(kRowFullList);
  File file = files.OpenTextbaseFile(code, O_RDWR, false);
  const int64_t size = file.IsOpen() ? FileSize(file.Fd()) : -1;
  auto fail = [&](const char* what) {
    Fatal(files.Sink(), kLevelFatal, Format("Cannot %s '%s'.\n", what, files.BuildTextbasePath(code).c_str()));
  };
  if (size < 0) fail("open");
  std::vector<uint8_t> piece(kMarkerItemsPerPiece * 8);
  uint64_t read = 0, written = 0;
  // Rounded down to whole items. As the piece size is also a multiple of 8, no item is ever split
  // between two reads.
  const uint64_t end = static_cast<uint64_t>(size) / 8 * 8;
  while (read < end) {
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(end - read, piece.size()));
    if (ReadAt(file.Fd(), read, piece.data(), bytes) != static_cast<int64_t>(bytes)) fail("read");
    read += bytes;
    // What is kept moves to the front; the writing never passes the reading.
    size_t kept = 0;
    for (size_t at = 0; at < bytes; at += 8) {
      MarkerItem item{GetU32(piece.data() + at), GetU32(piece.data() + at + 4)};
      if (!TranslateMarker(item, translate)) continue;
      PutU32(piece.data() + kept, item.value);
      PutU32(piece.data() + kept + 4, item.flags);
      kept += 8;
    }
    // If 48 of the first 2048 items go, 16000 bytes are written at 0 while reading goes on at
    // 16384, so unread items are never overwritten.
    if (kept > 0 && !WriteAt(file.Fd(), written, piece.data(), kept)) fail("write");
    written += kept;
  }
  // Cuts off the stale items left behind the kept ones, along with any partial item at the old
  // end.
  if (platform::Files().Truncate(file.Fd(), written) != 0) fail("write");
}

// ---------------------------------------------------------------------------

std::optional<uint32_t> DateCode(int day, int month, int year) {
  // These ranges also keep the parts from overlapping: a day fits in 5 bits and a month in 4. With
  // the year on top, codes rise in date order. 15 March 2024 gives 15 + 96 + 63488 = 63599.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return static_cast<uint32_t>(day) | (static_cast<uint32_t>(month) << 5) |
         (static_cast<uint32_t>(year - 1900) << 9);
}

NumericWriter::NumericWriter(TextbaseFiles& files, bool append) : m_files(files), m_out(files.Sink()) {
  OpenWorkFile(files, m_out, FileCode(kRowNumField), append);
}

bool NumericWriter::Add(uint32_t text, uint8_t field, uint32_t value) {
  // Adding 1 would wrap this value to 0. Other values stay nonzero when stored: 0 becomes 1.
  if (value == 0xFFFFFFFFu) return false;
  uint8_t record[9];
  PutU32(record, text);
  record[4] = field;
  PutU32(record + 5, value + 1);
  m_out.Append(record, sizeof record);
  return true;
}

void NumericWriter::Close() { m_out.Close(); }

bool NumericReader::Open() {
  m_file = m_files.OpenSharedTextbaseFile(FileCode(kRowNumField));
  Rewind();
  return m_file.IsOpen();
}

bool NumericReader::Next(NumericRecord& record) {
  if (m_next >= m_records.size()) {
    uint8_t raw[1024 * 9];
    const int64_t got = ReadAt(m_file.Fd(), m_offset, raw, sizeof raw);
    // Ends the reading at the end of the file, on a read error, or when less than one record is
    // left; `record` is then unchanged.
    if (got < 9) return false;
    const size_t n = static_cast<size_t>(got) / 9;
    m_offset += n * 9;
    m_records.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* r = raw + 9 * i;
      m_records[i] = {GetU32(r), r[4], GetU32(r + 5)};
    }
    m_next = 0;
  }
  record = m_records[m_next++];
  return true;
}

// ---------------------------------------------------------------------------

void AppendSortPiece(std::string& joined, std::string_view piece) {
  for (char c : piece) {
    if (c != kSortPieceEnd && c != '\0') joined.push_back(c);
  }
  // An empty piece still gets its end byte, which keeps later pieces at their index: "ab", "", "c"
  // become ab 13 13 c 13 (13 in hex), and piece 2 is still "c".
  joined.push_back(kSortPieceEnd);
}

std::string_view SortPiece(std::string_view joined, size_t k) {
  size_t start = 0;
  for (size_t i = 0; i < k; ++i) {
    const size_t end = joined.find(kSortPieceEnd, start);
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  // Reached when k equals the number of ended pieces: the start then lies just past the last end
  // byte.
  if (start >= joined.size()) return {};
  const size_t end = joined.find(kSortPieceEnd, start);
  return joined.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

void SortListWriter::Open() {
  const uint32_t code = FileCode(kRowSortList);
  m_out.Attach(m_files.CreateTextbaseFile(code, false), m_files.BuildTextbasePath(code));
  m_open = true;
}

void SortListWriter::AddSortKey(uint32_t text, std::string_view joined_keys) {
  // After the end record, further calls do nothing, so closing twice is harmless.
  if (m_closed) return;
  if (text == 0) {
    if (m_open) {
      // Text number 0 followed by an empty key string. This is why 0 cannot serve as the number of
      // a real text.
      static const uint8_t kEnd[5] = {};
      m_out.Append(kEnd, sizeof kEnd);
      m_out.Close();
    }
    m_closed = true;
    return;
  }
  // The file is created with the first record; closing a writer that got none creates no file.
  if (!m_open) Open();
  // A NUL ends the record on disk, so one inside the keys would make the reader take the rest for
  // the next record.
  joined_keys = joined_keys.substr(0, joined_keys.find('\0'));
  uint8_t key[4];
  PutU32(key, text);
  m_out.Append(key, 4);
  m_out.Append(joined_keys.data(), joined_keys.size());
  const uint8_t nul = 0;
  m_out.Append(&nul, 1);
}

void SortListWriter::AddSortPieces(uint32_t text, std::span<const std::string_view> pieces) {
  std::string joined;
  for (std::string_view p : pieces) AppendSortPiece(joined, p);
  // Without any pieces no record is written, whereas a list of empty pieces still makes one from
  // its end bytes.
  if (!joined.empty()) AddSortKey(text, joined);
}

bool SortListReader::Open() {
  m_file = m_files.OpenSharedTextbaseFile(FileCode(kRowSortList));
  Rewind();
  return m_file.IsOpen();
}

void SortListReader::Rewind() {
  m_offset = 0;
  m_buffer.clear();
  m_pos = 0;
  m_eof = false;
}

// Moves the unread bytes to the front and reads more behind them; false
// when nothing more came.
bool SortListReader::Fill() {
  if (m_eof) return false;
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_pos));
  m_pos = 0;
  const size_t old = m_buffer.size();
  // Reads at least as much as is still unread, so the buffer at least doubles its room for a long
  // record instead of growing by small steps.
  const size_t chunk = std::max<size_t>(65536, old);
  m_buffer.resize(old + chunk);
  const int64_t got = ReadAt(m_file.Fd(), m_offset, m_buffer.data() + old, chunk);
  if (got <= 0) {
    // Takes back the room added for the read, so that Next never parses bytes that did not come
    // from the file. A read error counts as the end too.
    m_buffer.resize(old);
    m_eof = true;
    return false;
  }
  m_buffer.resize(old + static_cast<size_t>(got));
  m_offset += static_cast<uint64_t>(got);
  return true;
}

bool SortListReader::Next(uint32_t& text, std::string& joined_keys) {
  if (!m_file.IsOpen()) return false;
  for (;;) {
    const size_t avail = m_buffer.size() - m_pos;
    if (avail >= 4) {
      const uint32_t key = GetU32(m_buffer.data() + m_pos);
      // The position stays on the end record, so later calls return false as well until Rewind.
      if (key == 0) return false;
      const auto* start = m_buffer.data() + m_pos + 4;
      const void* nul = std::memchr(start, 0, avail - 4);
      if (nul != nullptr) {
        const size_t len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - start);
        text = key;
        joined_keys.assign(reinterpret_cast<const char*>(start), len);
        m_pos += 4 + len + 1;
        return true;
      }
    }
    // The record is incomplete in the buffer. Nothing was consumed, so after more bytes arrive it
    // is parsed again from its first byte; a record cut off by the end of the file is not
    // returned.
    if (!Fill()) return false;
  }
}

}  // namespace vorn::textbase
