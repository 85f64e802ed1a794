#include "server/pages/passage_seek.h"

#include <algorithm>
#include <functional>
#include <string>

#include "search/query/work_slice.h"
#include <string_view>
#include <utility>

#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_input.h"
#include "support/text/sections.h"
#include "support/text/words.h"

namespace vorn::tarvind {

namespace {

std::uint64_t HashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

// The two bits of a hash in a filter of `count` 64-bit words.
std::pair<std::uint64_t, std::uint64_t> BitsOf(std::uint64_t hash, std::uint32_t count) {
  const std::uint64_t size = std::uint64_t{count} * 64;
  const std::uint64_t second = (hash >> 32) | (hash << 32);
  return {hash % size, (second * 0x9E3779B97F4A7C15ull >> 7) % size};
}

std::uint64_t StateOf(const VornParseFile& parser) {
  std::string state;
  parser.AppendResumeState(state);
  return HashOf(state);
}

constexpr std::size_t kMaxStretchWords = 8192;

// Follows a parse, tells whether a resumed one went on as the parse that
// made the point, and makes the map's new points and stretches past the
// last known point.
class MapRecorder : public VornParseFile::ResumeListener {
 public:
  // start: the point the parse resumes at (0: the text's start); replayed:
  // the bytes of replayed start tags that come first in its input.
  // countBytes: the bytes the parse reads count against the thread's work
  // slice as it goes (they were not counted before it).
  MapRecorder(std::shared_ptr<const PassageMap> known, std::size_t start, std::size_t replayed, VornParseFile& parser,
              bool countBytes)
      : m_known(std::move(known)), m_parser(parser), m_countBytes(countBytes), m_replayed(replayed) {
    const PassageMap::Point& point = m_known->points[start];
    m_base = point.offset;
    m_expectState = point.state;
    m_checked = start == 0;
    m_junctionOk = start == 0;
    m_lastKnown = m_known->points.back().offset;
    m_recording = !m_known->complete && start + 1 == m_known->points.size();
    // The replayed tags, where each stands in the input and in the text.
    std::size_t at = 0;
    for (const auto& [begin, end] : point.tags) {
      m_layout.push_back({at, begin});
      at += end - begin;
    }
  }

  void OnResumePoint(VornParseFile& parser, std::size_t read) override {
    if (m_countBytes && read > m_counted) {
      const bool goOn = search::CountSliceWork(read - m_counted);
      m_counted = read;
      if (!goOn) StopParse();
    }
    if (read < m_replayed) return;
    const std::size_t offset = read - m_replayed + m_base;
    if (!m_checked) {
      // The first point of a resumed parse is where the replay ends.
      m_checked = true;
      m_junctionOk = offset == m_base && StateOf(parser) == m_expectState;
      if (m_junctionOk && !m_known->complete && offset == m_lastKnown) m_recording = true;
      return;
    }
    if (!m_recording) {
      if (!m_known->complete && offset == m_lastKnown) StartRecording();
      return;
    }
    if (m_words < PassageSeek::kPointWords || offset <= m_lastOffset) return;
    PassageMap::Point point;
    std::vector<std::pair<std::size_t, std::size_t>> tags;
    if (!parser.GetResumeTags(tags) || offset > UINT32_MAX) return;
    for (const auto& [begin, end] : tags) {
      std::size_t textBegin = 0;
      if (!ToText(begin, textBegin)) return;
      point.tags.emplace_back(static_cast<std::uint32_t>(textBegin),
                              static_cast<std::uint32_t>(textBegin + (end - begin)));
    }
    point.offset = static_cast<std::uint32_t>(offset);
    point.position = parser.GetPosition();
    point.state = StateOf(parser);
    CloseStretch();
    m_points.push_back(std::move(point));
    m_lastOffset = offset;
  }

