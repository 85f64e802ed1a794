#pragma once
// Word codes: every distinct word of a textbase gets a 32-bit code the first
// time it is met, from a tree of 257 hash buckets. The tree is written to
// WORDS/WORDTREE.TBX at the end of the input scan and read back when the
// word list is built.
//
// Code = bucket << 23 | offset of the word's node in its bucket's node space
// (130 .. 65535). Bits 16-22 are 0; the marker stream and the text lists put
// a field number there.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "format/layouts.h"
#include "format/limits.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

// Hashing and codes of words, the word tree's layout (format/).
using format::CodeBucket;
using format::CodeField;
using format::CodeNumber;
using format::kBlockBytes;
using format::kBucketCount;
using format::kMaxIndexedWord;
using format::kNodeSpaceLimit;
using format::kNodeSpaceStart;
using format::kWordTreeHeadBytes;
using format::WithField;
using format::WordBucket;
using format::WordHash;

// (second byte & 7) * 8 + (first byte & 7); a missing second byte counts 0.
unsigned WordSubtree(std::string_view word);

// What a value put into the tree is: a word, a section's expression (its
// first words as one value, for quoted-section matches), or an extra value
// found beside a page's own words (a piece of a word, a word a page shows
// across inline tags). A value met both as a word and as an extra one is a
// word.
enum class WordKind { kWord, kExpression, kExtra };

// A bucket's node space is shared by words and expressions. Expressions are
// long and many (three in four distinct values of a manual), so they may fill
// a bucket only up to these offsets; the rest is kept for words, which are
// what people search for. An expression longer than the longest word a query
// can name (61 bytes) is only ever listed in a field's dictionary, never
// found, so it gives way first. See docs/formats/textbase.md, "When the word
// tree is full".
inline constexpr uint32_t kExpressionRoomEnd = 49152;      // 24 of 32 segments
inline constexpr uint32_t kLongExpressionRoomEnd = 45056;  // 22 of 32 segments

// A word met when its bucket has no room left waits with a stand-in code
// until the end of the input scan (`Settle`): its bucket number is past the
// real ones (257 .. 511), so it can never be mistaken for a node of the tree.
inline constexpr unsigned kFirstWaitingBucket = format::kBucketCount;
inline constexpr uint32_t kWaitingCodes = (512 - kFirstWaitingBucket) * 0xFFFFu;

// A word left out, with the number of pages it was met on.
struct LeftOutWord {
  std::string word;
  uint32_t pages = 0;
};

// What a full tree left out: distinct values, counted once each.
struct LeftOutWords {
  uint32_t words = 0;  // words a query can name
  uint32_t expressions = 0;
  // Extra values a query can name (pieces, joined words): their own words
  // are kept, so they go before any word does.
  uint32_t extras = 0;
  // Words longer than a query can name (link targets, glued URLs): no search
  // finds them whether kept or not, so they are counted apart.
  uint32_t longValues = 0;
  // The words a query can name that were left out, most pages first (first
  // met first among equals); known once the tree is settled.
  std::vector<LeftOutWord> mostPages;
  std::array<uint32_t, format::kBucketCount> perBucket{};
  uint32_t Total() const { return words + expressions + extras + longValues; }
};

class WordTree {
 public:
  // The same as the PrepareWordTree step: every bucket empty.
  explicit WordTree(TextbaseFiles& files);

  // The word's code, adding the word when it is new; `page` is the text the
  // value was met on (0: none), so that each value knows on how many pages
  // it was met. 0 for an empty word, for a word longer than 256 bytes (the
  // input scan never indexes those) and for an expression its bucket has
  // no room for (below
  // kExpressionRoomEnd or kLongExpressionRoomEnd): such an expression is
  // counted in LeftOut() and never gets a code later either, since a bucket
  // only fills. A word its bucket has no room for gets a waiting code
  // (IsWaitingCode) that Settle turns into its final code or 0. A word
  // holding a NUL byte is taken up to it. Fatal when the tree is found
  // damaged.
  uint32_t AddWordToTree(std::string_view word, WordKind kind = WordKind::kWord, uint32_t page = 0);
  // The code of a word already in the tree, or 0.
  uint32_t Find(std::string_view word) const;

