// Fuzz target of the textbase files as the search library reads them. The
// input changes one file of the compatibility textbase: byte 0 picks the
// file (by its place in the sorted list of the files), bytes 1-4 an offset
// (little-endian, modulo the file's size plus one), byte 5 how the rest of
// the input changes it: 0 written over the file from the offset, 1 the file
// cut at the offset and the rest appended, 2 the rest in place of the whole
// file. So small inputs damage real files where they are read. The
// textbase is then opened as the server opens it and read the ways a
// search reads it: words, phrases, proximity in words, sentences and
// paragraphs, wildcards, numbers and dates, titles, stored texts, sort
// orders, a field dictionary and the documents' names. The file is put back
// after each input. Seeds: each file unchanged.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "common/temp_folder.h"
#include "fuzz_world.h"
#include "search/readers/dict_reader.h"
#include "search/readers/header_reader.h"
#include "search/query/query_parser.h"
#include "search/results/result_list.h"
#include "search/readers/sort_files.h"

using vorn::search::CVornDatabase;
using vorn::search::CVornDictFile;
using vorn::search::CVornParseSearch;
using vorn::search::CVornResultList;
using vorn::search::CVornSearch;
using vorn::search::CVornTextFile;
using vorn::search::QueryWorkBudget;
using vorn::search::QueryWorkScope;
using vorn_fuzz::Require;

namespace {

constexpr int kAll = 0, kTitle = 1, kBody = 2, kHeading = 3, kYear = 4, kChecked = 5;

struct Textbase {
  vorn_fuzz::CompatWorld world;
  vorn_test::TextbaseBytes files = vorn_test::ReadTextbaseFolder(world.TextbaseRoot());
  Textbase() { Require(!files.empty(), "the textbase's files"); }
};

void ReadEverything(CVornDatabase& db) {
  const std::pair<int, const char*> queries[] = {
      {kAll, "bridge OR Köln"},    {kTitle, "\"The Thames in London\""}, {kBody, "Tower ^ Bridge"},
      {kBody, "Boats /p1 bascule"}, {kBody, "river /s1 bridge"},        {kTitle, "bri* /w5 lon*"},
      {kHeading, "br?dges"},        {kYear, "1800-1900"},               {kChecked, "2021-03-14"},
      {kAll, "river NOT London"},
  };
  QueryWorkBudget budget;
  QueryWorkScope scope(budget);
  for (const auto& [field, text] : queries) {
    CVornParseSearch parser;
    std::unique_ptr<CVornSearch> tree = parser.Parse(text, field, vorn_fuzz::CompatWorld::kSlot);
    if (!tree) continue;
    tree->PrepareTerms();
    CVornResultList list(vorn_fuzz::CompatWorld::kSlot);
    tree->GetResultList(list, CVornSearch::kKeep);
    for (int32_t t = list.First(), n = 0; t >= 0 && n < 100; t = list.Next(static_cast<uint32_t>(t)), ++n) {
    }
  }
  for (uint32_t text = 0; text <= 9; ++text) {
    std::string line;
    db.GetHeaderString(line, text);
    std::string path;
    db.GetDocumentFileName(text, path);
    CVornTextFile stored(db, text);
    stored.GetText();
    for (int field : {kTitle, kHeading, kYear}) db.GetSortFiles().GetSortFile(field).GetSortKey(text);
  }
  CVornDictFile dict(kTitle, db);
  if (dict.SeekEntry(0) == 1) {
    for (int n = 0; n < 1000 && dict.MoveNext() == 1; ++n) {
    }
  }
  dict.SeekWord("london");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Textbase textbase;
  if (size < 6) return 0;
  vorn_fuzz::SlownessCheck slowness(size);
  auto file = textbase.files.begin();
  std::advance(file, data[0] % textbase.files.size());
  const std::string& original = file->second;
  const uint32_t offset = (data[1] | data[2] << 8 | data[3] << 16 | static_cast<uint32_t>(data[4]) << 24) %
                          (original.size() + 1);
  const std::string rest(reinterpret_cast<const char*>(data) + 6, size - 6);
  std::string changed;
  switch (data[5] % 3) {
    case 0:
      changed = original;
      changed.replace(offset, std::min(rest.size(), changed.size() - offset), rest);
      break;
    case 1:
      changed = original.substr(0, offset) + rest;
      break;
    default:
      changed = rest;
      break;
  }
  const std::string path = textbase.world.TextbaseRoot() + "/" + file->first;
  vorn_test::WriteFile(path, changed);
  if (CVornDatabase* db = textbase.world.Open()) ReadEverything(*db);
  textbase.world.Close();
  vorn_test::WriteFile(path, file->second);
  return 0;
}