  void OnSectionWords(VornSection& section) override {
    if (!search::CountSliceWorkOften()) StopParse();
    if (!m_pack) m_pack = section.GetLangPackPtr();
    if (section.GetLangPackPtr() != m_pack) m_mixedPacks = true;
    if (!m_recording) return;
    m_words += section.GetWordCount();
    // A stretch of more words than this (a page of one long text run) is
    // kept without its filter: it may hold any word.
    if (m_saturated || m_hashes.size() + static_cast<std::size_t>(section.GetWordCount()) > kMaxStretchWords) {
      m_saturated = true;
      m_hashes.clear();
      return;
    }
    const VornLangPack& pack = section.GetLangPack();
    for (VornWord* word = section.GetFirstWord(); word != nullptr; word = section.GetNextWord(word)) {
      m_index = word->GetStriptWord();
      pack.ToIndex(m_index);
      m_hashes.push_back(HashOf(m_index));
      if (word->GetType() != VornWord::Compound) continue;
      for (VornWord* part : word->GetParts()) {
        if (!part->IsRealWord()) continue;
        m_index = part->GetStriptWord();
        pack.ToIndex(m_index);
        m_hashes.push_back(HashOf(m_index));
      }
    }
    // The words the page shows across inline tags that begin here (no
    // point falls inside one, so the stretch holds all of it).
    m_joined.clear();
    section.AppendJoinedForms(m_joined);
    for (const std::string& form : m_joined) m_hashes.push_back(HashOf(form));
  }

  // The resumed parse went on from the state the point was made in.
  bool JunctionOk() const { return m_junctionOk; }
  // Sections of another language pack than the map's were seen.
  bool PackDiffers() const { return m_mixedPacks || (m_pack && m_known->pack && m_pack != m_known->pack); }

  // The known map with what this parse added (null when nothing was);
  // `ended`: the parse read the whole text.
  std::shared_ptr<PassageMap> Extended(bool ended) {
    if (!m_recording) return nullptr;
    if (ended) CloseStretch();
    if (m_stretches.empty() && !ended) return nullptr;
    auto map = std::make_shared<PassageMap>(*m_known);
    if (!map->pack) map->pack = m_pack;
    for (PassageMap::Point& point : m_points) map->points.push_back(std::move(point));
    // The stretches' filters were placed after the known ones.
    map->stretches.insert(map->stretches.end(), m_stretches.begin(), m_stretches.end());
    map->bits.insert(map->bits.end(), m_bits.begin(), m_bits.end());
    map->complete = ended;
    return map;
  }

 private:
  void StartRecording() {
    m_recording = true;
    m_words = 0;
    m_hashes.clear();
    m_saturated = false;
  }

  // Ends the stretch from the last point here.
  void CloseStretch() {
    PassageMap::Stretch stretch;
    stretch.words = m_words;
    if (m_saturated) {
      stretch.bitsAt = static_cast<std::uint32_t>(m_known->bits.size() + m_bits.size());
      m_stretches.push_back(stretch);
      m_words = 0;
      m_saturated = false;
      return;
    }
    // About eight bits a word: two bits set a word give few false hits.
    std::uint32_t count = 1;
    while (std::uint64_t{count} * 64 < m_hashes.size() * 8) count *= 2;
    stretch.bitsAt = static_cast<std::uint32_t>(m_known->bits.size() + m_bits.size());
    stretch.bitsCount = count;
    const std::size_t at = m_bits.size();
    m_bits.resize(at + count, 0);
    for (const std::uint64_t hash : m_hashes) {
      const auto [a, b] = BitsOf(hash, count);
      m_bits[at + a / 64] |= std::uint64_t{1} << (a % 64);
      m_bits[at + b / 64] |= std::uint64_t{1} << (b % 64);
    }
    m_stretches.push_back(stretch);
    m_words = 0;
    m_hashes.clear();
  }

  // Where an input offset of this parse lies in the text.
  bool ToText(std::size_t at, std::size_t& text) const {
    if (at >= m_replayed) {
      text = at - m_replayed + m_base;
      return true;
    }
    for (const auto& [inInput, inText] : m_layout) {
      if (inInput == at) {
        text = inText;
        return true;
      }
    }
    return false;
  }

  // The thread's work slice stopped the work (work_slice.h): the parse
  // ends at its next check; what it mapped so far stays good (a map need
  // not reach the text's end).
  void StopParse() {
    VornParseFile::Position position = m_parser.GetPosition();
    position.stop = 1;
    m_parser.SetPosition(position);
  }

