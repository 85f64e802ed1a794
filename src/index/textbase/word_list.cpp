/*
 * Counts the texts each word occurs in, per field, and keeps them as a list of records in
 * word-code order. ScanWordList gathers the counts from the word text lists, sorts them, takes
 * each spelling from the word tree and gives one record per word to WordListWriter. WordListReader
 * walks the same layout back: a 4-byte count, then blocks of 4096 bytes. Both work on the file or
 * on a memory image of the same bytes, and the list is complete once Close has run.
 */
#include "index/textbase/word_list.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"
#include "index/textbase/text_list.h"
#include "index/textbase/word_tree.h"

namespace vorn::textbase {

using format::GetU16;
using format::GetU32;
using format::PutU16;
using format::PutU32;

WordListWriter::WordListWriter(TextbaseFiles& files, WordListImage* image)
    : m_files(files), m_out(files.Sink()), m_image(image) {
  if (m_image != nullptr) {
    m_image->clear();
  } else {
    const uint32_t code = FileCode(kRowWordList);
    m_out.Attach(m_files.CreateTextbaseFile(code, false), m_files.BuildTextbasePath(code));
  }
  const uint8_t zero[4] = {};
  Put(zero, 4);  // the count, written at the end
}

void WordListWriter::Put(const uint8_t* bytes, size_t n) {
  if (m_image != nullptr) {
    m_image->insert(m_image->end(), bytes, bytes + n);
  } else {
    m_out.Append(bytes, n);
  }
}

// Writes the full 4096 bytes even when the block is partly filled, because LoadBlock works out a
// block's place from its index alone. Clearing the buffer keeps old records out of the next
// block's tail.
void WordListWriter::FlushBlock() {
  if (m_used == 0) return;
  Put(m_block, kWordListBlock);
  std::memset(m_block, 0, sizeof m_block);
  m_used = 0;
  m_lastRecord = -1;
}

// The stored length covers the fixed part, 5 bytes per field entry and the word with its NUL:
// "cat" in 2 fields takes 7 + 10 + 3 + 1 = 21 bytes.
void WordListWriter::Add(uint32_t code, std::span<const WordListField> fields, std::string_view word) {
  const size_t n = std::min<size_t>(fields.size(), 255);
  // Next finds the word's end by its NUL, so a NUL inside the word would make the stored length
  // disagree with the one it computes.
  word = word.substr(0, std::min(word.find('\0'), kMaxIndexedWord));
  const uint32_t length = static_cast<uint32_t>(7 + 5 * n + word.size() + 1);
  // A record that fills the block exactly still goes in. An empty block has room for the largest
  // record, so m_lastRecord is at least 0 when the marker is written.
  if (m_used + length > kWordListBlock) {
    // A record never crosses a block: the block's last record says so.
    PutU16(m_block + m_lastRecord + 4, 0xFFFF);
    FlushBlock();
  }
  uint8_t* r = m_block + m_used;
  PutU32(r, code & ~0x007F0000u);
  PutU16(r + 4, static_cast<uint16_t>(length));
  r[6] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) {
    r[7 + 5 * i] = fields[i].field;
    PutU32(r + 8 + 5 * i, fields[i].texts);
  }
  std::memcpy(r + 7 + 5 * n, word.data(), word.size());
  r[7 + 5 * n + word.size()] = 0;
  m_lastRecord = static_cast<int32_t>(m_used);
  m_used += length;
  ++m_count;
}

void WordListWriter::Close() {
  if (m_closed) return;
  m_closed = true;
  // Has to come before FlushBlock, which clears the block and resets m_lastRecord. With no record
  // added, the list is just the 4 count bytes.
  if (m_lastRecord >= 0) PutU16(m_block + m_lastRecord + 4, 0);  // the file's last record
  FlushBlock();
  uint8_t count[4];
  PutU32(count, m_count);
  if (m_image != nullptr) {
    std::memcpy(m_image->data(), count, 4);
    return;
  }
  m_out.WriteAt(0, count, 4);
  m_out.Close();
}

