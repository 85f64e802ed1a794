#pragma once
// The textbase file table: every file of a textbase and every work file of
// the indexer is named by a 32-bit file code, whose row selects a folder, a
// name pattern and an extension (docs/formats/textbase.md, "Folders and
// names"). Writers and readers use the same rows; on disk only the paths
// count, so a row may be renumbered, a path never.
//
// File code: bits 24-29 = row (0-44); bits 0-15 = the number printed into
// the row's name pattern (a file number, a field number or a part number).
#include <array>
#include <cstdint>
#include <string>

namespace vorn::format {

enum FileRow : uint8_t {
  kRowWordTree = 0,        // WORDS/WORDTREE.TBX
  kRowText = 1,            // TEXT/TEXT%04d.TBX
  kRowPreload = 2,         // PRELOAD/PRELOAD.TBX
  kRowWordText = 3,        // INDEX/WORDTEXT.TBX
  kRowProx = 4,            // INDEX/PROX%04d.TBX (not built)
  kRowWildcard = 5,        // WORDS/WILDCARD.TBX (not built)
  kRowThesaurus = 6,       // WORDS/THES%04d.TBX (not built)
  kRowFullList = 7,        // FULLLIST.WRK
  kRowTextNo = 8,          // PRELOAD/TEXTNO.TBX
  kRowHeader = 9,          // TEXT/HEADER.TBX
  kRowInvIndex = 10,       // INDEX/INVINDEX.TBX (not built)
  kRowInv = 11,            // INDEX/INV%05d.TBX (not built)
  kRowPageNo = 12,         // TEXT/PAGENO.TBX (not built)
  kRowLawTable = 13,       // WORDS/LAWTABLE.TBX (not built)
  kRowLawNames = 14,       // WORDS/LAWNAMES.TBX (not built)
  kRowTextDate = 15,       // INDEX/TEXTDATE.TBX (not built)
  kRowSynonyms = 16,       // WORDS/SYNONYMS.TBX (not built)
  kRowDict = 17,           // WORDS/DICT%04d.TBX, number = field
  kRowEntryKey = 18,       // INDEX/ENTRYKEY.TBX
  kRowWordList = 19,       // WORDLIST.WRK
  kRowEntry = 20,          // TEXT/ENTRY%03d.TBX
  kRowPartList = 21,       // PARTLIST.WRK
  kRowTable = 22,          // TEXT/TABLE%03d.TBX (not built)
  kRowWordTextPart = 23,   // INDEX/WRDTXT%02d.TBX, number = part
  kRowNumb = 24,           // INDEX/NUMB%04d.TBX, number = field
  kRowNumField = 25,       // NUMFIELD.WRK
  kRowInvHead = 26,        // INDEX/INVHEAD.TBX (not built)
  kRowSort = 27,           // INDEX/SORT%04x.TBX, number = field
  kRowSortList = 28,       // SORTLIST.WRK
  kRowHeaderPart = 29,     // TEXT/HEADER%02d.TBX (not built)
  kRowWildcardPart = 30,   // WORDS/WILDCRD%x.TBX (not built)
  kRowFontTab = 31,        // PRELOAD/FONTTAB.TBX (not built)
  kRowColorTab = 32,       // PRELOAD/COLORTAB.TBX (not built)
  kRowStyleTab = 33,       // PRELOAD/STYLETAB.TBX (not built)
  kRowRtfHead = 34,        // PRELOAD/RTFHEAD.TBX (not built)
  kRowWords = 35,          // INDEX/WORDS.TBX
  kRowTables = 36,         // INDEX/TABLES.TBX
  kRowTreeNos = 37,        // INDEX/TREENOS.TBX
  kRowAddress = 38,        // INDEX/ADDRESS.TBX
  kRowLocation = 39,       // INDEX/LOCATION.TBX
  kRowParag = 40,          // INDEX/PARAG.TBX
  kRowPargHead = 41,       // INDEX/PARGHEAD.TBX
  kRowSentence = 42,       // INDEX/SENTENCE.TBX
  kRowSntcHead = 43,       // INDEX/SNTCHEAD.TBX
  kRowDocDict = 44,        // TEXT/DICT.TBX (the document dictionary)
};

inline constexpr int kFileRowCount = 45;

struct FileTableRow {
  const char* folder;  // sub-folder of the root ("" for work files)
  const char* name;    // printf pattern taking the code's number
  const char* ext;     // "TBX" or "WRK"
};

// Indexed by FileRow.
extern const std::array<FileTableRow, kFileRowCount> kFileTable;

constexpr uint32_t FileCode(FileRow row, uint32_t number = 0) {
  return (static_cast<uint32_t>(row) << 24) | (number & 0xFFFFu);
}
constexpr FileRow RowOf(uint32_t code) { return static_cast<FileRow>((code >> 24) & 0x3F); }
constexpr uint16_t NumberOf(uint32_t code) { return static_cast<uint16_t>(code & 0xFFFF); }

// "<NAME>.<EXT>" of a code, e.g. "WRDTXT03.TBX"; empty for a row outside
// the table.
std::string FileNameOf(uint32_t code);
// "<DIR>/<NAME>.<EXT>" relative to the root, e.g. "INDEX/SORT0011.TBX";
// work files have no folder ("FULLLIST.WRK"). Empty for a row outside the
// table.
std::string RelativePathOf(uint32_t code);
// root + "/" + the relative path; trailing slashes of the root are ignored,
// so "/db/x/" and "/db/x" give the same paths. An empty root gives the
// relative path; a row outside the table gives "".
std::string TextbasePath(const std::string& root, uint32_t code);

}  // namespace vorn::format
