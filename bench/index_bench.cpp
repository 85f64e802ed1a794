// Indexing the PostgreSQL manual (scripts/fetch-pgdoc.sh, or VORN_PGDOC_DIR)
// through DoIndexing of the indexer plug-in, with the HTML handler plug-in,
// on one core. Prints the documents, the input bytes, the seconds of the
// best run, MB/s, the peak resident memory and the textbase's size, with
// the index (everything but the stored texts) as a share of the input.
//
//   index_bench [runs]        (default 5; the first run also warms caches)
// With VORN_BENCH_KEEP set, the scratch project and its textbase stay.
#include <dlfcn.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/project/field_layout.h"
#include "support/util/registry.h"

namespace {

namespace fs = std::filesystem;
using DoIndexingFn = int (*)(const char*, uint32_t*);

std::string FindManual() {
  if (const char* dir = std::getenv("VORN_PGDOC_DIR"); dir && *dir) return dir;
  const std::string cached = std::string(VORN_BENCH_SOURCE_DIR) + "/build/pgdoc/usr/share/doc/postgresql-doc-15/html";
  if (fs::exists(cached + "/index.html")) return cached;
  const std::string command = "bash '" + std::string(VORN_BENCH_SOURCE_DIR) + "/scripts/fetch-pgdoc.sh'";
  std::string last;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) last = line;
    ::pclose(pipe);
  }
  while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
  return fs::exists(last + "/index.html") ? last : std::string();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

uint64_t FolderBytes(const std::string& folder, bool index_only) {
  uint64_t bytes = 0;
  for (const char* sub : {"TEXT", "WORDS", "INDEX", "PRELOAD"}) {
    const fs::path top = fs::path(folder) / sub;
    if (!fs::exists(top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      // The stored documents: TEXT/TEXT%04d.TBX.
      if (index_only && name.size() == 12 && name.compare(0, 4, "TEXT") == 0 && std::isdigit(name[4])) continue;
      bytes += entry.file_size();
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string manual = FindManual();
  if (manual.empty()) {
    std::fprintf(stderr, "index_bench: no manual (run scripts/fetch-pgdoc.sh or set VORN_PGDOC_DIR)\n");
    return 1;
  }
  size_t documents = 0;
  uint64_t input = 0;
  for (const auto& entry : fs::directory_iterator(manual)) {
    if (entry.path().extension() != ".html") continue;
    ++documents;
    input += entry.file_size();
  }

  // One core, as the indexer runs on the server's one update thread.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  sched_setaffinity(0, sizeof one, &one);

  // A scratch project: settings store, the HTML handler, standard fields.
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/index-bench-XXXXXX";
  if (!::mkdtemp(dir.data())) return 1;
  ::setenv("VORN_REGISTRY", (dir + "/registry.reg").c_str(), 1);
  SetVornValue("Divezov Uzoro\\HTML", "Path", std::string(VORN_BENCH_BIN_DIR) + "/libSorvel.so");
  WriteText(dir + "/manual.cfg",
            "[General Definitions]\nIndexName=manual\nIndexFolder=" + dir +
                "/index\nFile Types=1\n\n[FileType1]\nName=HTML Files\nFTD=manual.ftd\nFormat=HTML\n\n"
                "[File Names]\nINIFile=manual.ini\nIDXFile=manual.idx\nTempFolder=" + dir + "/tmp\n");
  WriteStandardFieldFiles(dir + "/manual.ini", dir + "/manual.ftd");
  WriteText(dir + "/manual.idx", "\n[File Type List]\nFile Types=1\n\"HTML Files\",*.html\n\n[Files to Index]\n\n"
                                 "[HTML Files]\nD," + manual + "\n\n");

  void* plugin = ::dlopen((std::string(VORN_BENCH_BIN_DIR) + "/libindex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto do_indexing = plugin ? reinterpret_cast<DoIndexingFn>(::dlsym(plugin, "DoIndexing")) : nullptr;
  if (!do_indexing) {
    std::fprintf(stderr, "index_bench: %s\n", ::dlerror());
    return 1;
  }

  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const int ok = do_indexing((dir + "/manual.cfg").c_str(), nullptr);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      std::fprintf(stderr, "index_bench: DoIndexing failed; see %s/manual.log\n", dir.c_str());
      return 1;
    }
  }
  std::sort(seconds.begin(), seconds.end());
  const double best = seconds.front();
  const double median = seconds[seconds.size() / 2];
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const uint64_t total = FolderBytes(dir + "/index", false);
  const uint64_t index = FolderBytes(dir + "/index", true);

  std::printf("documents        %zu\n", documents);
  std::printf("input bytes      %llu\n", static_cast<unsigned long long>(input));
  std::printf("seconds          %.3f (best of %d; median %.3f)\n", best, runs, median);
  std::printf("MB/s             %.1f\n", input / 1e6 / best);
  std::printf("peak memory      %.1f MB\n", usage.ru_maxrss / 1024.0);
  std::printf("textbase bytes   %llu (stored texts %llu, index %llu = %.1f%% of the input)\n",
              static_cast<unsigned long long>(total), static_cast<unsigned long long>(total - index),
              static_cast<unsigned long long>(index), 100.0 * index / input);
  if (std::getenv("VORN_BENCH_KEEP")) {
    std::printf("kept             %s\n", dir.c_str());
  } else {
    fs::remove_all(dir);
  }
  return 0;
}
