// Indexing the PostgreSQL manual (scripts/fetch-pgdoc.sh, or VORN_PGDOC_DIR)
// through DoIndexing of the indexer plug-in, with the HTML handler plug-in,
// side by side with swish-e over the same folder in the same run
// (bench/setup-swish-e.sh installs Debian's swish-e; without it only our
// figures are printed). Each is timed on one core, on all cores with the
// indexer's pass 1 on one thread, and on all cores, in rounds of one run of
// each side (the side that goes first alternating; one untimed run of each
// warms the caches first). Prints every round, then per setting the median
// and range of either side's seconds and of the rounds' ratios, MB/s,
// processor time, the bytes written, the peak resident memory of either
// side (swish-e's through GNU time, /usr/bin/time), the textbase's size
// with the index (everything but the stored texts) as a share of the
// input, and the load average.
//
//   index_bench [rounds]        (default 5)
// With VORN_BENCH_KEEP set, the scratch project and its textbase stay.
// VORN_BENCH_PLUGINS names another folder holding libindex.so and
// libSorvel.so (another build's, to compare two indexers on one machine).
#include <dlfcn.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/pgdoc.h"
#include "support/project/field_layout.h"
#include "spread.h"
#include "support/util/registry.h"

namespace {

namespace fs = std::filesystem;
using DoIndexingFn = int (*)(const char*, uint32_t*);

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

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The processors the bench was started on (its affinity set): "all cores"
// means those, and "one core" the first of them, so that a bench pinned
// beside another one (taskset) stays where it was put.
const cpu_set_t& StartingCores() {
  static const cpu_set_t start = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
      for (long c = 0; c < std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)); ++c) CPU_SET(static_cast<int>(c), &set);
    }
    return set;
  }();
  return start;
}

void UseCores(bool all) {
  cpu_set_t set = StartingCores();
  if (!all) {
    CPU_ZERO(&set);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &StartingCores())) {
        CPU_SET(c, &set);
        break;
      }
    }
  }
  sched_setaffinity(0, sizeof set, &set);
}

