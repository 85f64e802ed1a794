/*
 * Writes the numbered document texts, their title lines and the text counters, and scrambles
 * finished text files in place. Document data passes through SelectTextFile, which picks the file
 * and records where the text starts, and then WriteTextBytes, which appends to it. Both stores
 * reserve zeros at the front of a file and overwrite them on closing, since the directory or head
 * is complete only then. A run must therefore end with text 0 and HeaderStore::Close, and
 * scrambling has to come after that.
 */
#include "index/textbase/text_store.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "format/little_endian.h"
#include "support/util/signature.h"

namespace vorn::textbase {

using format::PutU16;
using format::PutU32;

// The padding makes the next text start on a multiple of kTextAlign, which lets the directory hold
// starts as 16-bit counts of 256-byte units.
void TextStore::EndText() {
  static const uint8_t kEnd[4] = {};
  m_out.Append(kEnd, sizeof kEnd);
  m_out.PadTo(kTextAlign);
}

void TextStore::CloseFile() {
  if (!m_fileOpen) return;
  m_out.WriteAt(0, m_directory.data(), m_directory.size());
  // Whole blocks, which is what readers fetch.
  m_out.PadTo(format::kBlockBytes);
  m_out.Close();
  m_fileOpen = false;
}

void TextStore::SelectTextFile(uint32_t text) {
  // Going back is fatal because a file that was already closed would be created anew, truncating
  // the texts in it. Selecting the current text again changes nothing.
  if (text != 0 && m_current != 0 && text < m_current) {
    Fatal(m_files.Sink(), kLevelFatal, Format("Texts out of order: text %u after text %u.\n", text, m_current));
  }
  if (text != m_current && m_current != 0) EndText();
  if (m_fileOpen && (text == 0 || TextFileNumber(text) != m_fileNumber)) CloseFile();
  if (text == 0) {
    m_current = 0;
    std::vector<uint8_t>().swap(m_directory);
    return;
  }
  if (!m_fileOpen) {
    m_fileNumber = TextFileNumber(text);
    const uint32_t code = FileCode(kRowText, m_fileNumber);
    m_out.Attach(m_files.CreateTextbaseFile(code, false), m_files.BuildTextbasePath(code), 0, kTextBuffer);
    m_directory.assign(kTextDirectoryBytes, 0);
    m_out.AppendZeros(kTextDirectoryBytes);
    m_fileOpen = true;
  }
  if (text != m_current) {
    m_current = text;
    m_currentBytes = 0;
    // Example: a start at 16,777,216 is unit 65,536, whose low 16 bits are 0. The extra 256 bytes
    // move it to unit 65,537, and the directory gets 1.
    if (((m_out.Size() / kTextAlign) & 0xFFFF) == 0) m_out.AppendZeros(kTextAlign);
    PutU16(m_directory.data() + 2 * TextEntry(text), static_cast<uint16_t>(m_out.Size() / kTextAlign));
  }
}

void TextStore::WriteTextBytes(const void* bytes, size_t length) {
  if (!m_fileOpen) return;
  if (bytes == nullptr) {
    m_out.Flush();
    return;
  }
  if (m_current == 0) return;
  // One text must end less than 16 MB after it began, or a reader could not
  // tell how often the offset of the next one wrapped: the rest is not stored.
  if (m_currentBytes + length > kMaxStoredText) {
    if (m_currentBytes < kMaxStoredText) {
      m_files.Sink().Message(kLevelNotice, Format("The stored text of text %u is cut at %u bytes.\n", m_current,
                                                  static_cast<unsigned>(kMaxStoredText)));
    }
    // With 192 bytes of room left and 500 offered, 192 are stored and the notice is sent. The next
    // call finds no room, so it appends 0 bytes and stays silent.
    length = m_currentBytes < kMaxStoredText ? kMaxStoredText - m_currentBytes : 0;
  }
  m_out.Append(bytes, length);
  m_currentBytes += length;
}

// ---------------------------------------------------------------------------

HeaderStore::HeaderStore(TextbaseFiles& files) : m_files(files), m_out(files.Sink()), m_block(kHeaderBlockBytes, 0) {
  const uint32_t code = FileCode(kRowHeader);
  m_out.Attach(m_files.CreateTextbaseFile(code, false), m_files.BuildTextbasePath(code));
  m_out.AppendZeros(kHeaderHeadBytes);
}

uint32_t HeaderStore::HeadSize() const { return 2 + 4 * static_cast<uint32_t>(m_head.size()); }

// A block is counted only here, so while it is being filled m_blocks is its own index. A partly
// filled block is still written at full size.
void HeaderStore::FlushBlock() {
  if (m_entries == 0) return;
  PutU16(m_block.data(), static_cast<uint16_t>(m_entries));
  m_out.Append(m_block.data(), m_block.size());
  std::fill(m_block.begin(), m_block.end(), 0);
  m_entries = 0;
  m_freeEnd = kHeaderBlockBytes;
  ++m_blocks;
  if (m_blocks == kHeaderHeadKeys * m_group) {
    // The head is full: keep every second key and record every second block
    // from now on.
    m_group *= 2;
    // Keys of blocks 0, 1, 2, 3 shrink to those of blocks 0 and 2. Copying in place works because
    // the source index 2 * i is never below i.
    for (size_t i = 0; 2 * i < m_head.size(); ++i) m_head[i] = m_head[2 * i];
    m_head.resize((m_head.size() + 1) / 2);
    m_files.Sink().Message(kLevelError, Format("addhead entrymultiple doubled to 0%x\n", m_group));
  }
}

void HeaderStore::AddTextHeader(const void* bytes, size_t length, uint32_t text) {
  // m_lastKey starts at 0, so a header for text 0 is dropped here like a repeat.
  if (text <= m_lastKey) {
    if (text == m_lastKey) return;  // one title per text
    Fatal(m_files.Sink(), kLevelFatal, Format("Titles out of order: text %u after text %u.\n", text, m_lastKey));
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t n = 0;
  if (p != nullptr) {
    const size_t limit = std::min(length, kMaxTitle);
    while (n < limit && p[n] != format::kTitleEnd && p[n] != 0) ++n;
  }
  const uint32_t size = static_cast<uint32_t>(n) + 1;
  // Entries grow from the front of the block and titles from the back, so it is full when the
  // table with one more entry would run into the new title.
  if (m_entries > 0 && format::KeyedTableBytes(m_entries + 1) + size > m_freeEnd) FlushBlock();
  if (m_entries == 0) {
    if (m_blocks >= kHeaderMaxBlocks) {
      Fatal(m_files.Sink(), kLevelFatal,
            Format("Overflow of the title store: more than %u blocks of title lines.\n", kHeaderMaxBlocks));
    }
    if (m_blocks % m_group == 0) m_head.push_back(text);
  }
  // With m_freeEnd at 1000, a 10-byte title takes 11 bytes: it lies at 989 to 998, its closing 0
  // at 999, and the entry records 989.
  m_freeEnd -= size;
  if (n > 0) std::memcpy(m_block.data() + m_freeEnd, p, n);
  m_block[m_freeEnd + n] = 0;
  uint8_t* entry = m_block.data() + format::KeyedEntryAt(m_entries);
  PutU32(entry, text);
  PutU16(entry + 4, static_cast<uint16_t>(m_freeEnd));
  ++m_entries;
  m_lastKey = text;
}

void HeaderStore::Close() {
  if (m_closed) return;
  m_closed = true;
  // Must precede the head: it counts the last block and may halve m_head.
  FlushBlock();
  std::vector<uint8_t> head(kHeaderHeadBytes, 0);
  PutU16(head.data(), static_cast<uint16_t>(m_blocks));
  for (size_t i = 0; i < m_head.size(); ++i) PutU32(head.data() + 2 + 4 * i, m_head[i]);
  m_out.WriteAt(0, head.data(), head.size());
  m_out.Close();
}

// ---------------------------------------------------------------------------

uint32_t TextNumbers::NewTextNumber(uint16_t mark) {
  if (mark == 0xFFFF) {
    WriteTextNo();
    return 0;
  }
  if (m_counter + 1 > format::kMaxTextNumber) {
    Fatal(m_files.Sink(), kLevelFatal, "Error: overflow of maximum text number\n");
  }
  ++m_counter;
  ++m_count;
  m_highest = std::max(m_highest, m_counter);
  return m_counter;
}

void TextNumbers::WriteTextNo() {
  const uint32_t code = FileCode(kRowTextNo);
  OutputFile out(m_files.Sink());
  out.Attach(m_files.CreateTextbaseFile(code, false), m_files.BuildTextbasePath(code));
  uint8_t bytes[format::kTextNoBytes];
  PutU32(bytes, m_highest);
  PutU32(bytes + 4, m_count);
  out.Append(bytes, sizeof bytes);
  out.Close();
}

// ---------------------------------------------------------------------------

void ScrambleTextFiles(TextbaseFiles& files, const char* key) {
  constexpr size_t kPiece = 8 * format::kBlockBytes;
  std::vector<uint8_t> piece(kPiece);
  for (uint32_t n = 0; n < kTextsPerFile; ++n) {
    const uint32_t code = FileCode(kRowText, n);
    File file = files.OpenTextbaseFile(code, O_RDWR, true);
    if (!file.IsOpen()) continue;
    const std::string path = files.BuildTextbasePath(code);
    for (uint64_t offset = 0;; offset += kPiece) {
      // OldEncrypt is given 8 blocks whatever was read, so the rest of a short last piece must be
      // zeros, not bytes of the piece before. Only the bytes read go back, which keeps the file's
      // length.
      std::fill(piece.begin(), piece.end(), 0);
      const int64_t got = ReadAt(file.Fd(), offset, piece.data(), kPiece);
      if (got < 0) WriteFailedAt(files.Sink(), path, errno);
      if (got == 0) break;
      OldEncrypt(piece.data(), static_cast<uint16_t>(n), static_cast<uint16_t>(offset / format::kBlockBytes), 8, key);
      if (!WriteAt(file.Fd(), offset, piece.data(), static_cast<size_t>(got))) {
        WriteFailedAt(files.Sink(), path, errno);
      }
      if (got < static_cast<int64_t>(kPiece)) break;
    }
    if (!file.Close()) WriteFailedAt(files.Sink(), path, errno);
    files.Sink().Progress(static_cast<int>(n));
  }
  files.Sink().Progress(100);
}

}  // namespace vorn::textbase
