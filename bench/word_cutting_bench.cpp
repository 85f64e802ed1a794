// Word cutting on the indexer's path: a section per paragraph, each real word
// stripped and mapped through the language pack, then the expression.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/text/sections.h"

namespace {

std::vector<std::string> Paragraphs() {
  const char* words[] = {"The", "indexer", "reads", "e-mail", "addresses,", "numbers", "like", "3.14",
                         "and", "U.S.A.", "(in", "brackets).", "Sentences", "end", "here.", "caf\xC3\xA9"};
  std::vector<std::string> paragraphs;
  // Unsigned arithmetic wraps by definition, so the generator yields the same text on each run.
  unsigned n = 0;
  for (int p = 0; p < 64; ++p) {
    std::string text;
    for (int w = 0; w < 150; ++w) {
      // Breaks the line before words 37, 74, 111 and 148; the outer test keeps word 0, also a
      // multiple of 37, from starting with a separator.
      if (w) text += (w % 37 == 0) ? "\n" : " ";
      // Steps the generator, then takes bits 16 to 19 as the index, since its lowest four bits
      // would repeat every 16 steps. The mask needs exactly 16 entries in words: the first step
      // gives 12345, whose upper bits are 0, hence "The".
      text += words[(n = n * 1103515245u + 12345u) >> 16 & 15];
    }
    paragraphs.push_back(std::move(text));
  }
  return paragraphs;
}

void CutAndIndex(benchmark::State& state, VornLangPackPtr pack) {
  const auto paragraphs = Paragraphs();
  std::size_t bytes = 0;
  // Counts UTF-8 bytes, separators included, so the accented word adds five.
  for (const auto& p : paragraphs) bytes += p.size();
  for (auto _ : state) {
    for (const auto& text : paragraphs) {
      VornSection section(nullptr, text, pack);
      section.ParseContents();
      for (const VornWord* word : section.GetWords()) {
        std::string w = word->GetStriptWord();
        pack->ToIndex(w);
        benchmark::DoNotOptimize(w.data());
      }
      std::string expression = section.MakeExpression();
      benchmark::DoNotOptimize(expression.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_CutDefaultPack(benchmark::State& state) { CutAndIndex(state, VornLangPack::GetDefault()); }
BENCHMARK(BM_CutDefaultPack);

}  // namespace

BENCHMARK_MAIN();