  static bool IsWaitingCode(uint32_t code) { return format::CodeBucket(code) >= kFirstWaitingBucket; }

  // Ends the scan's additions. When words waited, every bucket that turned
  // a word away is built again from its values, most pages first, words
  // before expressions, words longer than a query can name after the other
  // words: a value is left out only when every value met on
  // more pages is kept, and extra values only after every word. True when
  // codes changed: Translate then gives each
  // code handed out its final one.
  bool Settle();
  // The final code of a code handed out by AddWordToTree (field bits kept),
  // or 0 for a value left out. Only after Settle.
  uint32_t Translate(uint32_t code_with_field) const;

  uint32_t DistinctWords() const { return m_distinct; }
  // Of them, the expressions.
  uint32_t DistinctExpressions() const { return m_expressions; }
  // Words in the tree that no query can name (longer than 61 bytes), and
  // the node bytes they take.
  uint32_t UnsearchableWords() const { return m_unsearchable; }
  uint64_t UnsearchableBytes() const { return m_unsearchableBytes; }
  const LeftOutWords& LeftOut() const { return m_leftOut; }
  // The one summary line of what was left out ("" when nothing was), for
  // the project log.
  std::string LeftOutSummary() const;
  // The greatest number of 2048-byte segments that one bucket uses.
  uint16_t MaxSegments() const;

  // Writes WORDS/WORDTREE.TBX (see docs/formats/textbase.md) and empties the
  // tree (what was left out stays counted).
  void WriteWordTree();

  // The node space of a bucket (for tests and the word-list scan).
  const std::vector<uint8_t>& NodeSpace(unsigned bucket) const { return m_buckets[bucket]; }

 private:
  // What a value was met on: the number of pages, the last page.
  struct Pages {
    uint32_t count = 0;
    uint32_t last = 0;
    void Meet(uint32_t page) {
      if (page != 0 && page != last) ++count, last = page;
    }
  };
  struct Waiting {
    std::string word;
    unsigned bucket = 0;
    Pages pages;
    WordKind kind = WordKind::kWord;
  };

  uint32_t Walk(unsigned bucket, std::string_view word, uint32_t* link_at) const;
  // Places a new node in the bucket's space, under `room`; 0 when it does
  // not fit. `link` is where Walk ended.
  static uint32_t Place(std::vector<uint8_t>& space, std::string_view word, uint32_t link, uint32_t room);
  static uint32_t RoomOf(std::string_view word, WordKind kind);
  // The index of a node among its bucket's nodes (they rise with it).
  size_t NodeIndex(unsigned bucket, uint32_t offset) const;
  void Rebuild(unsigned bucket, const std::vector<uint32_t>& waiting);
  void NoteLeftOut(std::string_view word, unsigned bucket, WordKind kind);
  void CountLeftOut(std::string_view word, unsigned bucket, WordKind kind, uint32_t pages);
  [[noreturn]] void Damaged(std::string_view word, unsigned bucket, unsigned subtree, uint32_t from, uint32_t to);

  TextbaseFiles& m_files;
  std::vector<std::vector<uint8_t>> m_buckets;  // node spaces, grown in whole segments
  // Per bucket, its nodes in the order placed (offsets rising), their kinds
  // and what each was met on.
  std::vector<std::vector<uint16_t>> m_nodes;
  std::vector<std::vector<WordKind>> m_kinds;
  std::vector<std::vector<Pages>> m_pages;
  // Words waiting for room, by their waiting number.
  std::deque<Waiting> m_waiting;
  std::unordered_map<std::string_view, uint32_t> m_waitingByWord;
  // After Settle: per rebuilt bucket the offsets of its nodes before and
  // after (0: left out), and each waiting word's final code (0: left out).
  std::vector<std::vector<uint16_t>> m_movedFrom;
  std::vector<std::vector<uint16_t>> m_movedTo;
  std::vector<uint32_t> m_waitingCode;
  uint32_t m_distinct = 0;
  uint32_t m_expressions = 0;
  uint32_t m_unsearchable = 0;
  uint64_t m_unsearchableBytes = 0;
  LeftOutWords m_leftOut;
  std::unordered_set<uint64_t> m_leftOutSeen;  // hashes of the values left out
};

}  // namespace vorn::textbase
