// The search library's query path over the PostgreSQL manual
// (scripts/fetch-pgdoc.sh, or VORN_PGDOC_DIR), indexed once through the
// indexer plug-in with the HTML handler: word look-up, reading word sets
// from the text lists, set operations on shared sets, paging, title lines,
// and the same from several threads at once; then broad wildcard and
// proximity searches under the server's work budget (BM_BroadSearch: the
// time of one search, its documents, and whether the budget refused it).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "search/readers/database.h"
#include "search/query/query_budget.h"
#include "search/query/query_parser.h"
#include "search/results/result_list.h"
#include "search/readers/search_host.h"
#include "common/pgdoc.h"
#include "support/project/field_defs.h"
#include "support/project/field_layout.h"
#include "support/project/ini_worker.h"
#include "support/util/registry.h"

namespace {

namespace fs = std::filesystem;
using vorn::search::CVornDatabase;
using vorn::search::CVornResultList;
using vorn::search::CVornSearchHost;
using vorn::search::SetVornSearchHost;

const char* const kWords[] = {"postgresql", "table",    "select",   "index",   "the",     "function", "query",
                              "server",     "data",     "type",     "column",  "row",     "transaction",
                              "lock",       "vacuum",   "replication", "trigger", "sql",  "database", "user",
                              "schema",     "view",     "constraint", "backup", "wal",    "json",    "array",
                              "string",     "returns",  "default",  "parameter", "example", "error", "value"};

class Host : public CVornSearchHost {
 public:
  CVornDatabase* GetDatabase(int16_t number) override { return number == 1 ? db.get() : nullptr; }
  std::unique_ptr<CVornDatabase> db;
};

// The manual's pages (VORN_PGDOC_DIR, else fetched by scripts/fetch-pgdoc.sh);
// empty, with the reason on standard error, when there are none.
std::string FindManual() {
  std::string reason;
  std::string manual = vorn_test::FindPgdoc(reason);
  if (manual.empty()) std::fprintf(stderr, "%s\n", reason.c_str());
  return manual;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The manual's textbase, built on first use; null when it cannot be.
Host* TheHost() {
  static Host* host = [] () -> Host* {
    const std::string manual = FindManual();
    if (manual.empty()) return nullptr;
    const char* base = std::getenv("TMPDIR");
    static std::string dir = std::string(base && *base ? base : "/tmp") + "/search-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) return nullptr;
    std::atexit([] { fs::remove_all(dir); });
    ::setenv("VORN_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    SetVornValue("Divezov Uzoro\\HTML", "Path", std::string(VORN_BENCH_BIN_DIR) + "/libSorvel.so");
    WriteText(dir + "/manual.cfg",
              "[General Definitions]\nIndexName=manual\nIndexFolder=" + dir +
                  "/index\nFile Types=1\n\n[FileType1]\nName=HTML Files\nFTD=manual.ftd\nFormat=HTML\n\n"
                  "[File Names]\nINIFile=manual.ini\nIDXFile=manual.idx\nTempFolder=" + dir + "/tmp\n");
    // The fields of the demo's project: wildcards and proximity everywhere.
    CVornFileINI ini;
    AddGeneralSearchField(ini, "All Fields", FIELDRULE_WILDCARD | FIELDRULE_PROXIMITY);
    AddSearchField(ini, "Title", {"*<title>"}, FIELDRULE_WILDCARD | FIELDRULE_PROXIMITY, 1, 0);
    AddSearchField(ini, "Body", {"*<body>*"}, FIELDRULE_WILDCARD | FIELDRULE_PROXIMITY, 2, 0);
    ini.AddTitleItem(new VornTitleItem(1, 0));
    if (!ini.Save(dir + "/manual.ini") || !ini.SaveFTD(0, dir + "/manual.ftd", 1)) return nullptr;
    WriteText(dir + "/manual.idx", "\n[File Type List]\nFile Types=1\n\"HTML Files\",*.html\n\n[Files to Index]\n\n"
                                   "[HTML Files]\nD," + manual + "\n\n");
    void* plugin = ::dlopen((std::string(VORN_BENCH_BIN_DIR) + "/libindex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    auto run = plugin ? reinterpret_cast<int (*)(const char*, uint32_t*)>(::dlsym(plugin, "DoIndexing")) : nullptr;
    if (!run || !run((dir + "/manual.cfg").c_str(), nullptr)) return nullptr;
    auto* h = new Host;
    h->db = std::make_unique<CVornDatabase>(dir + "/manual.cfg", 1);
    if (h->db->IsFailed()) return nullptr;
    h->db->SetDatabaseNumber(1);
    h->db->OpenTreeNosFile();
    h->db->OpenHeaderFile();
    h->db->OpenDocumentList();
    SetVornSearchHost(h);
    return h;
  }();
  return host;
}

std::vector<uint32_t> Keys(unsigned field) {
  std::vector<uint32_t> keys;
  for (const char* w : kWords) keys.push_back(TheHost()->db->LookupWord(w, field));
  return keys;
}

#define NEED_MANUAL(state)                                                   \
  if (TheHost() == nullptr) {                                                \
    state.SkipWithError("no manual (scripts/fetch-pgdoc.sh, VORN_PGDOC_DIR)"); \
    return;                                                                  \
  }

void BM_LookupWord(benchmark::State& state) {
  NEED_MANUAL(state);
  CVornDatabase& db = *TheHost()->db;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.LookupWord(kWords[i++ % std::size(kWords)], 0));
  }
}
BENCHMARK(BM_LookupWord);

void BM_ReadWordSet(benchmark::State& state) {
  NEED_MANUAL(state);
  const std::vector<uint32_t> keys = Keys(0);
  size_t i = 0;
  int64_t texts = 0;
  for (auto _ : state) {
    CVornResultList list(1, keys[i++ % keys.size()]);  // not entered: read afresh
    texts += list.GetCount();
  }
  state.counters["texts/s"] = benchmark::Counter(static_cast<double>(texts), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadWordSet);

void BM_AndOrOfCachedSets(benchmark::State& state) {
  NEED_MANUAL(state);
  const std::vector<uint32_t> keys = Keys(0);
  for (uint32_t key : keys) CVornResultList(1, key).AddToCache();
  size_t i = 0;
  for (auto _ : state) {
    CVornResultList a(1, keys[i % keys.size()]), b(1, keys[(i * 7 + 3) % keys.size()]);
    ++i;
    CVornResultList both = a;
    both &= b;
    CVornResultList either = a;
    either |= b;
    benchmark::DoNotOptimize(both.GetCount() + either.GetCount());
  }
}
BENCHMARK(BM_AndOrOfCachedSets)->ThreadRange(1, 8)->UseRealTime();

void BM_PageOfALargeList(benchmark::State& state) {
  NEED_MANUAL(state);
  CVornResultList list(1, TheHost()->db->LookupWord("the", 0));
  const int32_t count = list.GetCount();
  int32_t page = 0;
  for (auto _ : state) {
    const int32_t first = (page++ * 10) % std::max(count - 10, 1);
    for (int32_t i = first; i < first + 10; ++i) benchmark::DoNotOptimize(list.GetAt(i));
  }
}
BENCHMARK(BM_PageOfALargeList);

void BM_TitleLines(benchmark::State& state) {
  NEED_MANUAL(state);
  CVornDatabase& db = *TheHost()->db;
  const uint32_t highest = db.GetHighestTextNumber();
  uint32_t t = 0;
  std::string title;
  for (auto _ : state) benchmark::DoNotOptimize(db.GetHeaderString(title, 1 + t++ % highest).size());
}
BENCHMARK(BM_TitleLines)->ThreadRange(1, 8)->UseRealTime();

// Broad searches a reader of the manual types, in the general field, each
// evaluated afresh under the server's default work budget (the word sets
// stay in the database's cache, as in the server).
// The last two are too large: the time they take to be refused.
const char* const kBroadSearches[] = {
    "t* /w1 t*", "a* /w3 t*", "t* ^ t*",   "t* /w2 s*",    "a* /w1 t*",
    "s* /w5 s*", "c* /w1 t*", "p* /s1 t*", "the /w2 of*", "*ion /w2 *ing",
    "* /s2 * /s2 * /s2 *",
    "t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t* /w1 t*"};

void BM_BroadSearch(benchmark::State& state) {
  NEED_MANUAL(state);
  const char* query = kBroadSearches[state.range(0)];
  state.SetLabel(query);
  int documents = 0;
  bool refused = false;
  uint64_t positions = 0;
  for (auto _ : state) {
    vorn::search::CVornParseSearch parser;
    std::unique_ptr<vorn::search::CVornSearch> tree = parser.Parse(query, 0, 1);
    if (!tree) {
      state.SkipWithError("does not parse");
      return;
    }
    vorn::search::QueryWorkBudget budget;
    {
      vorn::search::QueryWorkScope scope(budget);
      tree->PrepareTerms();
      CVornResultList list(1);
      tree->GetResultList(list, vorn::search::CVornSearch::kKeep);
      documents = list.GetCount();
    }
    refused = budget.Exceeded();
    positions = budget.GetPositions();
  }
  state.counters["documents"] = documents;
  state.counters["refused"] = refused ? 1 : 0;
  state.counters["positions"] = static_cast<double>(positions);
}
BENCHMARK(BM_BroadSearch)->DenseRange(0, std::size(kBroadSearches) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
