#include "index/textbase/word_tree.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"
#include "index/textbase/file_io.h"

namespace vorn::textbase {

using format::GetU16;
using format::PutU16;
using format::PutU32;

unsigned WordSubtree(std::string_view word) {
  const unsigned first = word.empty() ? 0 : static_cast<unsigned char>(word[0]);
  const unsigned second = word.size() < 2 ? 0 : static_cast<unsigned char>(word[1]);
  return (second & 7) * 8 + (first & 7);
}

namespace {
// How much of what was left out the summary names.
constexpr size_t kLeftOutWordsNamed = 5;
constexpr size_t kLeftOutBucketsNamed = 3;

// At most 40 bytes of a word, never cut inside a UTF-8 character.
std::string_view Shortened(std::string_view word) {
  constexpr size_t kMost = 40;
  if (word.size() <= kMost) return word;
  size_t cut = kMost;
  while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
  return word.substr(0, cut);
}

std::string_view CutAtNul(std::string_view word) {
  const size_t nul = word.find('\0');
  return nul == std::string_view::npos ? word : word.substr(0, nul);
}

// Byte-wise unsigned comparison with the terminating NUL included (a prefix
// sorts first). `node` points at a NUL-terminated word inside the space.
int CompareWithNode(std::string_view word, const uint8_t* node, size_t room) {
  for (size_t i = 0; i < word.size(); ++i) {
    if (i >= room) return 1;
    const unsigned a = static_cast<unsigned char>(word[i]);
    const unsigned b = node[i];
    if (a != b) return a < b ? -1 : 1;  // b == 0 (node word ended) makes a > b
  }
  if (word.size() >= room) return -1;
  return node[word.size()] == 0 ? 0 : -1;
}
}  // namespace

WordTree::WordTree(TextbaseFiles& files) : m_files(files), m_buckets(kBucketCount) {
  for (auto& space : m_buckets) {
    space.assign(kBlockBytes, 0);
    PutU16(space.data(), kNodeSpaceStart);
  }
}

void WordTree::Damaged(std::string_view word, unsigned bucket, unsigned subtree, uint32_t from, uint32_t to) {
  const uint32_t used = GetU16(m_buckets[bucket].data());
  const std::string w(word);
  m_files.Sink().Message(kLevelError, Format("Error: word %s, bucket %u, subtree %x: offset %x points to %x, max is %x\n",
                                             w.c_str(), bucket, subtree, from, to, used));
  m_files.Sink().Message(kLevelError, "ABORTING!\n");
  WriteWordTree();
  throw TextbaseFatal(kRunCodeFatal, "ABORTING!\n");
}

// Walks the word's subtree. Returns the node offset of the word when found;
// otherwise 0, with *link_at set to the offset of the link that ended the
// walk (where a new node is hung).
uint32_t WordTree::Walk(unsigned bucket, std::string_view word, uint32_t* link_at) const {
  const std::vector<uint8_t>& space = m_buckets[bucket];
  const uint32_t used = GetU16(space.data());
  const unsigned subtree = WordSubtree(word);
  uint32_t link = 2 + 2 * subtree;
  uint32_t node = GetU16(space.data() + link);
  while (node != 0) {
    if (node <= link || node + 5 > used) {
      // A link that points backwards or past the used size: reported by the
      // caller through *link_at with the high bit as a marker.
      *link_at = 0x80000000u | link;
      return 0;
    }
    const int c = CompareWithNode(word, space.data() + node + 4, used - node - 4);
    if (c == 0) return node;
    link = c > 0 ? node : node + 2;
    node = GetU16(space.data() + link);
  }
  *link_at = link;
  return 0;
}

uint32_t WordTree::Find(std::string_view word) const {
  word = CutAtNul(word);
  if (word.empty() || word.size() > kMaxIndexedWord) return 0;
  const unsigned bucket = WordBucket(word);
  uint32_t link = 0;
  const uint32_t node = Walk(bucket, word, &link);
  return node == 0 ? 0 : format::WordCode(bucket, static_cast<uint16_t>(node));
}

uint32_t WordTree::AddWordToTree(std::string_view word, WordKind kind) {
  word = CutAtNul(word);
  if (word.empty() || word.size() > kMaxIndexedWord) return 0;
  const unsigned bucket = WordBucket(word);
  uint32_t link = 0;
  const uint32_t found = Walk(bucket, word, &link);
  if (found != 0) return format::WordCode(bucket, static_cast<uint16_t>(found));
  std::vector<uint8_t>& space = m_buckets[bucket];
  if (link & 0x80000000u) {
    const uint32_t at = link & 0xFFFF;
    Damaged(word, bucket, WordSubtree(word), at, GetU16(space.data() + at));
  }

  // A node never crosses a segment boundary.
  const uint32_t size = static_cast<uint32_t>(word.size()) + 5;
  uint32_t pos = GetU16(space.data());
  if (pos / kBlockBytes != (pos + size - 1) / kBlockBytes) pos = (pos / kBlockBytes + 1) * kBlockBytes;
  const uint32_t end = pos + size;
  // The used size is 16 bits; an expression leaves the bucket's last part
  // to words.
  uint32_t room = kNodeSpaceLimit - 1;
  if (kind == WordKind::kExpression) {
    room = word.size() > format::kTableSection1Lengths ? kLongExpressionRoomEnd : kExpressionRoomEnd;
  }
  if (end > room) {
    NoteLeftOut(word, bucket, kind);
    return 0;
  }
  if (end > space.size()) space.resize((end + kBlockBytes - 1) / kBlockBytes * kBlockBytes, 0);
  uint8_t* node = space.data() + pos;
  PutU16(node, 0);
  PutU16(node + 2, 0);
  std::memcpy(node + format::kNodeWordAt, word.data(), word.size());
  node[format::kNodeWordAt + word.size()] = 0;
  PutU16(space.data(), static_cast<uint16_t>(end));
  PutU16(space.data() + link, static_cast<uint16_t>(pos));
  ++m_distinct;
  if (kind == WordKind::kExpression) ++m_expressions;
  return format::WordCode(bucket, static_cast<uint16_t>(pos));
}

void WordTree::NoteLeftOut(std::string_view word, unsigned bucket, WordKind kind) {
  // Each occurrence of a word comes here again; it is counted once.
  if (!m_leftOutSeen.insert(std::hash<std::string_view>{}(word)).second) return;
  ++m_leftOut.perBucket[bucket];
  if (kind == WordKind::kExpression) {
    ++m_leftOut.expressions;
    return;
  }
  ++m_leftOut.words;
  if (m_leftOut.firstWords.size() < kLeftOutWordsNamed) m_leftOut.firstWords.emplace_back(word);
}

std::string WordTree::LeftOutSummary() const {
  if (m_leftOut.Total() == 0) return {};
  // The buckets that turned most away, fullest first.
  std::vector<unsigned> order;
  for (unsigned b = 0; b < kBucketCount; ++b) {
    if (m_leftOut.perBucket[b] != 0) order.push_back(b);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return m_leftOut.perBucket[a] > m_leftOut.perBucket[b]; });
  std::string buckets;
  for (size_t i = 0; i < order.size() && i < kLeftOutBucketsNamed; ++i) {
    buckets += Format("%s%u (%u left out)", i == 0 ? "" : ", ", order[i], m_leftOut.perBucket[order[i]]);
  }
  std::string words;
  for (const std::string& w : m_leftOut.firstWords) {
    words += words.empty() ? "\"" : ", \"";
    words += Shortened(w);
    words += '"';
  }
  return Format("Overflow: addword_newword bucket is full. The word store of this textbase is full: %u words and %u "
                "section expressions were left out and cannot be searched for; everything else is indexed. "
                "Full buckets: %zu of %u, most turned away by %s.%s%s To keep every word, split the documents "
                "into several projects.\n",
                m_leftOut.words, m_leftOut.expressions, order.size(), kBucketCount, buckets.c_str(),
                words.empty() ? "" : " First words left out: ", words.empty() ? "" : (words + ".").c_str());
}

