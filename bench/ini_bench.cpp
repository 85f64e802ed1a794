// Reading many keys of a project-sized INI file: the in-memory form against
// one path-based read per key.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/ini_file.h"

namespace {

// Every section repeats the same key names, so a key is only unique together with its section; 20
// sections of 50 keys give 1000 entries.
std::string MakeText(int sections, int keys) {
  std::string text;
  for (int s = 0; s < sections; ++s) {
    text += "[Section " + std::to_string(s) + "]\n";
    for (int k = 0; k < keys; ++k) {
      text += "Key " + std::to_string(k) + "=value of key " + std::to_string(k) + "\n";
    }
    text += "\n";
  }
  return text;
}

void BM_InMemoryFind(benchmark::State& state) {
  const vorn::platform::IniFile file(MakeText(20, 50));
  int k = 0;
  for (auto _ : state) {
    // The case differs from the generated "[Section 7]" and "Key 0", so a hit needs matching that
    // ignores case. k++ % 50 cycles through keys 0 to 49.
    auto value = file.Find("SECTION 7", "key " + std::to_string(k++ % 50));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_InMemoryFind);

void BM_Parse(benchmark::State& state) {
  // Built before the loop so that only parsing is timed.
  const std::string text = MakeText(20, 50);
  for (auto _ : state) {
    vorn::platform::IniFile file(text);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse);

void BM_PathRead(benchmark::State& state) {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/vorn-ini-bench-XXXXXX";
  // mkstemp writes the chosen name over the X's in place, so path must be mutable.
  int fd = ::mkstemp(path.data());
  ::close(fd);
  // The temporary stream closes at the semicolon, flushing the text before the first read.
  std::ofstream(path) << MakeText(20, 50);
  int k = 0;
  for (auto _ : state) {
    auto value = vorn::platform::ReadIniString(path, "Section 7", "Key " + std::to_string(k++ % 50));
    benchmark::DoNotOptimize(value);
  }
  ::unlink(path.c_str());
}
BENCHMARK(BM_PathRead);

}  // namespace

BENCHMARK_MAIN();