void WordListReader::Damaged() const {
  Fatal(m_files.Sink(), kLevelFatal, Format("Damaged word list '%s'.\n", m_path.c_str()));
}

bool WordListReader::Open() {
  const uint32_t code = FileCode(kRowWordList);
  m_path = m_files.BuildTextbasePath(code);
  uint8_t count[4];
  if (m_image != nullptr) {
    if (m_image->size() < 4) Damaged();
    std::memcpy(count, m_image->data(), 4);
    m_count = GetU32(count);
    Rewind();
    return true;
  }
  m_file = m_files.OpenSharedTextbaseFile(code);
  if (!m_file.IsOpen()) return false;
  if (ReadAt(m_file.Fd(), 0, count, 4) != 4) Damaged();
  m_count = GetU32(count);
  Rewind();
  return true;
}

void WordListReader::Rewind() {
  m_read = 0;
  m_blockBytes = 0;
  m_pos = 0;
  m_blockIndex = 0;
  if (m_count > 0 && !LoadBlock(0)) Damaged();
}

bool WordListReader::LoadBlock(uint64_t index) {
  // Blocks start after the count: block 2 is at 4 + 2 * 4096 = 8196. A short block is accepted,
  // and m_blockBytes then bounds what Next may read.
  const uint64_t at = 4 + index * kWordListBlock;
  int64_t got = 0;
  if (m_image != nullptr) {
    got = at < m_image->size() ? static_cast<int64_t>(std::min<uint64_t>(kWordListBlock, m_image->size() - at)) : 0;
    if (got > 0) std::memcpy(m_block, m_image->data() + at, static_cast<size_t>(got));
  } else {
    got = ReadAt(m_file.Fd(), at, m_block, kWordListBlock);
  }
  if (got <= 0) return false;
  m_blockIndex = index;
  m_blockBytes = static_cast<uint32_t>(got);
  m_pos = 0;
  return true;
}

