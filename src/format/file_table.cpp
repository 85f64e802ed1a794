/*
 * Translates 32-bit file codes into file names and paths. The code's row picks an entry of
 * kFileTable and its number goes into that entry's name pattern. The functions build on each
 * other: TextbasePath puts the root before RelativePathOf, which puts the folder before
 * FileNameOf. A row outside the table gives an empty string at every level, so callers can test
 * the result.
 */
#include "format/file_table.h"

#include <cstdio>

namespace vorn::format {

// Folder, name pattern and extension of each row; the order is the row number.
const std::array<FileTableRow, kFileRowCount> kFileTable = {{
    {"WORDS", "WORDTREE", "TBX"},   {"TEXT", "TEXT%04d", "TBX"},     {"PRELOAD", "PRELOAD", "TBX"},
    {"INDEX", "WORDTEXT", "TBX"},   {"INDEX", "PROX%04d", "TBX"},    {"WORDS", "WILDCARD", "TBX"},
    {"WORDS", "THES%04d", "TBX"},   {"", "FULLLIST", "WRK"},         {"PRELOAD", "TEXTNO", "TBX"},
    {"TEXT", "HEADER", "TBX"},      {"INDEX", "INVINDEX", "TBX"},    {"INDEX", "INV%05d", "TBX"},
    {"TEXT", "PAGENO", "TBX"},      {"WORDS", "LAWTABLE", "TBX"},    {"WORDS", "LAWNAMES", "TBX"},
    {"INDEX", "TEXTDATE", "TBX"},   {"WORDS", "SYNONYMS", "TBX"},    {"WORDS", "DICT%04d", "TBX"},
    {"INDEX", "ENTRYKEY", "TBX"},   {"", "WORDLIST", "WRK"},         {"TEXT", "ENTRY%03d", "TBX"},
    {"", "PARTLIST", "WRK"},        {"TEXT", "TABLE%03d", "TBX"},    {"INDEX", "WRDTXT%02d", "TBX"},
    {"INDEX", "NUMB%04d", "TBX"},   {"", "NUMFIELD", "WRK"},         {"INDEX", "INVHEAD", "TBX"},
    {"INDEX", "SORT%04x", "TBX"},   {"", "SORTLIST", "WRK"},         {"TEXT", "HEADER%02d", "TBX"},
    {"WORDS", "WILDCRD%x", "TBX"},  {"PRELOAD", "FONTTAB", "TBX"},   {"PRELOAD", "COLORTAB", "TBX"},
    {"PRELOAD", "STYLETAB", "TBX"}, {"PRELOAD", "RTFHEAD", "TBX"},   {"INDEX", "WORDS", "TBX"},
    {"INDEX", "TABLES", "TBX"},     {"INDEX", "TREENOS", "TBX"},     {"INDEX", "ADDRESS", "TBX"},
    {"INDEX", "LOCATION", "TBX"},   {"INDEX", "PARAG", "TBX"},       {"INDEX", "PARGHEAD", "TBX"},
    {"INDEX", "SENTENCE", "TBX"},   {"INDEX", "SNTCHEAD", "TBX"},    {"TEXT", "DICT", "TBX"},
}};

// Code 0x17000003 has row 0x17 = 23 and number 3, so the pattern "WRDTXT%02d" gives
// "WRDTXT03.TBX".
std::string FileNameOf(uint32_t code) {
  const unsigned row = RowOf(code);
  // The row field has six bits and can hold up to 63, while the table ends at 44.
  if (row >= kFileTable.size()) return {};
  const FileTableRow& r = kFileTable[row];
  // Widths in the patterns are minimums, but even number 65535 gives at most 11 characters, as in
  // "WRDTXT65535".
  char name[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Patterns without a conversion, such as "FULLLIST", ignore the number. "SORT%04x" prints it in
  // hexadecimal: field 17 becomes "SORT0011".
  std::snprintf(name, sizeof name, r.name, static_cast<unsigned>(NumberOf(code)));
#pragma GCC diagnostic pop
  std::string out(name);
  out += '.';
  out += r.ext;
  return out;
}

std::string RelativePathOf(uint32_t code) {
  const unsigned row = RowOf(code);
  if (row >= kFileTable.size()) return {};
  std::string out = kFileTable[row].folder;
  // Work files have an empty folder and must not start with a slash, which would make the path
  // absolute.
  if (!out.empty()) out += '/';
  out += FileNameOf(code);
  return out;
}

std::string TextbasePath(const std::string& root, uint32_t code) {
  std::string rel = RelativePathOf(code);
  // Checked first, so a bad row does not come back as the bare root folder.
  if (rel.empty()) return {};
  if (root.empty()) return rel;
  size_t end = root.size();
  while (end > 1 && root[end - 1] == '/') --end;
  std::string out = root.substr(0, end);
  // The trimming stops at one character, so a root of "/" still ends in its slash here and gets no
  // second one: "/INDEX/WORDS.TBX".
  if (out.back() != '/') out += '/';
  out += rel;
  return out;
}

}  // namespace vorn::format