  std::shared_ptr<const PassageMap> m_known;
  VornParseFile& m_parser;
  bool m_countBytes;
  std::size_t m_counted = 0;
  std::size_t m_replayed;
  std::size_t m_base = 0;
  std::uint64_t m_expectState = 0;
  bool m_checked = true;
  bool m_junctionOk = true;
  std::size_t m_lastKnown = 0;
  std::size_t m_lastOffset = 0;
  bool m_recording = false;
  std::vector<std::pair<std::size_t, std::size_t>> m_layout;
  int m_words = 0;
  std::vector<std::uint64_t> m_hashes;
  bool m_saturated = false;
  std::string m_index;
  std::vector<std::string> m_joined;
  std::vector<PassageMap::Point> m_points;
  std::vector<PassageMap::Stretch> m_stretches;
  std::vector<std::uint64_t> m_bits;
  VornLangPackPtr m_pack;
  bool m_mixedPacks = false;
};

}  // namespace

// ---- PassageMap

std::size_t PassageMap::Bytes() const {
  std::size_t bytes = sizeof(PassageMap) + bits.size() * sizeof(std::uint64_t) + stretches.size() * sizeof(Stretch);
  for (const Point& point : points) bytes += sizeof(Point) + point.tags.size() * sizeof(point.tags[0]);
  return bytes;
}

bool PassageMap::MayHold(std::size_t stretch, std::uint64_t hash) const {
  const Stretch& s = stretches[stretch];
  if (s.bitsCount == 0) return true;
  const auto [a, b] = BitsOf(hash, s.bitsCount);
  const std::uint64_t* at = bits.data() + s.bitsAt;
  return ((at[a / 64] >> (a % 64)) & 1) != 0 && ((at[b / 64] >> (b % 64)) & 1) != 0;
}

// ---- PassageMaps

PassageMaps& PassageMaps::Shared() {
  static PassageMaps maps;
  return maps;
}

std::size_t PassageMaps::KeyHash::operator()(const Key& key) const {
  return std::hash<const void*>{}(key.database) ^ (static_cast<std::size_t>(key.textNo) * 0x9E3779B97F4A7C15ull) ^
         static_cast<std::size_t>(key.fileType);
}

std::shared_ptr<const PassageMap> PassageMaps::Find(const void* database, std::int32_t textNo, int fileType) {
  std::lock_guard<std::mutex> hold(m_lock);
  const auto found = m_maps.find(Key{database, textNo, fileType});
  return found != m_maps.end() ? found->second : nullptr;
}

void PassageMaps::Store(const void* database, std::int32_t textNo, int fileType,
                        std::shared_ptr<const PassageMap> map) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!map) {
    const auto found = m_maps.find(Key{database, textNo, fileType});
    if (found == m_maps.end()) return;
    m_bytes -= std::min(m_bytes, found->second->Bytes());
    m_maps.erase(found);
    return;
  }
  const std::size_t bytes = map->Bytes();
  auto& slot = m_maps[Key{database, textNo, fileType}];
  if (slot) m_bytes -= std::min(m_bytes, slot->Bytes());
  if (m_bytes + bytes > kMaxBytes) {
    // Dropped all at once: the maps are made again by the passages asked.
    m_maps.clear();
    m_bytes = 0;
    if (bytes > kMaxBytes) return;
    m_maps[Key{database, textNo, fileType}] = std::move(map);
  } else {
    slot = std::move(map);
  }
  m_bytes += bytes;
}

void PassageMaps::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_maps.clear();
  m_bytes = 0;
}

std::size_t PassageMaps::Bytes() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_bytes;
}

// ---- PassageSeek

PassageSeek::PassageSeek(const VornHitMarker* query) {
  std::vector<std::string> words;
  m_named = query != nullptr && query->GetMarkableWords(words);
  for (const std::string& word : words) m_wordHashes.push_back(HashOf(word));
}

std::size_t PassageSeek::FirstCandidate(const PassageMap& map) const {
  // The part after the last point is not mapped yet.
  for (std::size_t s = 0; s < map.stretches.size(); ++s) {
    for (const std::uint64_t hash : m_wordHashes) {
      if (map.MayHold(s, hash)) return s;
    }
  }
  return map.stretches.size();
}

