/*
 * Turns a dictionary file into a cursor that seeks by entry number or by word and then walks
 * forward. ReadHead runs once in the constructors and builds a table of block groups, each with
 * its last entry number and a short word prefix. A seek picks a group from that table and goes
 * through its blocks with LoadBlock, which decodes them from a raw read-ahead buffer into a short
 * run of cached blocks. The position is m_entry plus m_current, a pointer into that cache, so code
 * that loads a block must set the position again or leave m_valid false.
 */
#include "search/readers/dict_reader.h"

#include <algorithm>
#include <cstring>

#include "format/file_table.h"
#include "format/layouts.h"
#include "format/little_endian.h"
#include "search/readers/database.h"
#include "search/readers/search_host.h"
#include "search/readers/search_log.h"
#include "support/text/index_form.h"

namespace vorn::search {

using vorn::format::GetU16;
using vorn::format::GetU32;
using vorn::format::kDictBlockBytes;
using vorn::format::kDictHeadBytes;
using vorn::format::kDictRecordHeader;

namespace {
// GetWord returns a reference, so the word for an invalid position needs storage that outlives the
// call.
const std::string kNoWord;
}

CVornDictFile::CVornDictFile(unsigned field, CVornDatabase& db)
    : CVornFile(db, vorn::format::FileCode(vorn::format::kRowDict, field)) {
  ReadHead();
}

CVornDictFile::CVornDictFile(unsigned field, int16_t dbNumber)
    : CVornFile(vorn::format::FileCode(vorn::format::kRowDict, field), dbNumber) {
  ReadHead();
}

void CVornDictFile::ReadHead() {
  // The pack is set before anything can fail, because SeekWord and GetLangPack dereference it even
  // on an empty reader.
  m_pack = GetDatabase() != nullptr ? GetDatabase()->GetLangPackPtr() : nullptr;
  if (!m_pack) m_pack = VornLangPack::GetDefault();
  std::vector<uint8_t> head(kDictHeadBytes);
  if (ReadAt(0, head.data(), head.size()) != static_cast<int64_t>(head.size())) return;
  const uint32_t word = GetU32(head.data());
  const uint32_t blocks = word & vorn::format::kDictBlocksMask;
  const uint32_t shift = (word >> vorn::format::kDictShiftAt) & 0x7;
  // Rounds up, so a last group with fewer blocks still counts: 10 blocks with shift 2 give (10 +
  // 3) >> 2 = 3 groups.
  const uint32_t groups = (blocks + (1u << shift) - 1) >> shift;
  // Each group takes 6 bytes after the first 4: a prefix of up to 4 bytes and a 16-bit entry
  // count. This test keeps the loop below inside the head buffer.
  if (4 + 6 * static_cast<size_t>(groups) > kDictHeadBytes) {
    VornSearchError(GetDatabase(), "Damaged dictionary head (%u groups)", groups);
    return;
  }
  std::vector<Group> parsed;
  int64_t total = 0;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint8_t* entry = head.data() + 4 + 6 * g;
    // A zero count is refused below, which keeps lastEntry strictly rising from group to group, as
    // the binary search in GroupOfEntry needs.
    const uint32_t count = GetU16(entry + 4);
    // A block holds at most 256 entries.
    if (count == 0 || count > (kMaxEntriesPerBlock << shift)) {
      VornSearchError(GetDatabase(), "Damaged dictionary head (group %u)", g);
      return;
    }
    total += count;
    size_t n = 0;
    while (n < 4 && entry[n] != 0) ++n;
    // Counts of 5 and 3 give lastEntry 4 and 7, so the second group starts at entry 5.
    parsed.push_back({static_cast<int32_t>(total - 1), std::string(reinterpret_cast<const char*>(entry), n)});
  }
  // Members change only after every group has passed, so a damaged head leaves the reader empty
  // rather than half filled.
  m_groups = std::move(parsed);
  m_blocks = blocks;
  m_shift = shift;
  m_total = static_cast<int32_t>(total);
}

int CVornDictFile::Compare(const std::string& a, const std::string& b) const { return m_pack->Compare(a, b); }

