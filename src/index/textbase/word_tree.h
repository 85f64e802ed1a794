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
#include <memory>
#include <string>
#include <string_view>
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

// What a value put into the tree is: a word, or a section's expression (its
// first words as one value, for quoted-section matches).
enum class WordKind { kWord, kExpression };

// A bucket's node space is shared by words and expressions. Expressions are
// long and many (three in four distinct values of a manual), so they may fill
// a bucket only up to these offsets; the rest is kept for words, which are
// what people search for. An expression longer than the longest word a query
// can name (61 bytes) is only ever listed in a field's dictionary, never
// found, so it gives way first. See docs/formats/textbase.md, "When the word
// tree is full".
inline constexpr uint32_t kExpressionRoomEnd = 49152;      // 24 of 32 segments
inline constexpr uint32_t kLongExpressionRoomEnd = 45056;  // 22 of 32 segments

// What a full tree left out: distinct values, counted once each.
struct LeftOutWords {
  uint32_t words = 0;
  uint32_t expressions = 0;
  std::vector<std::string> firstWords;  // the first few words, in the order met
  std::array<uint32_t, format::kBucketCount> perBucket{};
  uint32_t Total() const { return words + expressions; }
};

class WordTree {
 public:
  // The same as the PrepareWordTree step: every bucket empty.
  explicit WordTree(TextbaseFiles& files);

  // The word's code, adding the word when it is new. 0 for an empty word, for
  // a word longer than 256 bytes (the input scan never indexes those) and for
  // a word its bucket has no room for (an expression: no room below
  // kExpressionRoomEnd or kLongExpressionRoomEnd): such a word is counted in LeftOut() and never gets a
  // code later either, since a bucket only fills. A word holding a NUL byte
  // is taken up to it. Fatal when the tree is found damaged.
  uint32_t AddWordToTree(std::string_view word, WordKind kind = WordKind::kWord);
  // The code of a word already in the tree, or 0.
  uint32_t Find(std::string_view word) const;

  uint32_t DistinctWords() const { return m_distinct; }
  // Of them, the expressions.
  uint32_t DistinctExpressions() const { return m_expressions; }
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
  uint32_t Walk(unsigned bucket, std::string_view word, uint32_t* link_at) const;
  void NoteLeftOut(std::string_view word, unsigned bucket, WordKind kind);
  [[noreturn]] void Damaged(std::string_view word, unsigned bucket, unsigned subtree, uint32_t from, uint32_t to);

  TextbaseFiles& m_files;
  std::vector<std::vector<uint8_t>> m_buckets;  // node spaces, grown in whole segments
  uint32_t m_distinct = 0;
  uint32_t m_expressions = 0;
  LeftOutWords m_leftOut;
  std::unordered_set<uint64_t> m_leftOutSeen;  // hashes of the values left out
};

}  // namespace vorn::textbase
