#pragma once
// The list of left-out words: WORDS/LEFTOUT.LST beside the word tree, written
// by the indexer when the word store was full and read by the server, so
// that a search for such a word can say why it finds nothing. Not one of the
// file table's files: a textbase without it left nothing out. Layout:
// docs/formats/left-out-words.md.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::format {

// Below the textbase root.
inline constexpr char kLeftOutListPath[] = "WORDS/LEFTOUT.LST";
inline constexpr char kLeftOutListMagic[4] = {'V', 'L', 'O', 'W'};
inline constexpr uint16_t kLeftOutListVersion = 1;
inline constexpr size_t kLeftOutListHeadBytes = 16;
// The most words the list holds: the ones met on most pages.
inline constexpr uint32_t kLeftOutListMost = 20000;
// The longest word it holds (the longest a query can name).
inline constexpr size_t kLeftOutListLongestWord = 61;

struct LeftOutEntry {
  std::string word;
  uint32_t pages = 0;
};

struct LeftOutList {
  // Words left out in all (the list may hold fewer).
  uint32_t total = 0;
  // Most pages first.
  std::vector<LeftOutEntry> entries;
};

// The file's bytes: at most kLeftOutListMost entries, in the order given;
// an empty word or one longer than kLeftOutListLongestWord is skipped.
std::string EncodeLeftOutList(const LeftOutList& list);
// The list, or nothing when the bytes are not a whole list of this version.
std::optional<LeftOutList> DecodeLeftOutList(std::string_view bytes);

}  // namespace vorn::format
