/*
 * A file code is split into a row, which selects folder, name pattern and extension, and a number,
 * which fills the pattern. The functions build on each other: the file name, then the path inside
 * the textbase, then the path under a root. A row outside the table gives an empty string at every
 * level, so callers can test the result for that.
 */
#include "index/textbase/file_table.h"

#include <cstdio>

namespace vorn::textbase {

// Folder, name pattern and extension of each row; the order is the row number.
const std::array<FileTableRow, kFileRowCount> kFileTable = {{
    {0, "WORDS", "WORDTREE", "TBX"},   {0, "TEXT", "TEXT%04d", "TBX"},     {0, "PRELOAD", "PRELOAD", "TBX"},
    {0, "INDEX", "WORDTEXT", "TBX"},   {0, "INDEX", "PROX%04d", "TBX"},    {0, "WORDS", "WILDCARD", "TBX"},
    {0, "WORDS", "THES%04d", "TBX"},   {0, "", "FULLLIST", "WRK"},         {0, "PRELOAD", "TEXTNO", "TBX"},
    {0, "TEXT", "HEADER", "TBX"},      {0, "INDEX", "INVINDEX", "TBX"},    {0, "INDEX", "INV%05d", "TBX"},
    {0, "TEXT", "PAGENO", "TBX"},      {0, "WORDS", "LAWTABLE", "TBX"},    {0, "WORDS", "LAWNAMES", "TBX"},
    {0, "INDEX", "TEXTDATE", "TBX"},   {0, "WORDS", "SYNONYMS", "TBX"},    {0, "WORDS", "DICT%04d", "TBX"},
    {0, "INDEX", "ENTRYKEY", "TBX"},   {0, "", "WORDLIST", "WRK"},         {0, "TEXT", "ENTRY%03d", "TBX"},
    {0, "", "PARTLIST", "WRK"},        {0, "TEXT", "TABLE%03d", "TBX"},    {0, "INDEX", "WRDTXT%02d", "TBX"},
    {0, "INDEX", "NUMB%04d", "TBX"},   {0, "", "NUMFIELD", "WRK"},         {0, "INDEX", "INVHEAD", "TBX"},
    {0, "INDEX", "SORT%04x", "TBX"},   {0, "", "SORTLIST", "WRK"},         {0, "TEXT", "HEADER%02d", "TBX"},
    {0, "WORDS", "WILDCRD%x", "TBX"},  {0, "PRELOAD", "FONTTAB", "TBX"},   {0, "PRELOAD", "COLORTAB", "TBX"},
    {0, "PRELOAD", "STYLETAB", "TBX"}, {0, "PRELOAD", "RTFHEAD", "TBX"},   {0, "INDEX", "WORDS", "TBX"},
    {0, "INDEX", "TABLES", "TBX"},     {0, "INDEX", "TREENOS", "TBX"},     {0, "INDEX", "ADDRESS", "TBX"},
    {0, "INDEX", "LOCATION", "TBX"},   {0, "INDEX", "PARAG", "TBX"},       {0, "INDEX", "PARGHEAD", "TBX"},
    {0, "INDEX", "SENTENCE", "TBX"},   {0, "INDEX", "SNTCHEAD", "TBX"},    {0, "TEXT", "DICT", "TBX"},
}};

std::string FileNameOf(uint32_t code) {
  const unsigned row = RowOf(code);
  if (row >= kFileTable.size()) return {};
  const FileTableRow& r = kFileTable[row];
  char name[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The number is passed for every row; a pattern without a placeholder, such as "WORDTREE",
  // simply ignores it. Number 26 gives "TEXT0026" with a decimal pattern and "SORT001a" with a
  // hexadecimal one.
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
  // The slash is added only after a real folder name; otherwise a file such as "FULLLIST.WRK"
  // would get an absolute path.
  if (!out.empty()) out += '/';
  out += FileNameOf(code);
  return out;
}

std::string BuildTextbasePath(const std::string& root, uint32_t code) {
  std::string rel = RelativePathOf(code);
  // Checked before the root is joined, so an unknown row does not yield the root folder itself as
  // a path.
  if (rel.empty()) return {};
  if (root.empty()) return rel;
  // Trailing slashes are cut down to at most one character of root, so "/build//" becomes "/build"
  // while "/" stays as it is.
  size_t end = root.size();
  while (end > 1 && root[end - 1] == '/') --end;
  std::string out = root.substr(0, end);
  // A root of "/" already ends in the separator and gets no second one.
  if (out.empty() || out.back() != '/') out += '/';
  out += rel;
  return out;
}

}  // namespace vorn::textbase
