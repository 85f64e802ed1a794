#pragma once
// PRELOAD/PRELOAD.TBX: the file the search library reads whole when it opens
// a textbase: a 316-byte header (text numbers, scrambling, the word-index
// hash parameters, and where each copied head lies) followed by the heads
// of seven other files. Layout: docs/formats/textbase.md, "PRELOAD".
#include <array>
#include <cstdint>
#include <vector>

#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

inline constexpr uint32_t kPreloadHeaderBytes = 316;
inline constexpr uint16_t kPreloadHash = 9;       // field number in bits 16-22 of word keys
inline constexpr uint16_t kPreloadMaxHash = 257;  // hash buckets of word codes

// The seven heads, in the order of their entries in the header.
enum class PreloadHead { WordTree, Wildcard, WordText, InvIndex, Header, LawTable, TextDate };

struct PreloadEntry {
  uint32_t offset = 0;
  uint16_t length = 0;
};

// Entry offsets in the header, by PreloadHead.
inline constexpr std::array<uint32_t, 7> kPreloadEntryOffsets = {268, 274, 280, 286, 292, 298, 304};

// Writes PRELOAD from TEXTNO and the heads of WORDTREE, WILDCARD, WORDTEXT,
// HEADER, INVINDEX, LAWTABLE and TEXTDATE (appended in that order); heads of
// files that do not exist are zeros. `scrambled` is 1 when the text store
// was scrambled.
void WritePreloadFile(TextbaseFiles& files, bool scrambled);

// The length of each head as copied, by PreloadHead, for the files as they
// are on disk now.
std::array<uint32_t, 7> PreloadHeadLengths(TextbaseFiles& files);

}  // namespace vorn::textbase
