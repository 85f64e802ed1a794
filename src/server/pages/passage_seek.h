#pragma once
// PassageSeek: the parse of a passage (list type 3) started near the first
// hit instead of at the document's start.
//
// A passage needs only the words right before the first hit and the ones
// after it, but the hit's place is known only once the text is parsed. So
// every parse of a document for a passage leaves behind a map of it
// (PassageMaps), made as it goes:
//   - resume points: after a start tag whose element stays open, about
//     every kPointWords words: the byte offset, the word counting there, the
//     byte ranges of the start tags of the elements open there, and a hash of
//     the rest of the parser's state;
//   - between two points, the stretch: its number of words and a Bloom
//     filter of the index forms of its words (and of compound words'
//     parts, and of the words a page shows across inline tags that begin
//     there: no point falls inside one, VornSection::AppendJoinedForms).
// A later passage of the document, for a query whose marks are words it can
// name (VornHitMarker::GetMarkableWords), takes the first stretch that may
// hold one of them; no word before it can be marked. The parse starts at
// the last point from which more than half a passage of words lies before
// that stretch: its input is the replayed start tags, then the text from
// the point. The window of the highlight request (highlight_wrapper.h)
// holds, at the hit, only sections that lie after that point, so the
// passage is the one the whole parse gives.
//
// Checks, each of which falls back to the whole parse: the document's text
// and language pack are the ones mapped (size and hash); the parser's state
// at the end of the replay hashes to the point's; the parse found a hit (a
// document whose only candidate words are not marked has the first words of
// the document as its passage).
//
// The parse's work counts against the thread's work slice
// (search/query/work_slice.h): the bytes it reads before the hit (counted
// before it when the map tells them, else as it reads them) and its
// processor time; a slice that stops the work ends the parse where it is.
//
// Threads: the maps are shared by every query thread (one lock); a
// PassageSeek belongs to one extract maker.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "support/handler/parse_file.h"
#include "support/text/language_pack.h"

class VornHighlightWrapper;
class VornHitMarker;
class VornInput;

namespace vorn::tarvind {

// The map of one document's text.
struct PassageMap {
  struct Point {
    std::uint32_t offset = 0;  // bytes of the text before it
    VornParseFile::Position position;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tags;  // start tags to replay, in the text
    std::uint64_t state = 0;
  };
  struct Stretch {
    int words = 0;
    std::uint32_t bitsAt = 0;  // its Bloom filter: bits[bitsAt .. bitsAt + bitsCount)
    std::uint32_t bitsCount = 0;
  };
  std::size_t textSize = 0;
  std::uint64_t textHash = 0;
  VornLangPackPtr pack;
  // points[0] is the text's start; stretches[i] lies between points[i] and
  // points[i + 1], or from the last point to the end once `complete`.
  std::vector<Point> points;
  std::vector<Stretch> stretches;
  std::vector<std::uint64_t> bits;
  bool complete = false;

  std::size_t Bytes() const;
  // The stretch may hold a word of this hash.
  bool MayHold(std::size_t stretch, std::uint64_t hash) const;
};

// The maps of the documents passages were made of, by database, text and
// document type; bounded in size (past kMaxBytes they are all dropped).
class PassageMaps {
 public:
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

  static PassageMaps& Shared();
  std::shared_ptr<const PassageMap> Find(const void* database, std::int32_t textNo, int fileType);
  // A null map drops the document's.
  void Store(const void* database, std::int32_t textNo, int fileType, std::shared_ptr<const PassageMap> map);
  void Clear();
  std::size_t Bytes();

 private:
  struct Key {
    const void* database;
    std::int32_t textNo;
    int fileType;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  std::mutex m_lock;
  std::unordered_map<Key, std::shared_ptr<const PassageMap>, KeyHash> m_maps;
  std::size_t m_bytes = 0;
};

class PassageSeek {
 public:
  // Words between resume points, at least. (At 12 more points fall where
  // the replay does not give the state back, inside elements whose start
  // implied closing others: those parses go back to the start.)
  static constexpr int kPointWords = 32;

  // query: the marker of the passages (may be null: nothing is sought).
  explicit PassageSeek(const VornHitMarker* query);

  // Parses the document (its whole text in input) for the request, from a
  // resume point when the map allows, and extends the map. The request must
  // be a windowed first-hit passage with a blank between sections.
  void Parse(const void* database, std::int32_t textNo, int fileType, VornParseFile& parser, VornInput& input,
             VornHighlightWrapper& request);

  // For tests: parses that started at a resume point and kept their result;
  // parses that had to go back to the start after trying one.
  std::uint64_t GetResumed() const { return m_resumed; }
  std::uint64_t GetFallbacks() const { return m_fallbacks; }
  // For tests: when off, every parse starts at the beginning (maps are
  // still made).
  void SetSeeking(bool on) { m_seeking = on; }

 private:
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  // The bytes of the text a parse from point `start` reads before the hit
  // at most, as the map tells: to the end of the first stretch that may
  // hold a hit; kUnknown when the map does not tell. The cost of a
  // passage, counted before its parse.
  std::size_t BytesBeforeHit(const PassageMap& map, std::size_t textSize, std::size_t start) const;
  // The first stretch that may hold a word the query marks (the number of
  // stretches when none may).
  std::size_t FirstCandidate(const PassageMap& map) const;
  // The point to start at for this query; 0: the start.
  std::size_t ChoosePoint(const PassageMap& map, int half) const;

  bool m_named = false;  // the query's marks are words it can name
  std::vector<std::uint64_t> m_wordHashes;
  bool m_seeking = true;
  std::uint64_t m_resumed = 0;
  std::uint64_t m_fallbacks = 0;
};

}  // namespace vorn::tarvind
