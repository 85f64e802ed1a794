// The HTML handler on the indexer's path, over the PostgreSQL manual
// (scripts/fetch-pgdoc.sh, or VORN_PGDOC_DIR): tokenizing alone, indexing
// with stored texts into a sink that only counts, and highlighting.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "html/html_parse.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"
#include "interfaces/indexing_wrapper.h"
#include "support/text/sections.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> LoadManual() {
  std::string folder;
  if (const char* dir = std::getenv("VORN_PGDOC_DIR")) folder = dir;
  if (folder.empty()) folder = std::string(VORN_BENCH_SOURCE_DIR) + "/build/pgdoc/usr/share/doc/postgresql-doc-15/html";
  std::vector<std::string> pages;
  if (!fs::exists(folder)) return pages;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".html") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    pages.push_back(text.str());
  }
  return pages;
}

const std::vector<std::string>& Manual() {
  static const std::vector<std::string> pages = LoadManual();
  return pages;
}

std::int64_t ManualBytes() {
  std::int64_t bytes = 0;
  for (const std::string& page : Manual()) bytes += static_cast<std::int64_t>(page.size());
  return bytes;
}

// A small HTML project in a scratch folder, as an indexer would meet it.
class Project {
 public:
  Project() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/htmlbench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    std::ofstream(folder_ + "/web.cfg") << "[General Definitions]\nIndexName=Web\n[FileType1]\nFTD=html.ftd\n"
                                           "[File Names]\nINIFile=web.ini\n";
    std::ofstream(folder_ + "/web.ini") << "[FIELD0]\nNAME=General\n[FIELD1]\nNAME=Title\nFIELDRULES=EXPRESSIONS\n"
                                           "[FIELD2]\nNAME=Body\nFIELDRULES=EXPRESSIONS\n"
                                           "[FIELD3]\nNAME=Heading\nFIELDRULES=EXPRESSIONS\n"
                                           "[Titles]\nItems=1\n[Title Item 1]\nField=1\n";
    std::ofstream(folder_ + "/html.ftd") << "[Field1]\nTag Number=1\nTag Path 1=*<title>\n"
                                            "[Field2]\nTag Number=1\nTag Path 1=*<body>*\n"
                                            "[Field3]\nTag Number=1\nTag Path 1=*<h2>*\n";
    wrapper_ = std::make_unique<VornHTMLWrapper>(folder_ + "/web.cfg", 0);
    wrapper_->Initialize();
  }
  ~Project() {
    wrapper_.reset();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  VornHTMLWrapper* Wrapper() { return wrapper_.get(); }

 private:
  std::string folder_;
  std::unique_ptr<VornHTMLWrapper> wrapper_;
};

struct Counts {
  std::uint64_t words = 0;
  std::uint64_t bytes = 0;
};

VornIndexingWrapper CountingSink(Counts& counts) {
  VornIndexingWrapper sink;
  sink.m_context = &counts;
  sink.m_word = [](void* c, const char*, int, uint32_t, uint32_t, int) { ++static_cast<Counts*>(c)->words; };
  sink.m_textBytes = [](void* c, const char*, uint32_t n) { static_cast<Counts*>(c)->bytes += n; };
  return sink;
}

class Tokenizer : public VornParseHTMLFile {
 public:
  Tokenizer() { SetOptions(0xF); }
  void OnSection(VornSection* section) override { delete section; }
};

void BM_TokenizeManual(benchmark::State& state) {
  if (Manual().empty()) {
    state.SkipWithError("no manual: run scripts/fetch-pgdoc.sh");
    return;
  }
  Tokenizer parser;
  for (auto _ : state)
    for (const std::string& page : Manual()) benchmark::DoNotOptimize(parser.Parse(page.c_str()));
  state.SetBytesProcessed(state.iterations() * ManualBytes());
}
BENCHMARK(BM_TokenizeManual)->Unit(benchmark::kMillisecond);

// The markup alone: text runs are read but make no sections.
void BM_MarkupOnlyManual(benchmark::State& state) {
  if (Manual().empty()) {
    state.SkipWithError("no manual: run scripts/fetch-pgdoc.sh");
    return;
  }
  Tokenizer parser;
  parser.MakeSectionFromContents(0);
  for (auto _ : state)
    for (const std::string& page : Manual()) benchmark::DoNotOptimize(parser.Parse(page.c_str()));
  state.SetBytesProcessed(state.iterations() * ManualBytes());
}
BENCHMARK(BM_MarkupOnlyManual)->Unit(benchmark::kMillisecond);

void BM_IndexManual(benchmark::State& state) {
  if (Manual().empty()) {
    state.SkipWithError("no manual: run scripts/fetch-pgdoc.sh");
    return;
  }
  Project project;
  VornParseFile* parser = project.Wrapper()->GetIndexingParser();
  Counts counts;
  VornIndexingWrapper sink = CountingSink(counts);
  parser->SetIndexingWrapper(&sink);
  for (auto _ : state)
    for (const std::string& page : Manual()) benchmark::DoNotOptimize(parser->Parse(page.c_str()));
  state.SetBytesProcessed(state.iterations() * ManualBytes());
  state.counters["words"] = static_cast<double>(counts.words) / static_cast<double>(state.iterations());
  project.Wrapper()->FreeIndexingParser(parser);
}
BENCHMARK(BM_IndexManual)->Unit(benchmark::kMillisecond);

class Marker : public VornHitMarker {
 public:
  void MarkSection(VornSection* section, const CVornFieldList&) override {
    for (VornWord* word : section->GetWords())
      if (word->GetText() == "table") word->Mark();
  }
  void ResetMarking() override {}
};

void BM_HighlightManual(benchmark::State& state) {
  if (Manual().empty()) {
    state.SkipWithError("no manual: run scripts/fetch-pgdoc.sh");
    return;
  }
  Project project;
  VornParseFile* parser = project.Wrapper()->GetHighlightParser();
  Marker marker;
  VornHighlightWrapper request;
  request.SetSearch(&marker);
  parser->SetHighlightWrapper(&request);
  for (auto _ : state)
    for (const std::string& page : Manual()) benchmark::DoNotOptimize(parser->Parse(page.c_str()));
  state.SetBytesProcessed(state.iterations() * ManualBytes());
  project.Wrapper()->FreeHighlightParser(parser);
}
BENCHMARK(BM_HighlightManual)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
