// The HTML handler on the indexer's path, over the PostgreSQL manual
// (scripts/fetch-pgdoc.sh, or VORN_PGDOC_DIR): tokenizing alone, indexing
// with stored texts into a sink that only counts, and highlighting. Then
// pages made to hurt, at growing sizes, whose time must grow in proportion
// to their size (the "BigO" lines of the complexity fits): tags left open
// as valid HTML leaves them, deep nesting, one long paragraph for the
// first words and passages, and a tag of many repeated attributes.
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

using vorn::html::VornHTMLWrapper;
using vorn::html::VornParseHTMLFile;

namespace {

namespace fs = std::filesystem;

// Reads each .html page directly inside the folder into memory whole, so the benchmarks parse from
// strings and time no disk reads. A folder that does not exist gives an empty list, which the
// callers turn into a skip.
std::vector<std::string> LoadManual() {
  std::string folder;
  if (const char* dir = std::getenv("VORN_PGDOC_DIR")) folder = dir;
  // An empty VORN_PGDOC_DIR counts as unset and falls back to the folder under the source tree.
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

// The pages are loaded on the first call and kept for the life of the process. Each benchmark over
// the manual calls this for its empty check before its loop starts, which keeps the loading out of
// the timed part.
const std::vector<std::string>& Manual() {
  static const std::vector<std::string> pages = LoadManual();
  return pages;
}

// The bytes of one pass over all pages. Multiplied by the iteration count, since one iteration
// parses the whole manual.
std::int64_t ManualBytes() {
  std::int64_t bytes = 0;
  for (const std::string& page : Manual()) bytes += static_cast<std::int64_t>(page.size());
  return bytes;
}

// A small HTML project in a scratch folder, as an indexer would meet it.
class Project {
 public:
  // Writes the three settings files, then builds the wrapper from them. If the folder can't be
  // made, both members stay empty and the destructor has nothing to remove.
  Project() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/htmlbench-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string, and it holds
    // the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    // Each stream is a temporary that is closed at the end of its statement, so the text is out of
    // the stream's buffer before the wrapper is given the path of web.cfg.
    std::ofstream(folder_ + "/web.cfg") << "[General Definitions]\nIndexName=Web\n[FileType1]\nFTD=html.ftd\n"
                                           "[File Names]\nINIFile=web.ini\n";
    std::ofstream(folder_ + "/web.ini") << "[FIELD0]\nNAME=General\n[FIELD1]\nNAME=Title\nFIELDRULES=EXPRESSIONS\n"
                                           "[FIELD2]\nNAME=Body\nFIELDRULES=EXPRESSIONS\n"
                                           "[FIELD3]\nNAME=Heading\nFIELDRULES=EXPRESSIONS\n"
                                           "[Titles]\nItems=1\n[Title Item 1]\nField=1\n";
    // The numbers tie the two files together: Field1 here is FIELD1 (Title) in web.ini, Field2 is
    // Body and Field3 is Heading. FIELD0 has no tag path.
    std::ofstream(folder_ + "/html.ftd") << "[Field1]\nTag Number=1\nTag Path 1=*<title>\n"
                                            "[Field2]\nTag Number=1\nTag Path 1=*<body>*\n"
                                            "[Field3]\nTag Number=1\nTag Path 1=*<h2>*\n";
    wrapper_ = std::make_unique<VornHTMLWrapper>(folder_ + "/web.cfg", 0);
    wrapper_->Initialize();
  }
  ~Project() {
    // The wrapper goes first, while its files still exist. Left to the member's own destruction,
    // it would outlive the folder. The error code keeps remove_all from throwing out of a
    // destructor.
    wrapper_.reset();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }
  // The pointer is borrowed: it is valid only while this Project lives.
  VornHTMLWrapper* Wrapper() { return wrapper_.get(); }

 private:
  std::string folder_;
  std::unique_ptr<VornHTMLWrapper> wrapper_;
};

// Running totals over all iterations of one run. The benchmarks divide by the iteration count to
// report figures per pass.
struct Counts {
  std::uint64_t words = 0;
  std::uint64_t bytes = 0;
};

// The sink keeps the address of counts, so the caller's Counts must outlive every parse that uses
// the sink. The callbacks capture nothing and reach the totals through the context pointer.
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
  // The section passed in belongs to this method. Without the delete, every section of every pass
  // would leak.
  void OnSection(VornSection* section) override { delete section; }
};