std::size_t PassageSeek::ChoosePoint(const PassageMap& map, int half) const {
  // The first stretch that may hold a word the query can mark.
  const std::size_t first = FirstCandidate(map);
  if (first >= map.points.size()) return 0;  // nothing to mark: the first words are the passage
  // Back from it until more than half a passage of words lies between.
  int words = 0;
  for (std::size_t p = first; p > 0; --p) {
    words += map.stretches[p - 1].words;
    if (words > half) return p - 1;
  }
  return 0;
}

std::size_t PassageSeek::BytesBeforeHit(const PassageMap& map, std::size_t textSize, std::size_t start) const {
  if (!m_named || map.points.size() <= 1) return kUnknown;
  const std::size_t first = FirstCandidate(map);
  if (first >= map.points.size()) return kUnknown;
  const std::size_t end = first + 1 < map.points.size() ? map.points[first + 1].offset : textSize;
  const std::size_t from = map.points[start].offset;
  return end > from ? end - from : 0;
}

void PassageSeek::Parse(const void* database, std::int32_t textNo, int fileType, VornParseFile& parser,
                        VornInput& input, VornHighlightWrapper& request) {
  const std::string_view text = input.GetText();
  // The parse's work counts against the thread's work slice (work_slice.h):
  // the bytes before the hit, before the parse when the map tells them
  // (the whole text for a parser that cannot resume), else as the parse
  // reads them; its time at each section.
  if (!parser.CanResume() || text.size() > UINT32_MAX) {
    if (search::CountSliceWork(text.size())) parser.Parse(&input);
    return;
  }
  const std::uint64_t textHash = HashOf(text);
  std::shared_ptr<const PassageMap> known = PassageMaps::Shared().Find(database, textNo, fileType);
  if (known && (known->textSize != text.size() || known->textHash != textHash)) known.reset();
  if (!known) {
    auto fresh = std::make_shared<PassageMap>();
    fresh->textSize = text.size();
    fresh->textHash = textHash;
    fresh->points.emplace_back();
    known = std::move(fresh);
  }

  const std::size_t start =
      m_seeking && m_named && known->points.size() > 1 ? ChoosePoint(*known, request.GetWordsNumber() / 2) : 0;
  const std::size_t ahead = m_seeking ? BytesBeforeHit(*known, text.size(), start) : kUnknown;
  if (ahead != kUnknown && !search::CountSliceWork(ahead)) return;
  if (start > 0) {
    const PassageMap::Point& point = known->points[start];
    std::string replay;
    for (const auto& [begin, end] : point.tags) replay.append(text.substr(begin, end - begin));
    const std::size_t replayed = replay.size();
    replay.append(text.substr(point.offset));
    std::unique_ptr<VornInput> resumed(parser.CreateInput());
    resumed->SetString(std::move(replay));
    MapRecorder recorder(known, start, replayed, parser, ahead == kUnknown);
    parser.SetResumeListener(&recorder);
    parser.ResumeAfter(replayed, point.position);
    parser.Parse(resumed.get());
    parser.SetResumeListener(nullptr);
    if (search::SliceStopped()) return;  // thrown away: it runs again elsewhere
    if (recorder.JunctionOk() && !recorder.PackDiffers() && request.GetSection().GetFirstMarked() >= 0) {
      ++m_resumed;
      if (auto map = recorder.Extended(parser.GetPosition().stop == 0)) {
        PassageMaps::Shared().Store(database, textNo, fileType, std::move(map));
      }
      return;
    }
    ++m_fallbacks;
    request.ResetCollection();
  }

  MapRecorder recorder(known, 0, 0, parser, ahead == kUnknown || start > 0);
  parser.SetResumeListener(&recorder);
  parser.Parse(&input);
  parser.SetResumeListener(nullptr);
  if (recorder.PackDiffers()) {
    // Mapped with another language pack: made again from the start.
    PassageMaps::Shared().Store(database, textNo, fileType, nullptr);
    return;
  }
  if (auto map = recorder.Extended(parser.GetPosition().stop == 0)) {
    PassageMaps::Shared().Store(database, textNo, fileType, std::move(map));
  }
}

}  // namespace vorn::tarvind
