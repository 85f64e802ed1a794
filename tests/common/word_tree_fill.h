#pragma once
// Text that fills one word-tree bucket: distinct words, and paragraphs
// whose section expressions (their words joined by 0xA0), all hashed to
// the same bucket. Letters a-z only, so every language pack indexes them
// as they are written.
#include <string>
#include <vector>

#include "format/word_codes.h"

namespace vorn_test {

// `count` distinct words of eight letters, "zq" then six more, that fall
// into `bucket`, in the order of an odometer over a..z.
inline std::vector<std::string> OneBucketWords(size_t count, unsigned bucket = 0) {
  std::vector<std::string> words;
  std::string word = "zqaaaaaa";
  while (words.size() < count) {
    if (vorn::format::WordBucket(word) == bucket) words.push_back(word);
    for (size_t i = word.size(); i-- > 2;) {
      if (++word[i] <= 'z') break;
      word[i] = 'a';
    }
  }
  return words;
}

inline std::string Joined(const std::vector<std::string>& words, const std::string& separator = " ") {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : separator) + w;
  return text;
}

// `count` distinct paragraphs whose section expression falls into
// `bucket`. A long paragraph has twelve words (an expression of about 75
// bytes, longer than a query can name), a short one four (about 25 bytes):
// common words, a word that numbers the paragraph and a last word chosen
// for the bucket.
inline std::vector<std::string> OneBucketParagraphs(size_t count, unsigned bucket = 0, bool long_ones = true) {
  const char* const common = long_ones ? "river barge lock weir towpath mill bridge ferry quay harbour " : "river barge ";
  std::vector<std::string> paragraphs;
  for (size_t n = 0; paragraphs.size() < count; ++n) {
    std::string number = "pn";
    for (size_t v = n; v > 0 || number.size() == 2; v /= 26) number += static_cast<char>('a' + v % 26);
    const std::string head = std::string(common) + number + " ";
    std::string expressionHead = head;
    for (char& c : expressionHead) {
      if (c == ' ') c = '\xA0';
    }
    // The last word runs over "xaa".."xzz" until the expression lands.
    for (int last = 0; last < 26 * 26; ++last) {
      const std::string tail = std::string("x") + static_cast<char>('a' + last / 26) + static_cast<char>('a' + last % 26);
      if (vorn::format::WordBucket(expressionHead + tail) == bucket) {
        paragraphs.push_back(head + tail);
        break;
      }
    }
  }
  return paragraphs;
}

// A paragraph's section expression: its blanks as 0xA0.
inline std::string ExpressionOf(std::string paragraph) {
  for (char& c : paragraph) {
    if (c == ' ') c = '\xA0';
  }
  return paragraph;
}

}  // namespace vorn_test