void BM_TokenizeManual(benchmark::State& state) {
  if (Manual().empty()) {
    state.SkipWithError("no manual: run scripts/fetch-pgdoc.sh");
    return;
  }
  // One parser serves all pages and iterations, so its construction is not timed.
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
  // The other steps match BM_TokenizeManual, so the difference between the two results is the cost
  // of making sections from text.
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
  // The parser comes from the wrapper and must go back to it through FreeIndexingParser before
  // project is destroyed.
  VornParseFile* parser = project.Wrapper()->GetIndexingParser();
  Counts counts;
  VornIndexingWrapper sink = CountingSink(counts);
  parser->SetIndexingWrapper(&sink);
  for (auto _ : state)
    for (const std::string& page : Manual()) benchmark::DoNotOptimize(parser->Parse(page.c_str()));
  state.SetBytesProcessed(state.iterations() * ManualBytes());
  // Words per pass over the manual. The count starts at zero in each run because counts is local
  // to the function.
  state.counters["words"] = static_cast<double>(counts.words) / static_cast<double>(state.iterations());
  project.Wrapper()->FreeIndexingParser(parser);
}
BENCHMARK(BM_IndexManual)->Unit(benchmark::kMillisecond);

// Stands in for a search with the single hit word "table", compared exactly as GetText returns it
// and in whatever field it appears. It keeps no state, so ResetMarking has nothing to do.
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
  // The request holds on to the marker and the parser to the request, so both are declared before
  // the loop and live until the parser is freed.
  request.SetSearch(&marker);
  parser->SetHighlightWrapper(&request);
  for (auto _ : state)
    for (const std::string& page : Manual()) benchmark::DoNotOptimize(parser->Parse(page.c_str()));
  state.SetBytesProcessed(state.iterations() * ManualBytes());
  project.Wrapper()->FreeHighlightParser(parser);
}
BENCHMARK(BM_HighlightManual)->Unit(benchmark::kMillisecond);

// ---- Pages made to hurt ------------------------------------------------------

// About 8 tags a block, none of them closed but the lists and tables: n
// blocks hold about 8n tags that valid HTML leaves open.
std::string UnclosedTagsPage(int blocks) {
  // Each block leaves 8 tags open: one p, two li, two tr and three td. Its ul and table are
  // closed.
  std::string page = "<html><head><title>unclosed</title></head><body>";
  for (int i = 0; i < blocks; ++i)
    page += "<p>para " + std::to_string(i) +
            " text <ul><li>item a<li>item b</ul><table><tr><td>c1<td>c2<tr><td>c3</table>";
  return page + "</body></html>";
}

// Takes the tag name without brackets and puts all the text at the innermost level: "div" with
// depth 2 gives <div><div> text body</div></div>.
std::string NestedPage(const std::string& tag, int depth) {
  std::string page = "<html><head><title>t</title></head><body>";
  for (int i = 0; i < depth; ++i) page += "<" + tag + ">";
  page += " text body";
  for (int i = 0; i < depth; ++i) page += "</" + tag + ">";
  return page + "</body></html>";
}

std::string OneParagraphPage(int words) {
  // A page of 100 words or fewer would have no hit. The sizes registered below start at 5000.
  std::string page = "<html><head><title>fw</title></head><body><p>";
  // The hit of the passage ("table", see Marker) is the 100th word.
  for (int i = 0; i < words; ++i) page += (i == 100 ? std::string("table") : "w" + std::to_string(i)) + " ";
  return page + "</p></body></html>";
}

// One tag of many attributes, one name given again and again, the last
// time with a long value.
std::string RepeatedAttributesPage(int repeats) {
  // Each repeat adds 17 bytes, and its quoted value holds "<base", a tag start that must be read
  // as plain text. The rest of the page is a fixed 2019 bytes, so 250 repeats give 6269 bytes.
  std::string page = "<base";
  for (int i = 0; i < repeats; ++i) page += " href=\"<base\" a=b";
  return page + " href=\"" + std::string(2000, 'x') + "\"> text";
}

