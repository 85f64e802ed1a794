#include "search/readers/header_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "format/file_table.h"
#include "format/layouts.h"
#include "format/little_endian.h"
#include "search/readers/database.h"
#include "search/readers/search_log.h"

namespace vorn::search {

using vorn::format::FileCode;
using vorn::format::GetU16;
using vorn::format::GetU32;
using vorn::format::KeyedEntryAt;
using vorn::format::KeyedTableBytes;
using vorn::format::kHeaderBlockBytes;

// ---- CVornHeaderFile -----------------------------------------------------------

CVornHeaderFile::CVornHeaderFile(CVornDatabase& db) : CVornFile(db, FileCode(vorn::format::kRowHeader)) {}

std::string CVornHeaderFile::GetHeaderString(uint32_t key) const {
  CVornDatabase* db = GetDatabase();
  if (db == nullptr || !IsValid()) return {};
  const std::vector<uint8_t>& head = db->GetHeaderHead();
  if (head.size() < 2) return {};
  const uint32_t blocks = GetU16(head.data());
  const uint32_t m = vorn::format::HeaderGroupSize(blocks);
  const uint32_t keys = std::min<uint32_t>((blocks + m - 1) / m, static_cast<uint32_t>((head.size() - 2) / 4));
  // The last head key not above `key`.
  uint32_t lo = 0, hi = keys;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (GetU32(head.data() + 2 + 4 * mid) <= key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return {};
  const uint32_t first = (lo - 1) * m;
  const uint32_t end = std::min(first + m, blocks);
  // The blocks in place when the database holds the file (a title page
  // reads ten titles: ten reads of the file otherwise).
  const std::vector<uint8_t>* resident = db->GetResidentFile(GetCode());
  std::vector<uint8_t> read;
  for (uint32_t b = first; b < end; ++b) {
    const uint64_t offset = vorn::format::kHeaderHeadBytes + static_cast<uint64_t>(kHeaderBlockBytes) * b;
    const uint8_t* block = nullptr;
    if (resident != nullptr && offset + kHeaderBlockBytes <= resident->size()) {
      block = resident->data() + offset;
    } else {
      read.resize(kHeaderBlockBytes);
      if (ReadAt(offset, read.data(), read.size()) != static_cast<int64_t>(read.size())) {
        VornSearchError(db, "HEADER: Can't read block %u", b);
        return {};
      }
      block = read.data();
    }
    const uint32_t count = GetU16(block);
    if (count == 0 || KeyedTableBytes(count) > kHeaderBlockBytes) {
      VornSearchError(db, "HEADER: damaged block %u", b);
      return {};
    }
    if (GetU32(block + KeyedEntryAt(count - 1)) < key) continue;
    uint32_t l = 0, h = count;
    while (l < h) {
      const uint32_t mid = l + (h - l) / 2;
      if (GetU32(block + KeyedEntryAt(mid)) < key) {
        l = mid + 1;
      } else {
        h = mid;
      }
    }
    if (l >= count || GetU32(block + KeyedEntryAt(l)) != key) return {};
    const uint32_t at = GetU16(block + KeyedEntryAt(l) + 4);
    if (at == 0) return {};
    if (at < KeyedTableBytes(count) || at >= kHeaderBlockBytes) {
      VornSearchError(db, "HEADER: damaged block %u", b);
      return {};
    }
    const auto* start = reinterpret_cast<const char*>(block + at);
    const void* nul = std::memchr(start, 0, kHeaderBlockBytes - at);
    const size_t length =
        nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - start) : kHeaderBlockBytes - at;
    return std::string(start, length);
  }
  return {};
}

// ---- CVornTextFile ---------------------------------------------------------------

CVornTextFile::CVornTextFile(CVornDatabase& db, uint32_t textNo)
    : CVornFile(db, FileCode(vorn::format::kRowText, vorn::format::TextFileNumber(textNo))),
      m_textNo(textNo),
      m_entry(vorn::format::TextEntry(textNo)) {}

int64_t CVornTextFile::GetOffset() {
  if (!m_offsetRead) {
    m_offsetRead = true;
    m_offset = ReadOffset();
  }
  return m_offset;
}

int64_t CVornTextFile::ReadOffset() {
  std::vector<uint8_t> directory(vorn::format::kTextDirectoryBytes);
  if (ReadAt(0, directory.data(), directory.size()) != static_cast<int64_t>(directory.size())) return -1;
  const uint32_t value = GetU16(directory.data() + 2 * m_entry);
  if (value == 0) return 0;
  // Texts of a file ascend, so every drop of the 16-bit value from one
  // stored text to the next is a 16 MB wrap. An entry of 0 is a text that
  // was not stored, never a wrap.
  uint64_t wraps = 0;
  uint32_t previous = 0;
  for (uint32_t e = 0; e <= m_entry; ++e) {
    const uint32_t v = GetU16(directory.data() + 2 * e);
    if (v == 0) continue;
    if (v < previous) ++wraps;
    previous = v;
  }
  return static_cast<int64_t>(wraps * vorn::format::kTextOffsetWrap +
                              static_cast<uint64_t>(value) * vorn::format::kTextAlign);
}

const std::string& CVornTextFile::GetText() {
  if (m_read) return m_text;
  m_read = true;
  const int64_t offset = GetOffset();
  if (offset <= 0) return m_text;
  // Read growing pieces until the NUL that ends the text.
  size_t piece = 16 * 1024;
  uint64_t at = static_cast<uint64_t>(offset);
  std::vector<uint8_t> buffer;
  for (;;) {
    buffer.resize(piece);
    const int64_t got = ReadAt(at, buffer.data(), piece);
    if (got <= 0) break;
    const auto* begin = reinterpret_cast<const char*>(buffer.data());
    const void* nul = std::memchr(begin, 0, static_cast<size_t>(got));
    if (nul != nullptr) {
      m_text.append(begin, static_cast<const char*>(nul));
      return m_text;
    }
    m_text.append(begin, static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
    piece = std::min<size_t>(piece * 2, 1 << 20);
  }
  // Every stored text ends in its NUL: a file that ends (or fails) before it
  // is damage, and part of a text is never handed out as the whole.
  VornSearchError(GetDatabase(), "TEXT: the text of %u is cut short", m_textNo);
  m_text.clear();
  m_damaged = true;
  return m_text;
}

std::string CVornTextFile::TakeText() {
  GetText();
  std::string text = std::move(m_text);
  m_text.clear();
  return text;
}

}  // namespace vorn::search
