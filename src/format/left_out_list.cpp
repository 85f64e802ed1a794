/*
 * Turns the list of left-out words into one byte string and back: a 16-byte head, then for each
 * entry a u32 page count, a u8 word length and the word's bytes. The encoder fills in the head
 * last, when it knows how many entries it kept. The decoder accepts the bytes only if head and
 * entries account for all of them.
 */
#include "format/left_out_list.h"

#include <cstring>

#include "format/little_endian.h"

namespace vorn::format {

std::string EncodeLeftOutList(const LeftOutList& list) {
  std::string bytes(kLeftOutListHeadBytes, '\0');
  uint32_t count = 0;
  for (const LeftOutEntry& entry : list.entries) {
    if (count == kLeftOutListMost) break;
    // A skipped entry uses up none of the limit, and a kept length of 1 to 61 fits the u8.
    if (entry.word.empty() || entry.word.size() > kLeftOutListLongestWord) continue;
    uint8_t head[5];
    PutU32(head, entry.pages);
    PutU8(head + 4, static_cast<uint8_t>(entry.word.size()));
    bytes.append(reinterpret_cast<const char*>(head), sizeof head);
    bytes += entry.word;
    ++count;
  }
  // Taken after the appends, since they may move the string's buffer.
  auto* head = reinterpret_cast<uint8_t*>(bytes.data());
  std::memcpy(head, kLeftOutListMagic, 4);
  PutU16(head + 4, kLeftOutListVersion);
  PutU16(head + 6, 0);
  PutU32(head + 8, list.total);
  PutU32(head + 12, count);
  return bytes;
}

std::optional<LeftOutList> DecodeLeftOutList(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < kLeftOutListHeadBytes || std::memcmp(p, kLeftOutListMagic, 4) != 0 ||
      GetU16(p + 4) != kLeftOutListVersion) {
    return std::nullopt;
  }
  const uint32_t count = GetU32(p + 12);
  if (count > kLeftOutListMost) return std::nullopt;
  LeftOutList list;
  list.total = GetU32(p + 8);
  list.entries.reserve(count);
  size_t at = kLeftOutListHeadBytes;
  for (uint32_t i = 0; i < count; ++i) {
    // at never passes the size, so the subtraction cannot wrap.
    if (bytes.size() - at < 5) return std::nullopt;
    const uint32_t pages = GetU32(p + at);
    const size_t length = p[at + 4];
    at += 5;
    if (length == 0 || length > kLeftOutListLongestWord || bytes.size() - at < length) return std::nullopt;
    list.entries.push_back({std::string(bytes.substr(at, length)), pages});
    at += length;
  }
  if (at != bytes.size()) return std::nullopt;
  return list;
}

}  // namespace vorn::format
