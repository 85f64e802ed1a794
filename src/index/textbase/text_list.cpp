/*
 * Turns ascending key and text pairs into paged text-list files and reads them back. The writer
 * builds one record at a time in memory, as a list of 16-bit items or as a bitmap, places finished
 * records on a page, and appends full pages behind a head page that is filled in last, when the
 * part closes. Add must therefore be followed by Close, or the head stays zero. The scanner goes
 * the other way, from head to page to record, following part files where there are any, and hands
 * out raw payloads that DecodeTextListRecord expands.
 */
#include "index/textbase/text_list.h"

#include <fcntl.h>

#include <cstdio>

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"
#include "platform/file_system.h"

namespace vorn::textbase {

using format::GetU16;
using format::GetU32;
using format::PutU16;
using format::PutU32;

// The file is made here, before the first Add, so a writer closed with nothing added leaves a file
// with just an empty head page.
TextListWriter TextListWriter::ForWords(TextbaseFiles& files, bool keep_backup, TextListLimits limits) {
  TextListWriter w(files, false, 0, limits);
  w.OpenPart(keep_backup);
  return w;
}

TextListWriter TextListWriter::ForNumericField(TextbaseFiles& files, unsigned field, TextListLimits limits) {
  TextListWriter w(files, true, field, limits);
  w.OpenPart(false);
  return w;
}

TextListWriter::TextListWriter(TextbaseFiles& files, bool numeric, unsigned field, TextListLimits limits)
    : m_files(&files),
      m_numeric(numeric),
      m_field(field),
      m_limits(limits),
      m_out(files.Sink()),
      m_page(kTextListPage, 0) {
  m_items.reserve(kTextListMaxItems);
  m_texts.reserve(kTextListMaxItems);
}

// Part 0 is written as WORDTEXT itself (or the NUMB file); it becomes
// WRDTXT00 only when a second part is needed.
void TextListWriter::OpenPart(bool keep_backup) {
  uint32_t code;
  if (m_numeric) {
    code = FileCode(kRowNumb, m_field);
  } else {
    code = m_part == 0 ? FileCode(kRowWordText) : FileCode(kRowWordTextPart, m_part);
  }
  m_out.Attach(m_files->CreateTextbaseFile(code, keep_backup), m_files->BuildTextbasePath(code), 0);
  m_out.AppendZeros(kTextListPage);  // the head page, written at the part's end
  m_head.clear();
}

// The head can be written only now, because m_head gains an entry with each page begun. It goes
// over the zeros OpenPart put at offset 0: a count, then a four-byte key and a two-byte block
// number per page.
void TextListWriter::ClosePart() {
  uint8_t head[kTextListPage] = {};
  PutU16(head, static_cast<uint16_t>(m_head.size()));
  for (size_t i = 0; i < m_head.size(); ++i) {
    PutU32(head + format::KeyedEntryAt(i), m_head[i].first);
    PutU16(head + format::KeyedEntryAt(i) + 4, m_head[i].second);
  }
  m_out.WriteAt(0, head, sizeof head);
  m_out.Close();
}

void TextListWriter::OutOfOrder(uint32_t key, uint32_t text) {
  Fatal(m_files->Sink(), kLevelFatal,
        Format("Text list out of order: key %08x, text %u after key %08x, text %u.\n", key, text, m_key, m_lastText));
}

// Checks the order, closes the record of the previous key when the key changes, and passes the
// text on to AddToRecord. After key 5, text 7, another 5/7 is dropped, while 5/6 or any text of
// key 4 ends the run.
void TextListWriter::Add(uint32_t key, uint32_t text) {
  if (text == 0 || text > kMaxTextNumber) OutOfOrder(key, text);
  if (!m_haveKey || key != m_key) {
    if (m_haveKey) {
      if (key < m_key) OutOfOrder(key, text);
      // Must come before m_key changes, since EmitRecord files the record under m_key.
      EmitRecord(false);
    }
    m_haveKey = true;
    m_key = key;
    // Text 0 is refused above, so 0 lets any valid first text of the new key pass the order test.
    m_lastText = 0;
    m_continuation = false;
  } else if (text <= m_lastText) {
    if (text == m_lastText) return;
    OutOfOrder(key, text);
  }
  m_lastText = text;
  AddToRecord(text);
}

// Stores one text in the record in hand, which starts as a list and may turn into a bitmap. When
// neither form can take the text, the record is emitted as continued and the call repeats once on
// an empty record, where the text fits.
void TextListWriter::AddToRecord(uint32_t text) {
  if (m_bitmapMode) {
    // Texts ascend from m_base, so the subtraction cannot wrap.
    if (text - m_base < kTextListBitmapSpan) {
      const uint32_t bit = text - m_base;
      m_bitmap[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
      m_lastBit = bit;
      ++m_bitmapCount;
      return;
    }
    EmitRecord(true);
    AddToRecord(text);
    return;
  }
  // An item holds the low 15 bits of a text; the bits above go into a separate item, written only
  // when they change. Text 70000 has high part 2 and low part 4464, so it takes two items, and a
  // following 70001 takes one. m_high is 0 at the start of a record, so texts below 32768 need no
  // high item.
  const uint16_t high = static_cast<uint16_t>(text >> 15);
  const size_t needed = high != m_high ? 2 : 1;
  // The end mark takes the last of the 4088 items.
  if (m_items.size() + needed >= kTextListMaxItems) {
    // The base is the first text rounded down to a multiple of 16: first text 1000 gives base 992
    // and bit 8. Texts ascend, so if the new one lies within the span, all those already listed do
    // too.
    const uint32_t base = m_texts.front() & ~15u;
    if (text - base < kTextListBitmapSpan) {
      // Too many texts for a list but close together: a bitmap holds them.
      m_bitmapMode = true;
      m_base = base;
      m_bitmap.assign(kTextListBitmapSpan / 8, 0);
      m_bitmapCount = 0;
      for (uint32_t t : m_texts) {
        const uint32_t bit = t - base;
        m_bitmap[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
        ++m_bitmapCount;
      }
      m_items.clear();
      m_texts.clear();
      // The new text now takes the bitmap branch, which also sets m_lastBit; the replay above
      // leaves it alone because this text is the highest.
      AddToRecord(text);
      return;
    }
    EmitRecord(true);
    AddToRecord(text);
    return;
  }
  if (high != m_high) {
    m_items.push_back(static_cast<uint16_t>(format::kListHighItem | high));
    m_high = high;
  }
  m_items.push_back(static_cast<uint16_t>(text & 0x7FFF));
  m_texts.push_back(text);
}

// Builds the record in hand and places it; with `more` another record of the
// same key follows, and the record in hand restarts empty.
void TextListWriter::EmitRecord(bool more) {
  m_record.clear();
  uint8_t head[format::kBitmapRecordHeader];
  size_t head_size;
  if (m_bitmapMode) {
    // Last bit 8 needs two bytes and gives 2; last bit 16 needs three and gives 4.
    const uint32_t bytes = ((m_lastBit >> 3) + 1 + 1) & ~1u;  // up to the last set bit, even
    head[0] = static_cast<uint8_t>(kRecordBitmap | (more ? kRecordContinues : 0));
    PutU16(head + 1, static_cast<uint16_t>(bytes));
    PutU32(head + 3, m_bitmapCount);
    PutU32(head + 7, m_base);
    head_size = format::kBitmapRecordHeader;
    m_record.assign(reinterpret_cast<const char*>(head), head_size);
    m_record.append(reinterpret_cast<const char*>(m_bitmap.data()), bytes);
  } else {
    if (m_texts.empty()) return;
    // The added item is the end mark, which counts towards the payload size but not towards the
    // number of texts.
    const uint32_t bytes = static_cast<uint32_t>(m_items.size() + 1) * 2;
    head[0] = static_cast<uint8_t>(kRecordList | (more ? kRecordContinues : 0));
    PutU16(head + 1, static_cast<uint16_t>(bytes));
    PutU32(head + 3, static_cast<uint32_t>(m_texts.size()));
    head_size = format::kListRecordHeader;
    m_record.resize(head_size + bytes);
    std::memcpy(m_record.data(), head, head_size);
    auto* p = reinterpret_cast<uint8_t*>(m_record.data()) + head_size;
    for (uint16_t item : m_items) {
      PutU16(p, item);
      p += 2;
    }
    PutU16(p, format::kListEnd);
  }
  // Every record after a key's first is entered under key + 1: three records of key 40 are entered
  // as 40, 41, 41. The flag used here is that of the record in hand, so it may change to `more`
  // only after this call.
  PlaceRecord(m_continuation ? m_key + 1 : m_key, m_continuation);
  m_bitmapMode = false;
  m_bitmap.clear();
  m_items.clear();
  m_texts.clear();
  // The decoder starts each record with high part 0, so the writer has to as well.
  m_high = 0;
  m_lastBit = 0;
  m_bitmapCount = 0;
  m_continuation = more;
}

// Records fill the page from its end downwards while the entry table grows from the front; the
// page is full when the two would meet. The size test is skipped on an empty page, so the limits
// on a record must let it fit there with its one entry.
void TextListWriter::PlaceRecord(uint32_t entry_key, bool continuation) {
  const uint32_t size = static_cast<uint32_t>(m_record.size());
  if (m_pageEntries > 0 && format::KeyedTableBytes(m_pageEntries + 1) + size > m_recordStart) FlushPage();
  if (m_pageEntries == 0) BeginPage(entry_key, continuation);
  m_recordStart -= size;
  std::memcpy(m_page.data() + m_recordStart, m_record.data(), size);
  uint8_t* entry = m_page.data() + format::KeyedEntryAt(m_pageEntries);
  PutU32(entry, entry_key);
  PutU16(entry + 4, static_cast<uint16_t>(m_recordStart));
  ++m_pageEntries;
}

// Registers the page about to be filled in the head, first starting a new part if the current one
// has reached a limit. A page that opens with a continuation never starts a part, so the records
// of one key stay in one file. Such a page is filed under key + 1, so the last head entry not
// above the key is still the page with its first record.
void TextListWriter::BeginPage(uint32_t first_key, bool continuation) {
  const uint64_t pos = m_out.Size();
  if (!continuation && !m_head.empty() && (pos >= m_limits.cutSize || m_head.size() >= m_limits.cutEntries)) {
    if (m_numeric) Fatal(m_files->Sink(), kLevelFatal, Format("Overflow of numeric field %u\n", m_field));
    ClosePart();
    // The rename waits for ClosePart, and frees the WORDTEXT name for the head that Close writes
    // over the parts.
    if (m_part == 0) m_files->Rename(FileCode(kRowWordText), FileCode(kRowWordTextPart, 0));
    ++m_part;
    OpenPart(false);
  }
  // Still reachable after the cut test, because a key with very many continuation pages adds head
  // entries without allowing a cut.
  if (m_head.size() >= kTextListHeadEntries) {
    Fatal(m_files->Sink(), kLevelFatal, "Fatal error: Overflow maximum textlist units.\n");
  }
  if (m_head.empty()) m_partFirstKeys.push_back(first_key);
  // The size is read again because OpenPart may have switched to a new file. The page will be
  // appended at exactly this position, so nothing may be written to m_out before FlushPage.
  m_head.emplace_back(first_key, static_cast<uint16_t>(m_out.Size() / format::kBlockBytes));
}

// Writes the page and clears it for the next. A page with at most one block unused goes out at
// full length; otherwise the gap is closed and the page shortened to whole blocks, as the head
// addresses pages by block number.
void TextListWriter::FlushPage() {
  if (m_pageEntries == 0) return;
  PutU16(m_page.data(), static_cast<uint16_t>(m_pageEntries));
  const auto table_end = static_cast<uint32_t>(format::KeyedTableBytes(m_pageEntries));
  const uint32_t unused = m_recordStart - table_end;
  uint32_t length = kTextListPage;
  if (unused > format::kBlockBytes) {
    // Close the gap: records move down behind the entry table and the page
    // loses its unused blocks.
    const uint32_t record_bytes = kTextListPage - m_recordStart;
    std::memmove(m_page.data() + table_end, m_page.data() + m_recordStart, record_bytes);
    for (uint32_t i = 0; i < m_pageEntries; ++i) {
      uint8_t* off = m_page.data() + format::KeyedEntryAt(i) + 4;
      // All records moved down by the same distance, so each offset drops by `unused`.
      PutU16(off, static_cast<uint16_t>(GetU16(off) - unused));
    }
    // Rounds up to whole blocks: with blocks of 2048 bytes, 3500 bytes of table and records become
    // 4096. The memset then wipes what the move left behind in the tail.
    length = (table_end + record_bytes + format::kBlockBytes - 1) / format::kBlockBytes * format::kBlockBytes;
    std::memset(m_page.data() + table_end + record_bytes, 0, length - table_end - record_bytes);
  }
  m_out.Append(m_page.data(), length);
  std::fill(m_page.begin(), m_page.end(), 0);
  m_pageEntries = 0;
  m_recordStart = kTextListPage;
}

// The order matters: the last record has to reach the page, and the page the file, before
// ClosePart writes the head. A second call does nothing.
void TextListWriter::Close() {
  if (m_closed) return;
  m_closed = true;
  if (m_haveKey) EmitRecord(false);
  FlushPage();
  ClosePart();
  if (m_numeric) return;
  // Part 0 was renamed away, so WORDTEXT is made anew with one entry per part: its first key, and
  // kTextListPartPage in place of a block number, by which the scanner recognises a divided list.
  if (m_part > 0) {
    uint8_t head[kTextListPage] = {};
    PutU16(head, static_cast<uint16_t>(m_partFirstKeys.size()));
    for (size_t i = 0; i < m_partFirstKeys.size(); ++i) {
      PutU32(head + format::KeyedEntryAt(i), m_partFirstKeys[i]);
      PutU16(head + format::KeyedEntryAt(i) + 4, kTextListPartPage);
    }
    OutputFile out(m_files->Sink());
    out.Attach(m_files->CreateTextbaseFile(FileCode(kRowWordText), false),
               m_files->BuildTextbasePath(FileCode(kRowWordText)));
    out.Append(head, sizeof head);
    out.Close();
  }
  // Parts of an earlier, longer build would look like ours: remove them.
  const uint32_t first_stale = m_part == 0 ? 0 : m_part + 1;
  const std::string folder = m_files->BuildTextbasePath(FileCode(kRowWordTextPart, 0));
  std::vector<vorn::platform::FolderEntry> entries;
  if (vorn::platform::Files().ListFolder(folder.substr(0, folder.rfind('/')), entries) == 0) {
    std::vector<uint32_t> stale;
    for (const vorn::platform::FolderEntry& e : entries) {
      unsigned n = 0;
      char tail = 0;
      // sscanf also accepts unpadded numbers and ignores anything after the X, so the name is
      // rebuilt from the number and must match exactly before the file is listed for deletion.
      if (std::sscanf(e.name.c_str(), "WRDTXT%u.TB%c", &n, &tail) == 2 && tail == 'X' && n >= first_stale &&
          n < 0x10000 && format::FileNameOf(FileCode(kRowWordTextPart, n)) == e.name) {
        stale.push_back(n);
      }
    }
    for (uint32_t n : stale) m_files->Delete(FileCode(kRowWordTextPart, n));
  }
}

// ---------------------------------------------------------------------------

bool DecodeTextListRecord(const TextListRecord& record, std::vector<uint32_t>& texts) {
  // A list is good only if its end mark is found and the number of texts equals the count in the
  // header. A bitmap has no end mark, so there the count alone is compared.
  texts.clear();
  const std::vector<uint8_t>& p = record.payload;
  if (record.type == kRecordList) {
    uint32_t high = 0;
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
      const uint16_t item = GetU16(p.data() + i);
      if (item == format::kListEnd) return texts.size() == record.count;
      if (item & format::kListHighItem) {
        // Nine bits are enough: the highest text number, 0xFFFFFE, has high part 511. The value
        // holds until the next high item.
        high = item & 0x1FF;
      } else {
        texts.push_back((high << 15) | item);
      }
    }
    texts.clear();
    return false;
  }
  if (record.type == kRecordBitmap) {
    for (size_t i = 0; i < p.size() * 8; ++i) {
      if (p[i >> 3] & (1u << (i & 7))) texts.push_back(record.base + static_cast<uint32_t>(i));
    }
    return texts.size() == record.count;
  }
  return false;
}

TextListScanner::TextListScanner(TextbaseFiles& files, uint32_t code) : m_files(files), m_code(code) {}

void TextListScanner::Damaged() const {
  Fatal(m_files.Sink(), kLevelFatal, Format("Damaged text-list file '%s'.\n", m_path.c_str()));
}

// Opens a file and makes its head the current one. A file shorter than a head page is accepted as
// long as the count and the entries it announces were read. Clearing the page counters makes Next
// load a page from the new file.
bool TextListScanner::LoadHead(uint32_t code) {
  m_path = m_files.BuildTextbasePath(code);
  m_file = m_files.OpenSharedTextbaseFile(code);
  if (!m_file.IsOpen()) return false;
  const int64_t size = FileSize(m_file.Fd());
  std::vector<uint8_t> head(kTextListPage, 0);
  const int64_t got = ReadAt(m_file.Fd(), 0, head.data(), head.size());
  if (size < 2 || got < 2) Damaged();
  m_fileSize = static_cast<uint64_t>(size);
  const uint32_t n = GetU16(head.data());
  if (n > kTextListHeadEntries || static_cast<int64_t>(format::KeyedTableBytes(n)) > got) Damaged();
  m_head.clear();
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* entry = head.data() + format::KeyedEntryAt(i);
    m_head.emplace_back(GetU32(entry), GetU16(entry + 4));
  }
  m_headIndex = 0;
  m_pageEntries = 0;
  m_entryIndex = 0;
  return true;
}

bool TextListScanner::Open() {
  if (!LoadHead(m_code)) return false;
  m_parts = 0;
  if (format::RowOf(m_code) == kRowWordText && !m_head.empty() && m_head[0].second == kTextListPartPage) {
    // Taken before LoadHead replaces m_head with that of part 0. From here on a part that cannot
    // be opened is damage, whereas a missing main file just returns false.
    m_parts = static_cast<uint32_t>(m_head.size());
    m_nextPart = 0;
    if (!LoadHead(FileCode(kRowWordTextPart, m_nextPart++))) Damaged();
  }
  return true;
}

bool TextListScanner::LoadPage() {
  // A loop, because a part may have an empty head and the next one must then be tried.
  while (m_headIndex >= m_head.size()) {
    if (m_nextPart >= m_parts) return false;
    if (!LoadHead(FileCode(kRowWordTextPart, m_nextPart++))) Damaged();
  }
  const uint64_t offset = static_cast<uint64_t>(m_head[m_headIndex].second) * format::kBlockBytes;
  ++m_headIndex;
  if (offset < kTextListPage || offset >= m_fileSize) Damaged();
  // Page lengths are not stored, so the read after a shortened page runs on into the next one; the
  // entry table of this page does not point there.
  const uint64_t length = std::min<uint64_t>(kTextListPage, m_fileSize - offset);
  m_page.assign(kTextListPage, 0);
  if (ReadAt(m_file.Fd(), offset, m_page.data(), static_cast<size_t>(length)) != static_cast<int64_t>(length)) {
    Damaged();
  }
  m_page.resize(static_cast<size_t>(length));
  if (length < 2) Damaged();
  m_pageEntries = GetU16(m_page.data());
  if (format::KeyedTableBytes(m_pageEntries) > length) Damaged();
  m_entryIndex = 0;
  return true;
}

bool TextListScanner::Next(TextListRecord& record) {
  while (m_entryIndex >= m_pageEntries) {
    if (!LoadPage()) {
      // The last record promised another of its key, so the file ends too early.
      if (m_prevContinues) Damaged();
      return false;
    }
  }
  const uint8_t* entry = m_page.data() + format::KeyedEntryAt(m_entryIndex);
  ++m_entryIndex;
  const uint32_t entry_key = GetU32(entry);
  const uint32_t offset = GetU16(entry + 4);
  // The shorter list header has to lie within the page before the type and size can be read; the
  // test below then covers the real header and the payload.
  if (offset + format::kListRecordHeader > m_page.size()) Damaged();
  const uint8_t* r = m_page.data() + offset;
  const uint8_t type = r[0] & format::kRecordTypeMask;
  const uint32_t head_size = format::RecordHeaderBytes(type);
  const uint32_t payload = GetU16(r + 1);
  if ((type != kRecordList && type != kRecordBitmap) || offset + head_size + payload > m_page.size()) Damaged();
  record.entryKey = entry_key;
  record.continuation = m_prevContinues;
  // A continuation takes the key of the record before it, not its entry key, so entries 40, 41, 41
  // that are chained by the continues flag all come out as key 40. A real key 41 is told apart by
  // the cleared flag before it.
  record.key = m_prevContinues ? m_prevKey : entry_key;
  record.type = type;
  record.continues = (r[0] & kRecordContinues) != 0;
  record.count = GetU32(r + 3);
  record.base = type == kRecordBitmap ? GetU32(r + 7) : 0;
  record.payload.assign(r + head_size, r + head_size + payload);
  m_prevContinues = record.continues;
  m_prevKey = record.key;
  return true;
}

}  // namespace vorn::textbase
