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

WordTree::WordTree(TextbaseFiles& files)
    : m_files(files), m_buckets(kBucketCount), m_nodes(kBucketCount), m_kinds(kBucketCount), m_pages(kBucketCount) {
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

namespace {
uint32_t WaitingCode(uint32_t number) {
  return format::WordCode(kFirstWaitingBucket + number / 0xFFFFu, static_cast<uint16_t>(1 + number % 0xFFFFu));
}
uint32_t WaitingNumber(uint32_t code) {
  return (CodeBucket(code) - kFirstWaitingBucket) * 0xFFFFu + (CodeNumber(code) - 1);
}
}  // namespace

uint32_t WordTree::RoomOf(std::string_view word, WordKind kind) {
  // The used size is 16 bits; an expression leaves the bucket's last part
  // to words.
  if (kind != WordKind::kExpression) return kNodeSpaceLimit - 1;
  return word.size() > format::kTableSection1Lengths ? kLongExpressionRoomEnd : kExpressionRoomEnd;
}

uint32_t WordTree::Place(std::vector<uint8_t>& space, std::string_view word, uint32_t link, uint32_t room) {
  // A node never crosses a segment boundary.
  const uint32_t size = static_cast<uint32_t>(word.size()) + 5;
  uint32_t pos = GetU16(space.data());
  if (pos / kBlockBytes != (pos + size - 1) / kBlockBytes) pos = (pos / kBlockBytes + 1) * kBlockBytes;
  const uint32_t end = pos + size;
  if (end > room) return 0;
  if (end > space.size()) space.resize((end + kBlockBytes - 1) / kBlockBytes * kBlockBytes, 0);
  uint8_t* node = space.data() + pos;
  PutU16(node, 0);
  PutU16(node + 2, 0);
  std::memcpy(node + format::kNodeWordAt, word.data(), word.size());
  node[format::kNodeWordAt + word.size()] = 0;
  PutU16(space.data(), static_cast<uint16_t>(end));
  PutU16(space.data() + link, static_cast<uint16_t>(pos));
  return pos;
}

size_t WordTree::NodeIndex(unsigned bucket, uint32_t offset) const {
  const std::vector<uint16_t>& nodes = m_nodes[bucket];
  return static_cast<size_t>(std::lower_bound(nodes.begin(), nodes.end(), offset) - nodes.begin());
}

uint32_t WordTree::AddWordToTree(std::string_view word, WordKind kind, uint32_t page) {
  word = CutAtNul(word);
  if (word.empty() || word.size() > kMaxIndexedWord) return 0;
  const unsigned bucket = WordBucket(word);
  uint32_t link = 0;
  const uint32_t found = Walk(bucket, word, &link);
  if (found != 0) {
    const size_t node = NodeIndex(bucket, found);
    m_pages[bucket][node].Meet(page);
    if (kind == WordKind::kWord) m_kinds[bucket][node] = kind;
    return format::WordCode(bucket, static_cast<uint16_t>(found));
  }
  std::vector<uint8_t>& space = m_buckets[bucket];
  if (link & 0x80000000u) {
    const uint32_t at = link & 0xFFFF;
    Damaged(word, bucket, WordSubtree(word), at, GetU16(space.data() + at));
  }
  if (!m_waiting.empty()) {
    if (const auto waiting = m_waitingByWord.find(word); waiting != m_waitingByWord.end()) {
      Waiting& known = m_waiting[waiting->second];
      known.pages.Meet(page);
      if (kind == WordKind::kWord) known.kind = kind;
      return WaitingCode(waiting->second);
    }
  }
  const uint32_t pos = Place(space, word, link, RoomOf(word, kind));
  if (pos == 0) {
    if (kind == WordKind::kExpression || m_waiting.size() >= kWaitingCodes) {
      NoteLeftOut(word, bucket, kind);
      return 0;
    }
    // A word waits: at the end it may take the place of a rarer value.
    const auto number = static_cast<uint32_t>(m_waiting.size());
    Waiting& waiting = m_waiting.emplace_back(Waiting{std::string(word), bucket, {}, kind});
    waiting.pages.Meet(page);
    m_waitingByWord.emplace(waiting.word, number);
    return WaitingCode(number);
  }
  m_nodes[bucket].push_back(static_cast<uint16_t>(pos));
  m_kinds[bucket].push_back(kind);
  m_pages[bucket].emplace_back().Meet(page);
  if (kind != WordKind::kExpression && word.size() > format::kTableSection1Lengths) {
    // Not in the word table, so no search finds it; it keeps its node (the
    // word takes its place in the text) only while the bucket has room.
    ++m_unsearchable;
    m_unsearchableBytes += word.size() + 5;
  }
  ++m_distinct;
  if (kind == WordKind::kExpression) ++m_expressions;
  return format::WordCode(bucket, static_cast<uint16_t>(pos));
}

bool WordTree::Settle() {
  if (m_waiting.empty()) return false;
  std::vector<std::vector<uint32_t>> waitingOf(kBucketCount);
  for (uint32_t n = 0; n < m_waiting.size(); ++n) waitingOf[m_waiting[n].bucket].push_back(n);
  m_movedFrom.assign(kBucketCount, {});
  m_movedTo.assign(kBucketCount, {});
  m_waitingCode.assign(m_waiting.size(), 0);
  for (unsigned b = 0; b < kBucketCount; ++b) {
    if (!waitingOf[b].empty()) Rebuild(b, waitingOf[b]);
  }
  std::stable_sort(m_leftOut.mostPages.begin(), m_leftOut.mostPages.end(),
                   [](const LeftOutWord& a, const LeftOutWord& b) { return a.pages > b.pages; });
  m_waitingByWord.clear();
  m_waiting.clear();
  return true;
}

void WordTree::Rebuild(unsigned bucket, const std::vector<uint32_t>& waiting) {
  const std::vector<uint8_t> old = std::move(m_buckets[bucket]);
  const std::vector<uint16_t> oldNodes = std::move(m_nodes[bucket]);
  const std::vector<WordKind> oldKinds = std::move(m_kinds[bucket]);
  const std::vector<Pages> oldPages = std::move(m_pages[bucket]);

  struct Candidate {
    std::string_view word;
    WordKind kind;
    uint32_t pages;
    uint32_t order;  // first met first: the tree's nodes, then the waiting words
  };
  std::vector<Candidate> candidates;
  candidates.reserve(oldNodes.size() + waiting.size());
  uint32_t oldExpressions = 0;
  for (size_t i = 0; i < oldNodes.size(); ++i) {
    const char* at = reinterpret_cast<const char*>(old.data() + oldNodes[i] + format::kNodeWordAt);
    candidates.push_back({std::string_view(at), oldKinds[i], oldPages[i].count, static_cast<uint32_t>(i)});
    oldExpressions += oldKinds[i] == WordKind::kExpression;
  }
  for (size_t i = 0; i < waiting.size(); ++i) {
    const Waiting& w = m_waiting[waiting[i]];
    candidates.push_back({w.word, w.kind, w.pages.count, static_cast<uint32_t>(oldNodes.size() + i)});
  }
  // Words a query can name, then extra values a query can name, then
  // longer words and extra values, then expressions; most pages first.
  auto classOf = [](const Candidate& c) {
    const bool searchable = c.word.size() <= format::kTableSection1Lengths;
    if (c.kind == WordKind::kExpression) return searchable ? 3 : 4;
    if (!searchable) return 2;
    return c.kind == WordKind::kWord ? 0 : 1;
  };
  auto rank = [&](const Candidate& c) { return std::min(classOf(c), 3); };
  std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    if (a.pages != b.pages) return a.pages > b.pages;
    return a.order < b.order;
  });

  m_distinct -= static_cast<uint32_t>(oldNodes.size());
  m_expressions -= oldExpressions;
  m_buckets[bucket].assign(kBlockBytes, 0);
  PutU16(m_buckets[bucket].data(), kNodeSpaceStart);
  std::vector<uint16_t>& from = m_movedFrom[bucket];
  std::vector<uint16_t>& to = m_movedTo[bucket];
  from = oldNodes;
  to.assign(oldNodes.size(), 0);
  // Once a value of a kind (words a query can name, extra values a query
  // can name, longer words and extra values, expressions a query can name,
  // longer ones) found no room, no value of that kind met on fewer pages is
  // taken; and once a word a query can name found none, nothing else is.
  bool full[5] = {false, false, false, false, false};
  for (const Candidate& c : candidates) {
    if (c.order < oldNodes.size() && classOf(c) == 2) {
      --m_unsearchable;
      m_unsearchableBytes -= c.word.size() + 5;
    }
  }
  for (const Candidate& c : candidates) {
    const int kind = classOf(c);
    uint32_t pos = 0;
    if (!full[kind] && !(kind != 0 && full[0])) {
      uint32_t link = 0;
      Walk(bucket, c.word, &link);
      pos = Place(m_buckets[bucket], c.word, link, RoomOf(c.word, c.kind));
    }
    if (pos == 0) {
      full[kind] = true;
      CountLeftOut(c.word, bucket, c.kind, c.pages);
      continue;
    }
    m_nodes[bucket].push_back(static_cast<uint16_t>(pos));
    m_kinds[bucket].push_back(c.kind);
    m_pages[bucket].push_back({c.pages, 0});
    if (kind == 2) {
      ++m_unsearchable;
      m_unsearchableBytes += c.word.size() + 5;
    }
    ++m_distinct;
    if (c.kind == WordKind::kExpression) ++m_expressions;
    if (c.order < oldNodes.size()) {
      to[c.order] = static_cast<uint16_t>(pos);
    } else {
      m_waitingCode[waiting[c.order - oldNodes.size()]] = format::WordCode(bucket, static_cast<uint16_t>(pos));
    }
  }
  // The nodes were placed most pages first: their offsets rise in that
  // order, which NodeIndex needs, so the lists stay as placed.
}