bool WordListReader::Next(WordListRecord& record) {
  if (m_read >= m_count) return false;
  if (m_pos + 7 > m_blockBytes) Damaged();
  const uint8_t* r = m_block + m_pos;
  const uint32_t stored = GetU16(r + 4);
  const uint32_t n = r[6];
  const uint32_t fixed = 7 + 5 * n;
  if (m_pos + fixed >= m_blockBytes) Damaged();
  const uint8_t* w = r + fixed;
  const void* nul = std::memchr(w, 0, m_blockBytes - m_pos - fixed);
  if (nul == nullptr) Damaged();
  const uint32_t word_length = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - w);
  const uint32_t length = fixed + word_length + 1;
  // The length worked out from the record must match the stored one, unless that holds a marker:
  // 0xFFFF for the last record of a block, 0 for the last of the list.
  if (stored != length && stored != 0xFFFF && stored != 0) Damaged();
  record.code = GetU32(r);
  record.fields.resize(n);
  for (uint32_t i = 0; i < n; ++i) record.fields[i] = {r[7 + 5 * i], GetU32(r + 8 + 5 * i)};
  record.word.assign(reinterpret_cast<const char*>(w), word_length);
  ++m_read;
  // Moves on at once, so that m_pos stands at a record when the next call comes. While records are
  // still due, the end marker 0 contradicts the count.
  if (m_read < m_count) {
    if (stored == 0) Damaged();
    if (stored == 0xFFFF) {
      if (!LoadBlock(m_blockIndex + 1)) Damaged();
    } else {
      m_pos += length;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------

bool ScanWordList(TextbaseFiles& files, WordListImage* image) {
  MessageSink& sink = files.Sink();
  TextListScanner lists(files, FileCode(kRowWordText));
  if (!lists.Open()) {
    sink.Message(kLevelError, "Unable to open wordtext file as input\n");
    return false;
  }

  // One entry per key with its number of texts over all its records, ordered
  // by bucket, number within bucket, then field.
  struct KeyCount {
    uint64_t order;
    uint32_t texts;
  };
  std::vector<KeyCount> keys;
  TextListRecord record;
  while (lists.Next(record)) {
    // A continuation carries more texts of the key just before it, so its count joins that entry
    // instead of opening a second one.
    if (record.continuation && !keys.empty()) {
      keys.back().texts += record.count;
      continue;
    }
    const uint32_t k = record.key;
    // In the key itself the field bits lie between number and bucket, so sorting raw keys would
    // scatter a word's fields. Here the field comes lowest: bucket 1, number 5, field 2 gives
    // 0x100000502.
    const uint64_t order = (static_cast<uint64_t>(CodeBucket(k)) << 32) | (static_cast<uint64_t>(CodeNumber(k)) << 8) |
                           CodeField(k);
    keys.push_back({order, record.count});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const KeyCount& a, const KeyCount& b) { return a.order < b.order; });

  const uint32_t tree_code = FileCode(kRowWordTree);
  File tree = files.OpenSharedTextbaseFile(tree_code);
  if (!tree.IsOpen()) Fatal(sink, kLevelError, "Unable to open wordtree file as input\n");
  const int64_t tree_size = FileSize(tree.Fd());
  std::vector<uint8_t> tree_bytes(tree_size > 0 ? static_cast<size_t>(tree_size) : 0);
  if (tree_size < static_cast<int64_t>(kWordTreeHeadBytes) ||
      ReadAt(tree.Fd(), 0, tree_bytes.data(), tree_bytes.size()) != tree_size) {
    Fatal(sink, kLevelFatal, Format("Damaged word tree '%s'.\n", files.BuildTextbasePath(tree_code).c_str()));
  }
  tree.Close();
  auto word_of = [&](uint32_t bucket, uint32_t number) -> std::string_view {
    const uint32_t start = GetU16(tree_bytes.data() + 2 * bucket);
    const uint64_t at = format::WordTreeWordOffset(start, static_cast<uint16_t>(number));
    if (start == 0 || number < kNodeSpaceStart || at >= tree_bytes.size()) return {};
    const auto* w = reinterpret_cast<const char*>(tree_bytes.data() + at);
    // WordTree::Place keeps a node within one block, so the word's NUL must come before the block
    // ends. Otherwise the view is empty, which is fatal below.
    const size_t room = std::min<size_t>(tree_bytes.size() - at, kBlockBytes - at % kBlockBytes);
    const size_t len = strnlen(w, room);
    if (len == room) return {};
    return {w, len};
  };

  if (image != nullptr) {
    // Room for every record at once (each word's text at most once in the
    // tree, 8 bytes of record and 5 per field entry), and a block's end.
    image->reserve(tree_bytes.size() + 13 * keys.size() + keys.size() / 8 + 2 * kWordListBlock);
  }
  WordListWriter out(files, image);
  std::vector<WordListField> fields;
  int last_percent = -1;
  for (size_t i = 0; i < keys.size();) {
    const uint32_t bucket = static_cast<uint32_t>(keys[i].order >> 32);
    const uint32_t number = static_cast<uint32_t>((keys[i].order >> 8) & 0xFFFF);
    fields.clear();
    size_t j = i;
    // Entries equal above the low 8 bits belong to one word, so its fields share one record in
    // ascending order.
    for (; j < keys.size() && (keys[j].order >> 8) == (keys[i].order >> 8); ++j) {
      fields.push_back({static_cast<uint8_t>(keys[j].order & 0x7F), keys[j].texts});
    }
    const uint32_t code = format::WordCode(bucket, static_cast<uint16_t>(number));
    const std::string_view word = word_of(bucket, number);
    if (word.empty()) {
      Fatal(sink, kLevelFatal,
            Format("Word %08x of the text lists is not in the word tree.\n", code));
    }
    out.Add(code, fields, word);
    const int percent = static_cast<int>(bucket * 100 / kBucketCount);
    if (percent != last_percent) {
      sink.Progress(percent);
      last_percent = percent;
    }
    i = j;
  }
  out.Close();
  return true;
}

}  // namespace vorn::textbase