// The number must be below m_blocks, or the unsigned subtraction for the read-ahead wraps;
// LoadBlock tests this first. The pointer handed out lasts until the next refill of m_raw.
bool CVornDictFile::ReadRaw(uint32_t number, const uint8_t*& bytes) {
  if (number < m_rawFirst || number >= m_rawFirst + m_rawBlocks) {
    const uint32_t want = std::min(kReadAhead, m_blocks - number);
    m_raw.resize(static_cast<size_t>(want) * kDictBlockBytes);
    const uint64_t at = kDictHeadBytes + static_cast<uint64_t>(number) * kDictBlockBytes;
    const int64_t got = ReadAt(at, m_raw.data(), m_raw.size());
    m_rawFirst = number;
    // A partial block at the end is dropped. After a failed read the range is empty, so the next
    // call tries the file again.
    m_rawBlocks = got > 0 ? static_cast<uint32_t>(got / kDictBlockBytes) : 0;
    if (m_rawBlocks == 0) return false;
  }
  bytes = m_raw.data() + static_cast<size_t>(number - m_rawFirst) * kDictBlockBytes;
  return true;
}

// The file does not store a block's first entry number, so the caller supplies it from the group
// table or from the block before. The result points into m_cache and dies when its block is
// dropped; adding or removing other blocks at the ends of the deque leaves it valid.
const CVornDictFile::Block* CVornDictFile::LoadBlock(uint32_t number, int32_t first) {
  for (const Block& b : m_cache) {
    if (b.number == number) return &b;
  }
  if (number >= m_blocks) return nullptr;
  const uint8_t* bytes = nullptr;
  if (!ReadRaw(number, bytes)) {
    VornSearchError(GetDatabase(), "Can't read dictionary block %u", number);
    return nullptr;
  }
  Block block;
  block.number = number;
  block.first = first;
  std::string previous;
  uint32_t pos = 0;
  for (;;) {
    if (pos + 8 > kDictBlockBytes) break;
    const uint32_t count = GetU32(bytes + pos);
    const uint32_t next = GetU16(bytes + pos + 4);
    const uint32_t shared = bytes[pos + 6];
    const auto* rest = reinterpret_cast<const char*>(bytes + pos + kDictRecordHeader);
    const void* nul = std::memchr(rest, 0, kDictBlockBytes - pos - kDictRecordHeader);
    // The first record has no word before it, so it must share 0 bytes.
    if (nul == nullptr || shared > previous.size()) {
      VornSearchError(GetDatabase(), "Damaged dictionary block %u", number);
      return nullptr;
    }
    // Words are stored as the length shared with the previous word plus the rest: after "search",
    // a record with shared 3 and rest "son" gives "season".
    previous.resize(shared);
    previous.append(rest, static_cast<const char*>(nul));
    block.words.push_back(previous);
    block.counts.push_back(count);
    if (next == 0 || next >= kDictBlockBytes || block.words.size() >= kMaxEntriesPerBlock) break;
    // Offsets must move forward, or the loop would decode the same records again.
    if (next <= pos) {
      VornSearchError(GetDatabase(), "Damaged dictionary block %u", number);
      return nullptr;
    }
    pos = next;
  }
  if (block.words.empty()) return nullptr;
  // Keep a run of adjacent blocks: extend it at either end, else start anew.
  if (!m_cache.empty() && number + 1 == m_cache.front().number) {
    // The far end gives way: a run of 4, 5, 6 becomes 3, 4, 5 when block 3 is loaded.
    if (m_cache.size() >= kCachedBlocks) m_cache.pop_back();
    m_cache.push_front(std::move(block));
    return &m_cache.front();
  }
  if (!m_cache.empty() && number == m_cache.back().number + 1) {
    if (m_cache.size() >= kCachedBlocks) m_cache.pop_front();
  } else {
    m_cache.clear();
  }
  m_cache.push_back(std::move(block));
  return &m_cache.back();
}

// Finds the first group whose lastEntry is not below n. With lastEntry values 4 and 7, entry 5
// gives group 1 and entry 8 gives -1.
int CVornDictFile::GroupOfEntry(int32_t n) const {
  const auto it = std::lower_bound(m_groups.begin(), m_groups.end(), n,
                                   [](const Group& g, int32_t value) { return g.lastEntry < value; });
  return it == m_groups.end() ? -1 : static_cast<int>(it - m_groups.begin());
}