uint32_t WordTree::Translate(uint32_t code) const {
  const uint32_t field = code & 0x007F0000u;
  const unsigned bucket = CodeBucket(code);
  if (bucket >= kFirstWaitingBucket) {
    const uint32_t number = WaitingNumber(code);
    const uint32_t settled = number < m_waitingCode.size() ? m_waitingCode[number] : 0;
    return settled == 0 ? 0 : settled | field;
  }
  if (bucket >= m_movedFrom.size() || m_movedFrom[bucket].empty()) return code;
  const std::vector<uint16_t>& from = m_movedFrom[bucket];
  const auto at = std::lower_bound(from.begin(), from.end(), static_cast<uint16_t>(CodeNumber(code)));
  if (at == from.end() || *at != CodeNumber(code)) return 0;
  const uint16_t moved = m_movedTo[bucket][static_cast<size_t>(at - from.begin())];
  return moved == 0 ? 0 : format::WordCode(bucket, moved) | field;
}

void WordTree::NoteLeftOut(std::string_view word, unsigned bucket, WordKind kind) {
  // Each occurrence of a value comes here again; it is counted once.
  if (!m_leftOutSeen.insert(std::hash<std::string_view>{}(word)).second) return;
  CountLeftOut(word, bucket, kind, 0);
}

