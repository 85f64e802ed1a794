#pragma once
// The search library's names of the textbase files. A file code is a 32-bit
// name: bits 24-30 the kind (a row of the table below), bits 16-23 a part
// number that only the TEXT reader uses, bits 0-15 the number printed into
// the row's name pattern. The kinds are numbered differently from the
// indexer's file table; the paths (docs/formats/textbase.md, "Folders and
// names") are what the two share.
#include <cstdint>
#include <string>

namespace vorn::search {

enum VornFileKind : uint8_t {
  kKindWordTree = 0,       // WORDS/WORDTREE
  kKindText = 1,           // TEXT/TEXT%04d
  kKindPreload = 2,        // PRELOAD/PRELOAD
  kKindWordText = 3,       // INDEX/WORDTEXT
  kKindProx = 4,           // INDEX/PROX%04d (not built)
  kKindWildcard = 5,       // WORDS/WILDCARD (not built)
  kKindThesaurus = 6,      // WORDS/THES%04d (not built)
  kKindTextNo = 7,         // PRELOAD/TEXTNO
  kKindHeader = 8,         // TEXT/HEADER
  kKindInvIndex = 9,       // INDEX/INVINDEX (not built)
  kKindInv = 10,           // INDEX/INV%05d (not built)
  kKindPageNo = 11,        // TEXT/PAGENO (not built)
  kKindLawTable = 12,      // WORDS/LAWTABLE (not built)
  kKindLawNames = 13,      // WORDS/LAWNAMES (not built)
  kKindTitle = 14,         // PRELOAD/TITLE (not built)
  kKindTextDate = 15,      // INDEX/TEXTDATE (not built)
  kKindSynonyms = 16,      // WORDS/SYNONYMS (not built)
  kKindDict = 17,          // WORDS/DICT%04d, number = field
  kKindEntryKey = 18,      // INDEX/ENTRYKEY
  kKindEntry = 19,         // TEXT/ENTRY%03d
  kKindTable = 20,         // TEXT/TABLE%03d (not built)
  kKindWordTextPart = 21,  // INDEX/WRDTXT%02d, number = part
  kKindNumb = 22,          // INDEX/NUMB%04d, number = field
  kKindPicture = 23,       // GRAPHICS/PICT%04x (not built)
  kKindInvHead = 24,       // INDEX/INVHEAD (not built)
  kKindSort = 25,          // INDEX/SORT%04x, number = field
  kKindHeaderPart = 26,    // TEXT/HEADER%02d (not built)
  kKindWildcardPart = 27,  // WORDS/WILDCRD%x (not built)
  kKindTitlePicture = 28,  // PRELOAD/TITLEPCX (not built)
  kKindFontTab = 29,       // PRELOAD/FONTTAB (not built)
  kKindColorTab = 30,      // PRELOAD/COLORTAB (not built)
  kKindStyleTab = 31,      // PRELOAD/STYLETAB (not built)
  kKindRtfHead = 32,       // PRELOAD/RTFHEAD (not built)
  kKindWords = 33,         // INDEX/WORDS
  kKindTables = 34,        // INDEX/TABLES
  kKindTreeNos = 35,       // INDEX/TREENOS
  kKindAddress = 36,       // INDEX/ADDRESS
  kKindLocation = 37,      // INDEX/LOCATION
  kKindParag = 38,         // INDEX/PARAG
  kKindPargHead = 39,      // INDEX/PARGHEAD
  kKindSentence = 40,      // INDEX/SENTENCE
  kKindSntcHead = 41,      // INDEX/SNTCHEAD
  kKindDocDict = 42,       // TEXT/DICT (the document dictionary)
};

inline constexpr int kFileKindCount = 43;

constexpr uint32_t VornFileCode(VornFileKind kind, uint32_t number = 0) {
  return (static_cast<uint32_t>(kind) << 24) | (number & 0xFFFFu);
}
constexpr VornFileKind KindOfCode(uint32_t code) { return static_cast<VornFileKind>((code >> 24) & 0x7F); }
constexpr uint16_t NumberOfCode(uint32_t code) { return static_cast<uint16_t>(code & 0xFFFF); }

// "<DIR>/<NAME>.TBX" of a code relative to the textbase root, e.g.
// "INDEX/SORT0011.TBX"; empty for a kind outside the table.
std::string RelativeTextbasePath(uint32_t code);
// root + "/" + the relative path (a trailing "/" of the root is not doubled);
// empty for a kind outside the table.
std::string TextbasePath(const std::string& root, uint32_t code);

}  // namespace vorn::search
