// Throughput of the textbase writers on synthetic input: word codes from the
// word tree, the sorting pass's builder (lists, positions, units), and the
// text store. The real-collection figures come from the indexer's benchmark.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "index/textbase/text_store.h"
#include "index/textbase/word_index_builder.h"
#include "index/textbase/word_tree.h"

namespace tb = vorn::textbase;

namespace {

// A temporary folder for one textbase. Objects that write through files must be declared after the
// Scratch, so that they are destroyed first and the folder is removed only when they are done with
// it.
struct Scratch {
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tbxbench.XXXXXX";
    // mkdtemp replaces the six X characters in place, which is why the path is a mutable string
    // and not a temporary.
    dir = ::mkdtemp(pattern.data());
    files.SetRoot(dir + "/root");
    files.SetTempFolder(dir);
  }
  ~Scratch() {
    // With an error code, remove_all reports failure instead of throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  tb::TextbaseFiles files;
};

// A vocabulary of 50000 words drawn with a skewed (Zipf-like) frequency.
std::vector<std::string> Words(size_t count) {
  // The fixed seed repeats the same sequence on each call, so the benchmarks share one input and
  // runs stay comparable.
  std::mt19937 rng(1);
  std::vector<std::string> vocabulary(50000);
  for (auto& w : vocabulary) {
    // Lengths run from 2 to 11. Repeats are kept: about a tenth of the entries have two letters,
    // and only 676 such words exist.
    const int len = 2 + static_cast<int>(rng() % 10);
    for (int i = 0; i < len; ++i) w.push_back(static_cast<char>('a' + rng() % 26));
  }
  std::vector<std::string> out(count);
  for (auto& w : out) {
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    // Cubing u favours low indexes: u = 0.5 gives 0.125 * 49999, entry 6249, so half the draws
    // come from the first eighth of the vocabulary.
    w = vocabulary[static_cast<size_t>(std::pow(u, 3) * (vocabulary.size() - 1))];
  }
  return out;
}

void BM_WordTree(benchmark::State& state) {
  const auto words = Words(1000000);
  for (auto _ : state) {
    // A new folder per pass makes the tree start empty; creating and removing it is part of the
    // measured time.
    Scratch s;
    tb::WordTree tree(s.files);
    for (const auto& w : words) benchmark::DoNotOptimize(tree.AddWordToTree(w));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}
BENCHMARK(BM_WordTree)->Unit(benchmark::kMillisecond);

void BM_WordIndexBuilder(benchmark::State& state) {
  const auto words = Words(1000000);
  Scratch prep;
  tb::WordTree tree(prep.files);
  std::vector<tb::MarkerItem> items;
  uint32_t text = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    // Word 0 opens text 1 and word 1000 opens text 2, giving 1000 texts. The text marker must
    // precede the words that belong to it.
    if (i % 1000 == 0) items.push_back({++text, tb::kMarkerTextStart});
    if (i % 15 == 14) items.push_back({0, tb::kMarkerSentence});
    // Fields cycle through 1, 2 and 3, the same three that get flags below.
    items.push_back({tb::WithField(tree.AddWordToTree(words[i]), 1 + i % 3), tb::kMarkerProximity});
  }
  tb::FieldFlagTable flags{};
  flags[1] = flags[2] = flags[3] = tb::kFieldProximity | 0x100;
  for (auto _ : state) {
    Scratch s;
    tb::WordIndexBuilder builder(s.files, flags);
    builder.Feed(items);
    builder.Finish();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}
BENCHMARK(BM_WordIndexBuilder)->Unit(benchmark::kMillisecond);

void BM_TextStore(benchmark::State& state) {
  const std::string page(20000, 'p');
  for (auto _ : state) {
    Scratch s;
    tb::TextStore store(s.files);
    for (uint32_t t = 1; t <= 5000; ++t) {
      store.SelectTextFile(t);
      store.WriteTextBytes(page.data(), page.size());
    }
    store.SelectTextFile(0);
  }
  state.SetBytesProcessed(state.iterations() * 5000 * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_TextStore)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