void WordTree::CountLeftOut(std::string_view word, unsigned bucket, WordKind kind, uint32_t pages) {
  ++m_leftOut.perBucket[bucket];
  if (kind == WordKind::kExpression) {
    ++m_leftOut.expressions;
    return;
  }
  if (word.size() > format::kTableSection1Lengths) {
    ++m_leftOut.longValues;
    return;
  }
  if (kind == WordKind::kExtra) {
    ++m_leftOut.extras;
    return;
  }
  ++m_leftOut.words;
  m_leftOut.mostPages.push_back({std::string(word), pages});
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
  for (size_t i = 0; i < m_leftOut.mostPages.size() && i < kLeftOutWordsNamed; ++i) {
    const LeftOutWord& w = m_leftOut.mostPages[i];
    words += Format("%s\"%s\" (%u page%s)", i == 0 ? "" : ", ", std::string(Shortened(w.word)).c_str(), w.pages,
                    w.pages == 1 ? "" : "s");
  }
  // Values no query can name are lost to no search, and extra values leave
  // their own words behind: each is counted apart, so that the count of
  // words left out is the count a reader may miss.
  std::string besides;
  if (m_leftOut.extras != 0) {
    besides += Format("; besides, %u pieces of words and words joined across tags gave way first (the words they are "
                      "made of are kept)",
                      m_leftOut.extras);
  }
  if (m_leftOut.longValues != 0) {
    besides += Format("; besides, %u values longer than a query can name were not kept (no search can name them)",
                      m_leftOut.longValues);
  }
  return Format("The word store of this textbase is full: %u words and %u section expressions were left out and "
                "cannot be searched for%s; everything else is indexed.%s Full buckets: %zu of %u, most turned away "
                "by %s.%s%s%s (Overflow: addword_newword bucket is full.)\n",
                m_leftOut.words, m_leftOut.expressions, besides.c_str(),
                m_leftOut.words == 0 ? " No word a search can name was lost." : "", order.size(), kBucketCount,
                buckets.c_str(), words.empty() ? "" : " Words left out with the most pages: ",
                words.empty() ? "" : (words + ".").c_str(),
                m_leftOut.words == 0 ? "" : " To keep every word, split the documents into several projects.");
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
  for (unsigned b = 0; b < kBucketCount; ++b) {
    m_nodes[b].clear();
    m_kinds[b].clear();
    m_pages[b].clear();
  }
  m_distinct = 0;
  m_expressions = 0;
}

}  // namespace vorn::textbase
