// The index side of a parser on the indexer's hot path: documents cut into
// sections, every word sent to the sink with its breaks. The sink only
// counts, so what is measured is the parser's own work per word.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "interfaces/indexing_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_index.h"
#include "support/text/sections.h"

namespace {

// Paragraphs separated by blank lines, each one section.
class BenchIndexParser : public VornParseFile, public VornIndex {
 public:
  BenchIndexParser() : VornParseFile(nullptr), VornIndex(nullptr, 0) { SetPlainWrite(0); }
  VornIndexingWrapper* GetIndexingWrapper() const override { return VornParseFile::GetIndexingWrapper(); }
  int ParseInput(VornInput* input) override {
    OnStart();
    OnDocumentStart("bench");
    while (!input->AtEOF()) {
      std::string paragraph = input->GetUpTo(std::string("\n\n"), 1);
      OnContents(paragraph);
      SetNewParagraph(1);
    }
    OnDocumentEnd(nullptr, nullptr);
    return 1;
  }
  void OnSection(VornSection* section) override {
    IndexSection(section, GetFieldList(), 0, 1);
    delete section;
  }
};

std::string Document() {
  const char* words[] = {"The", "indexer", "reads", "e-mail", "addresses,", "numbers", "like", "3.14",
                         "and", "U.S.A.", "(in", "brackets).", "Sentences", "end", "here.", "caf\xC3\xA9"};
  std::string text;
  unsigned n = 0;
  for (int p = 0; p < 64; ++p) {
    if (p) text += "\n\n";
    for (int w = 0; w < 150; ++w) {
      if (w) text += ' ';
      text += words[(n = n * 1103515245u + 12345u) >> 16 & 15];
    }
  }
  return text;
}

void BM_IndexDocument(benchmark::State& state) {
  const std::string document = Document();
  uint64_t words = 0;
  VornIndexingWrapper sink;
  sink.m_context = &words;
  sink.m_word = [](void* c, const char*, int, uint32_t, uint32_t, int) { ++*static_cast<uint64_t*>(c); };
  BenchIndexParser parser;
  parser.SetIndexingWrapper(&sink);
  for (auto _ : state) parser.Parse(document.c_str());
  benchmark::DoNotOptimize(words);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexDocument);

}  // namespace

BENCHMARK_MAIN();
