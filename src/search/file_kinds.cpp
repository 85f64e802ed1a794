/*
 * Turns a 32-bit file code into a path below the textbase root. The kind bits pick a row of kKinds
 * and the number fills that row's pattern; TextbasePath puts the root in front of what
 * RelativeTextbasePath returns.
 */
#include "search/file_kinds.h"

#include <array>
#include <cstdio>

namespace vorn::search {
namespace {

// The pattern takes at most one integer; a row without a conversion ignores the number.
struct KindRow {
  const char* folder;
  const char* pattern;
};

// Indexed by VornFileKind.
constexpr std::array<KindRow, kFileKindCount> kKinds = {{
    {"WORDS", "WORDTREE"}, {"TEXT", "TEXT%04d"},      {"PRELOAD", "PRELOAD"},   {"INDEX", "WORDTEXT"},
    {"INDEX", "PROX%04d"}, {"WORDS", "WILDCARD"},     {"WORDS", "THES%04d"},    {"PRELOAD", "TEXTNO"},
    {"TEXT", "HEADER"},    {"INDEX", "INVINDEX"},     {"INDEX", "INV%05d"},     {"TEXT", "PAGENO"},
    {"WORDS", "LAWTABLE"}, {"WORDS", "LAWNAMES"},     {"PRELOAD", "TITLE"},     {"INDEX", "TEXTDATE"},
    {"WORDS", "SYNONYMS"}, {"WORDS", "DICT%04d"},     {"INDEX", "ENTRYKEY"},    {"TEXT", "ENTRY%03d"},
    {"TEXT", "TABLE%03d"}, {"INDEX", "WRDTXT%02d"},   {"INDEX", "NUMB%04d"},    {"GRAPHICS", "PICT%04x"},
    {"INDEX", "INVHEAD"},  {"INDEX", "SORT%04x"},     {"TEXT", "HEADER%02d"},   {"WORDS", "WILDCRD%x"},
    {"PRELOAD", "TITLEPCX"}, {"PRELOAD", "FONTTAB"},  {"PRELOAD", "COLORTAB"},  {"PRELOAD", "STYLETAB"},
    {"PRELOAD", "RTFHEAD"}, {"INDEX", "WORDS"},       {"INDEX", "TABLES"},      {"INDEX", "TREENOS"},
    {"INDEX", "ADDRESS"},  {"INDEX", "LOCATION"},     {"INDEX", "PARAG"},       {"INDEX", "PARGHEAD"},
    {"INDEX", "SENTENCE"}, {"INDEX", "SNTCHEAD"},     {"TEXT", "DICT"},
}};

}  // namespace

std::string RelativeTextbasePath(uint32_t code) {
  const unsigned kind = KindOfCode(code);
  // Seven kind bits reach 127 but the table has 43 rows, so this test must come before the
  // look-up.
  if (kind >= kKinds.size()) return {};
  char name[32];
  // Code 0x19000011 is kind 25, number 17: "SORT%04x" prints it in hex as SORT0011. The widths are
  // minimums; 65535 under "HEADER%02d" gives 11 characters, well inside the buffer.
  std::snprintf(name, sizeof name, kKinds[kind].pattern, static_cast<unsigned>(NumberOfCode(code)));
  return std::string(kKinds[kind].folder) + "/" + name + ".TBX";
}

std::string TextbasePath(const std::string& root, uint32_t code) {
  std::string relative = RelativeTextbasePath(code);
  if (relative.empty()) return {};
  if (root.empty() || root.back() == '/') return root + relative;
  return root + "/" + relative;
}

}  // namespace vorn::search