// User and system time of every thread of this process so far.
double ProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of the finished child processes (swish-e) so far.
double ChildProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Bytes this process has handed to write calls so far (/proc/self/io
// "wchar"): what the indexer writes, whether or not it reaches the disk.
uint64_t BytesWritten() {
  std::ifstream in("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (in >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

// Seconds `step` takes, with the processor seconds `clock` counts for it
// in `cpu`; -1 when it fails.
template <class Step, class Clock>
double Timed(Step step, Clock clock, double& cpu) {
  const double cpuBefore = clock();
  const auto start = std::chrono::steady_clock::now();
  if (!step()) return -1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu = clock() - cpuBefore;
  return seconds;
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// Peak resident memory of this process.
double PeakMB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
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

  // A scratch project: settings store, the HTML handler, standard fields.
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/index-bench-XXXXXX";
  if (!::mkdtemp(dir.data())) return 1;
  ::setenv("VORN_REGISTRY", (dir + "/registry.reg").c_str(), 1);
  const char* pluginsOverride = std::getenv("VORN_BENCH_PLUGINS");
  const std::string plugins = pluginsOverride && *pluginsOverride ? pluginsOverride : VORN_BENCH_BIN_DIR;
  SetVornValue("Divezov Uzoro\\HTML", "Path", plugins + "/libSorvel.so");
  WriteText(dir + "/manual.cfg",
            "[General Definitions]\nIndexName=manual\nIndexFolder=" + dir +
                "/index\nFile Types=1\n\n[FileType1]\nName=HTML Files\nFTD=manual.ftd\nFormat=HTML\n\n"
                "[File Names]\nINIFile=manual.ini\nIDXFile=manual.idx\nTempFolder=" + dir + "/tmp\n");
  WriteStandardFieldFiles(dir + "/manual.ini", dir + "/manual.ftd");
  WriteText(dir + "/manual.idx", "\n[File Type List]\nFile Types=1\n\"HTML Files\",*.html\n\n[Files to Index]\n\n"
                                 "[HTML Files]\nD," + manual + "\n\n");

  void* plugin = ::dlopen((plugins + "/libindex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto do_indexing = plugin ? reinterpret_cast<DoIndexingFn>(::dlsym(plugin, "DoIndexing")) : nullptr;
  if (!do_indexing) {
    std::fprintf(stderr, "index_bench: %s\n", ::dlerror());
    return 1;
  }

  const auto ours = [&] {
    if (do_indexing((dir + "/manual.cfg").c_str(), nullptr)) return true;
    std::fprintf(stderr, "index_bench: DoIndexing failed; see %s/manual.log\n", dir.c_str());
    return false;
  };
  // swish-e over the same files, its index in the scratch folder.
  const bool haveSwish = std::system("command -v swish-e >/dev/null 2>&1") == 0;
  WriteText(dir + "/swish.conf", "IndexDir " + manual + "\nIndexOnly .html\nIndexContents HTML* .html\nIndexFile " +
                                     dir + "/swish.index\n");
  // Its peak memory through GNU time: a child's own peak is not what
  // getrusage gives for it, since a forked child starts out with this
  // process's resident pages, and the figure outlives the exec.
  const bool haveTime = ::access("/usr/bin/time", X_OK) == 0;
  const std::string swishPeakFile = dir + "/swish.peak";
  const std::string swishCommand = (haveTime ? "/usr/bin/time -f %M -o '" + swishPeakFile + "' " : std::string()) +
                                   "swish-e -c '" + dir + "/swish.conf' -v 0 >/dev/null 2>&1";
  double swishPeakMB = 0;
  const auto swish = [&] {
    if (std::system(swishCommand.c_str()) != 0) return false;
    double kilobytes = 0;
    if (haveTime && std::ifstream(swishPeakFile) >> kilobytes) swishPeakMB = std::max(swishPeakMB, kilobytes / 1024);
    return true;
  };

  // One core, then all cores with pass 1 on one thread (as before parse
  // threads), then all cores with every processor parsing. In each, rounds
  // of one run of each side, the side that goes first alternating, so that
  // load that comes and goes falls on both; a round's ratio is read between
  // its two runs.
  struct Setting {
    const char* name;
    bool allCores;
    uint32_t threads;  // "MaxIndexingThreads": 0 for every processor
  };
  const Setting settings[] = {{"one core", false, 0}, {"all, 1 thread", true, 1}, {"all cores", true, 0}};
  struct Row {
    const char* cores;
    std::vector<double> ours, swish, ratio, oursCpu, swishCpu;
    double written;  // bytes our runs wrote, per run
    std::string loadBefore, loadAfter;
    double peakMB;  // our peak resident memory after this setting's runs
  };
  std::vector<Row> rows;
  for (const Setting& setting : settings) {
    UseCores(setting.allCores);
    SetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::MAX_INDEXING_THREADS, setting.threads);
    // Both sides once first, untimed, to warm the caches with the manual
    // (on one core, so that our peak after it is still one thread's).
    if (rows.empty() && (!ours() || (haveSwish && !swish()))) return 1;
    Row row{setting.name, {}, {}, {}, {}, {}, 0, LoadAverage(), "", 0};
    const uint64_t writtenBefore = BytesWritten();
    for (int run = 0; run < runs; ++run) {
      double oursCpu = 0, swishCpu = 0, oursTime = 0, swishTime = 0;
      const auto runOurs = [&] { return (oursTime = Timed(ours, ProcessorSeconds, oursCpu)) >= 0; };
      const auto runSwish = [&] {
        return !haveSwish || (swishTime = Timed(swish, ChildProcessorSeconds, swishCpu)) >= 0;
      };
      const bool swishFirst = run % 2 == 1;
      if (!(swishFirst ? runSwish() && runOurs() : runOurs() && runSwish())) return 1;
      row.ours.push_back(oursTime);
      row.oursCpu.push_back(oursCpu);
      if (haveSwish) {
        row.swish.push_back(swishTime);
        row.swishCpu.push_back(swishCpu);
        row.ratio.push_back(oursTime / swishTime);
        std::printf("round %d %-14s ours %.3f s, swish-e %.3f s: %.2f x   (%s first; load %s)\n", run + 1,
                    setting.name, oursTime, swishTime, oursTime / swishTime, swishFirst ? "swish-e" : "ours",
                    LoadAverage().c_str());
        std::fflush(stdout);
      }
    }
    row.written = static_cast<double>(BytesWritten() - writtenBefore) / runs;
    row.loadAfter = LoadAverage();
    row.peakMB = PeakMB();
    rows.push_back(row);
  }
  const uint64_t total = FolderBytes(dir + "/index", false);
  const uint64_t index = FolderBytes(dir + "/index", true);

  std::printf("\ndocuments        %zu\n", documents);
  std::printf("input bytes      %llu\n", static_cast<unsigned long long>(input));
  for (const Row& row : rows) {
    const Spread ours = SpreadOf(row.ours);
    std::printf("%-16s ours %.3f s median of %d (%.3f-%.3f; %.1f MB/s; %.2f s of processor time, %.1f MB written = "
                "%.2f x the input)",
                row.cores, ours.median, runs, ours.low, ours.high, input / 1e6 / ours.median, Mean(row.oursCpu),
                row.written / 1e6, row.written / input);
    if (haveSwish) {
      const Spread swish = SpreadOf(row.swish), ratio = SpreadOf(row.ratio);
      std::printf(", swish-e %.3f s (%.3f-%.3f; %.2f s of processor time): ours/swish-e %.2f x median (%.2f-%.2f), "
                  "processor time %.2f x",
                  swish.median, swish.low, swish.high, Mean(row.swishCpu), ratio.median, ratio.low, ratio.high,
                  Mean(row.oursCpu) / Mean(row.swishCpu));
    } else {
      std::printf(", swish-e not run (bench/setup-swish-e.sh)");
    }
    std::printf("   (load %s, then %s)\n", row.loadBefore.c_str(), row.loadAfter.c_str());
  }
  // Peak resident memory only grows: after the one-core setting it is that
  // of one indexing thread, after the last that of the parse threads.
  std::printf("peak memory      ours %.1f MB on one core, %.1f MB on all cores", rows.front().peakMB,
              rows.back().peakMB);
  if (haveSwish && haveTime) std::printf(", swish-e %.1f MB", swishPeakMB);
  std::printf("\n");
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
