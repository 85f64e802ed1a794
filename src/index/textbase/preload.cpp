/*
 * Collects the heads of finished textbase files into one file. The length of each head is worked
 * out first, partly from counts stored in the files themselves; the heads are then appended one
 * after another while their offsets and lengths go into the header in memory, which is written a
 * second time at the end. The source files must be complete on disk before this runs, because
 * later changes to them do not reach the copy.
 */
#include "index/textbase/preload.h"

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"
#include "index/textbase/file_io.h"
#include "index/textbase/text_store.h"
#include "index/textbase/word_tree.h"

namespace vorn::textbase {

using format::GetU16;
using format::GetU32;
using format::PutU16;
using format::PutU32;

namespace {
// The files whose heads are copied, in the order they are appended.
struct HeadSource {
  // Selects the slot in the length array and in the header's offset table, so neither depends on
  // the append order; row selects the file to read.
  PreloadHead head;
  FileRow row;
};
constexpr std::array<HeadSource, format::kPreloadHeadCount> kAppendOrder = {{
    {PreloadHead::WordTree, kRowWordTree},
    {PreloadHead::Wildcard, kRowWildcard},
    {PreloadHead::WordText, kRowWordText},
    {PreloadHead::Header, kRowHeader},
    {PreloadHead::InvIndex, kRowInvIndex},
    {PreloadHead::LawTable, kRowLawTable},
    {PreloadHead::TextDate, kRowTextDate},
}};

// The first bytes of a file (zeros past its end or when it is missing).
std::vector<uint8_t> ReadStart(TextbaseFiles& files, FileRow row, size_t n) {
  std::vector<uint8_t> bytes(n, 0);
  File file = files.OpenSharedTextbaseFile(FileCode(row));
  if (file.IsOpen() && n > 0) {
    // A failed read may have left part of the buffer filled, so it is cleared again. A short read
    // is not an error: the bytes read stay, with zeros behind them.
    if (ReadAt(file.Fd(), 0, bytes.data(), n) < 0) std::fill(bytes.begin(), bytes.end(), 0);
  }
  return bytes;
}
}  // namespace

std::array<uint32_t, format::kPreloadHeadCount> PreloadHeadLengths(TextbaseFiles& files) {
  std::array<uint32_t, format::kPreloadHeadCount> lengths{};
  lengths[static_cast<size_t>(PreloadHead::WordTree)] = kWordTreeHeadBytes;
  lengths[static_cast<size_t>(PreloadHead::Wildcard)] = format::kWildcardHeadBytes;
  lengths[static_cast<size_t>(PreloadHead::InvIndex)] = format::kInvIndexHeadBytes;
  lengths[static_cast<size_t>(PreloadHead::LawTable)] = format::kLawTableHeadBytes;
  lengths[static_cast<size_t>(PreloadHead::TextDate)] = format::kTextDateHeadBytes;
  // The text-list head: its count and one 6-byte entry per page or part.
  const std::vector<uint8_t> wordtext = ReadStart(files, kRowWordText, 2);
  // A missing file reads as count 0, so the length is that of a head with no entries.
  lengths[static_cast<size_t>(PreloadHead::WordText)] = format::TextListHeadSize(GetU16(wordtext.data()));
  // The title head: its block count and one key per group of blocks.
  const std::vector<uint8_t> header = ReadStart(files, kRowHeader, 2);
  lengths[static_cast<size_t>(PreloadHead::Header)] = HeaderHeadSize(GetU16(header.data()));
  return lengths;
}

void WritePreloadFile(TextbaseFiles& files, bool scrambled) {
  const std::array<uint32_t, format::kPreloadHeadCount> lengths = PreloadHeadLengths(files);
  uint8_t header[kPreloadHeaderBytes] = {};
  PutU32(header, format::kPreloadMark);
  header[format::kPreloadScrambledAt] = scrambled ? 1 : 0;
  PutU16(header + format::kPreloadFixed14At, format::kPreloadFixed14);
  PutU32(header + format::kPreloadFixed16At, format::kPreloadFixed16);
  PutU16(header + format::kPreloadHashAt, kPreloadHash);
  PutU16(header + format::kPreloadMaxHashAt, kPreloadMaxHash);
  // Two 32-bit numbers are taken from here, the highest text number at offset 0 and the text count
  // at offset 4; both are 0 when the file is missing.
  const std::vector<uint8_t> textno = ReadStart(files, kRowTextNo, format::kTextNoBytes);
  PutU32(header + format::kPreloadHighestTextAt, GetU32(textno.data()));
  PutU32(header + format::kPreloadTextCountAt, GetU32(textno.data() + 4));

  const uint32_t code = FileCode(kRowPreload);
  OutputFile out(files.Sink());
  out.Attach(files.CreateTextbaseFile(code, false), files.BuildTextbasePath(code));
  // This first copy still lacks the table entries; it is written to put the heads behind the
  // header.
  out.Append(header, sizeof header);
  for (const HeadSource& source : kAppendOrder) {
    const size_t i = static_cast<size_t>(source.head);
    // Must be taken before the append. The first head starts right after the header, the second at
    // that offset plus the first head's length.
    const uint32_t offset = static_cast<uint32_t>(out.Size());
    const std::vector<uint8_t> head = ReadStart(files, source.row, lengths[i]);
    out.Append(head.data(), head.size());
    PutU32(header + kPreloadEntryOffsets[i], offset);
    PutU16(header + kPreloadEntryOffsets[i] + 4, static_cast<uint16_t>(lengths[i]));
  }
  // Replaces the first copy now that the offsets and lengths are filled in.
  out.WriteAt(0, header, sizeof header);
  out.Close();
}

}  // namespace vorn::textbase
