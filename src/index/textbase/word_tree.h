#pragma once
// Word codes: every distinct word of a textbase gets a 32-bit code the first
// time it is met, from a tree of 257 hash buckets. The tree is written to
// WORDS/WORDTREE.TBX at the end of the input scan and read back when the
// word list is built.
//
// Code = bucket << 23 | offset of the word's node in its bucket's node space
// (130 .. 65535). Bits 16-22 are 0; the marker stream and the text lists put
// a field number there.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "format/layouts.h"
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

class WordTree {
 public:
  // The same as the PrepareWordTree step: every bucket empty.
  explicit WordTree(TextbaseFiles& files);

  // The word's code, adding the word when it is new. 0 for an empty word and
  // for a word longer than 256 bytes (the input scan never indexes those).
  // A word holding a NUL byte is taken up to it. Fatal when the word's bucket
  // has no room left ("Overflow: addword_newword bucket is full." with the
  // limit), or when the tree is found damaged.
  uint32_t AddWordToTree(std::string_view word);
  // The code of a word already in the tree, or 0.
  uint32_t Find(std::string_view word) const;

  uint32_t DistinctWords() const { return m_distinct; }
  // The greatest number of 2048-byte segments that one bucket uses.
  uint16_t MaxSegments() const;

  // Writes WORDS/WORDTREE.TBX (see docs/formats/textbase.md) and empties the
  // tree.
  void WriteWordTree();

  // The node space of a bucket (for tests and the word-list scan).
  const std::vector<uint8_t>& NodeSpace(unsigned bucket) const { return m_buckets[bucket]; }

 private:
  uint32_t Walk(unsigned bucket, std::string_view word, uint32_t* link_at) const;
  [[noreturn]] void Damaged(std::string_view word, unsigned bucket, unsigned subtree, uint32_t from, uint32_t to);

  TextbaseFiles& m_files;
  std::vector<std::vector<uint8_t>> m_buckets;  // node spaces, grown in whole segments
  uint32_t m_distinct = 0;
};

}  // namespace vorn::textbase