uint16_t WordTree::MaxSegments() const {
  uint32_t most = 0;
  for (const auto& space : m_buckets) {
    const uint32_t used = GetU16(space.data());
    if (used > kNodeSpaceStart) most = std::max(most, (used + kBlockBytes - 1) / kBlockBytes);
  }
  return static_cast<uint16_t>(most);
}

void WordTree::WriteWordTree() {
  OutputFile out(m_files.Sink());
  out.Attach(m_files.CreateTextbaseFile(FileCode(kRowWordTree), false), m_files.BuildTextbasePath(FileCode(kRowWordTree)));
  uint8_t head[kBlockBytes] = {};
  uint32_t block = 1;
  for (unsigned b = 0; b < kBucketCount; ++b) {
    const uint32_t used = GetU16(m_buckets[b].data());
    if (used <= kNodeSpaceStart) continue;
    PutU16(head + 2 * b, static_cast<uint16_t>(block));
    block += (used + kBlockBytes - 1) / kBlockBytes;
  }
  PutU32(head + format::kWordTreeWordCountAt, m_distinct);
  PutU16(head + format::kWordTreeMostSegmentsAt, MaxSegments());
  out.Append(head, sizeof head);
  for (unsigned b = 0; b < kBucketCount; ++b) {
    const std::vector<uint8_t>& space = m_buckets[b];
    const uint32_t used = GetU16(space.data());
    if (used <= kNodeSpaceStart) continue;
    out.Append(space.data(), used);
    out.PadTo(kBlockBytes);
  }
  out.Close();
  for (auto& space : m_buckets) {
    std::vector<uint8_t>(kBlockBytes, 0).swap(space);
    PutU16(space.data(), kNodeSpaceStart);
  }
  m_distinct = 0;
  m_expressions = 0;
}

}  // namespace vorn::textbase
