#pragma once
// PRELOAD/PRELOAD.TBX: the file the search library reads whole when it opens
// a textbase: a 316-byte header (text numbers, scrambling, the word-index
// hash parameters, and where each copied head lies) followed by the heads
// of seven other files. Layout: docs/formats/textbase.md, "PRELOAD".
#include <array>
#include <cstdint>
#include <vector>

#include "format/layouts.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

// The PRELOAD layout (format/layouts.h).
using format::kPreloadEntryOffsets;
using format::kPreloadHash;
using format::kPreloadHeaderBytes;
using format::kPreloadMaxHash;
using format::PreloadHead;

// Writes PRELOAD from TEXTNO and the heads of WORDTREE, WILDCARD, WORDTEXT,
// HEADER, INVINDEX, LAWTABLE and TEXTDATE (appended in that order); heads of
// files that do not exist are zeros. `scrambled` is 1 when the text store
// was scrambled.
void WritePreloadFile(TextbaseFiles& files, bool scrambled);

// The length of each head as copied, by PreloadHead, for the files as they
// are on disk now.
std::array<uint32_t, format::kPreloadHeadCount> PreloadHeadLengths(TextbaseFiles& files);

}  // namespace vorn::textbase