bool CVornDictFile::Position(int32_t n) {
  m_valid = false;
  for (const Block& b : m_cache) {
    if (b.first <= n && n <= b.Last()) {
      m_current = &b;
      m_entry = n;
      m_valid = true;
      return true;
    }
  }
  const int g = GroupOfEntry(n);
  if (g < 0) return false;
  int32_t first = FirstEntryOfGroup(g);
  // The last group may be short: with 10 blocks and shift 2, group 2 covers blocks 8 and 9 only.
  const uint32_t end = std::min(static_cast<uint32_t>(g + 1) << m_shift, m_blocks);
  for (uint32_t b = static_cast<uint32_t>(g) << m_shift; b < end; ++b) {
    const Block* block = LoadBlock(b, first);
    if (block == nullptr) return false;
    if (n <= block->Last()) {
      m_current = block;
      m_entry = n;
      m_valid = true;
      return true;
    }
    // Only group starts are known from the head, so numbers inside a group come from counting the
    // words of each block passed.
    first = block->Last() + 1;
  }
  return false;
}

int CVornDictFile::SeekEntry(int32_t n) {
  if (n < 1) n = 0;
  if (n >= m_total) {
    m_valid = false;
    return 0;
  }
  return Position(n) ? 1 : 0;
}

int CVornDictFile::SeekWord(const std::string& text) {
  std::vector<std::string> words;
  if (text.find(' ') == std::string::npos) words = IndexWordsOf(text, *m_pack);
  if (words.size() == 1) return SeekKey(words.front());
  // Texts with a blank come here, and so do single words that the indexer's cutting turns into
  // none or several.
  std::string key = text;
  m_pack->ToIndex(key);
  std::replace(key.begin(), key.end(), ' ', DICTIONARY_NOBREAKSPACE);
  return SeekKey(key);
}

int CVornDictFile::SeekKey(const std::string& word) {
  m_valid = false;
  if (m_total == 0) return 0;
  // The last group whose first word's first four bytes sort below the
  // word's: the word cannot stand before it.
  const std::string prefix = word.substr(0, 4);
  int g = 0;
  {
    int lo = 0, hi = static_cast<int>(m_groups.size());
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (Compare(m_groups[static_cast<size_t>(mid)].prefix, prefix) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // Steps back one group because words with an equal prefix may already begin at the end of the
    // group before. With prefixes "aaaa" and "mmmm", the word "mmmm" starts its search in group 0.
    g = std::max(lo - 1, 0);
  }
  int32_t first = FirstEntryOfGroup(g);
  // Runs on to the last block, not just to the group's end, since the word may sort after
  // everything in the starting group.
  for (uint32_t b = static_cast<uint32_t>(g) << m_shift; b < m_blocks; ++b) {
    const Block* block = LoadBlock(b, first);
    if (block == nullptr) return 0;
    // A block whose last word is not below the key must hold the answer, so the search inside it
    // cannot run off its end.
    if (Compare(block->words.back(), word) >= 0) {
      const auto it = std::lower_bound(block->words.begin(), block->words.end(), word,
                                       [this](const std::string& a, const std::string& w) { return Compare(a, w) < 0; });
      m_current = block;
      m_entry = block->first + static_cast<int32_t>(it - block->words.begin());
      m_valid = true;
      return 1;
    }
    first = block->Last() + 1;
  }
  return 0;
}

int CVornDictFile::MoveNext() {
  if (!m_valid) return 0;
  if (m_entry + 1 >= m_total) {
    m_valid = false;
    return 0;
  }
  ++m_entry;
  if (m_entry <= m_current->Last()) return 1;
  const Block* next = LoadBlock(m_current->number + 1, m_entry);
  // A block that is absent or starts at another number sends the step through Position, which
  // searches by entry number and clears m_valid if it fails.
  if (next != nullptr && next->first == m_entry) {
    m_current = next;
    return 1;
  }
  return Position(m_entry) ? 1 : 0;
}

// The reference points into a cached block, so copy the word before seeking or stepping if it is
// needed afterwards.
const std::string& CVornDictFile::GetWord() const {
  if (!m_valid) return kNoWord;
  return m_current->words[static_cast<size_t>(m_entry - m_current->first)];
}

uint32_t CVornDictFile::GetEntryCount() const {
  if (!m_valid) return 0;
  return m_current->counts[static_cast<size_t>(m_entry - m_current->first)];
}

std::string CVornDictFile::FormatDictionaryWord(const std::string& word) {
  return FormatDictionaryWord(word, *VornLangPack::GetDefault());
}

std::string CVornDictFile::FormatDictionaryWord(const std::string& word, const VornLangPack& pack) {
  if (!IsExpressionKey(word, pack)) return word;
  return "\"" + ExpressionKeyText(word, pack) + "\"";
}

}  // namespace vorn::search