// Parses one page per iteration. The page and the project are built before the loop, so neither is
// timed.
void IndexPage(benchmark::State& state, const std::string& page) {
  Project project;
  VornParseFile* parser = project.Wrapper()->GetIndexingParser();
  Counts counts;
  VornIndexingWrapper sink = CountingSink(counts);
  parser->SetIndexingWrapper(&sink);
  for (auto _ : state) benchmark::DoNotOptimize(parser->Parse(page.c_str()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
  // The fit runs against the page's bytes, not the benchmark's argument, which counts tags, levels
  // or repeats.
  state.SetComplexityN(static_cast<std::int64_t>(page.size()));
  state.counters["stored"] = static_cast<double>(counts.bytes) / static_cast<double>(state.iterations());
  project.Wrapper()->FreeIndexingParser(parser);
}

void HighlightPage(benchmark::State& state, const std::string& page, VornHighlightWrapper::HighlightType type,
                   int words) {
  Project project;
  VornParseFile* parser = project.Wrapper()->GetHighlightParser();
  Marker marker;
  VornHighlightWrapper request;
  request.SetSearch(&marker);
  request.SetType(type);
  request.SetWordsNumber(words);
  for (auto _ : state) {
    // One request serves every iteration, so it is reset and attached again before each parse and
    // detached after it. These calls are inside the loop and count in the measured time.
    request.ResetCollection();
    parser->SetHighlightWrapper(&request);
    benchmark::DoNotOptimize(parser->Parse(page.c_str()));
    parser->SetHighlightWrapper(nullptr);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
  state.SetComplexityN(static_cast<std::int64_t>(page.size()));
  project.Wrapper()->FreeHighlightParser(parser);
}

void BM_IndexUnclosedTags(benchmark::State& state) {
  // The argument is the number of open tags, at 8 a block: 10000 gives 1250 blocks.
  IndexPage(state, UnclosedTagsPage(static_cast<int>(state.range(0)) / 8));
}
// Between the two ends the library picks powers of the multiplier, not doublings of the first
// size: 10000, 16384, 32768, 65536 and 80000.
BENCHMARK(BM_IndexUnclosedTags)->RangeMultiplier(2)->Range(10000, 80000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_HighlightUnclosedTags(benchmark::State& state) {
  HighlightPage(state, UnclosedTagsPage(static_cast<int>(state.range(0)) / 8), VornHighlightWrapper::kWholeDocument,
                0);
}
BENCHMARK(BM_HighlightUnclosedTags)->RangeMultiplier(2)->Range(10000, 80000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_IndexNestedDiv(benchmark::State& state) { IndexPage(state, NestedPage("div", static_cast<int>(state.range(0)))); }
BENCHMARK(BM_IndexNestedDiv)->RangeMultiplier(2)->Range(2000, 16000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Unlike div, title is named in a tag path of html.ftd (Field1), so this nests a tag that the
// field settings refer to.
void BM_HighlightNestedTitle(benchmark::State& state) {
  HighlightPage(state, NestedPage("title", static_cast<int>(state.range(0))), VornHighlightWrapper::kWholeDocument, 0);
}
BENCHMARK(BM_HighlightNestedTitle)->RangeMultiplier(2)->Range(4000, 32000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The first words and the passage of a page of one paragraph: the answer
// is cut near the start, whatever the paragraph's length.
void BM_FirstWordsOneParagraph(benchmark::State& state) {
  HighlightPage(state, OneParagraphPage(static_cast<int>(state.range(0))), VornHighlightWrapper::kFirstWords, 200);
}
// No complexity fit here, as the time should stay flat. The bytes per second then rise with the
// page size, so compare the times instead.
BENCHMARK(BM_FirstWordsOneParagraph)->RangeMultiplier(4)->Range(5000, 320000)->Unit(benchmark::kMicrosecond);

void BM_PassageOneParagraph(benchmark::State& state) {
  // The hit has 100 words ahead of it, more than the 45 asked for.
  HighlightPage(state, OneParagraphPage(static_cast<int>(state.range(0))), VornHighlightWrapper::kFirstHitPassage,
                45);
}
BENCHMARK(BM_PassageOneParagraph)->RangeMultiplier(4)->Range(5000, 320000)->Unit(benchmark::kMicrosecond);

void BM_IndexRepeatedAttributes(benchmark::State& state) {
  IndexPage(state, RepeatedAttributesPage(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_IndexRepeatedAttributes)->RangeMultiplier(2)->Range(250, 2000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

// Expands to main, which reads the library's own flags such as --benchmark_filter, so it has to
// stand outside the namespace.
BENCHMARK_MAIN();
