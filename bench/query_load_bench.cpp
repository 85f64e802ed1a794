// Sustained load on the query port of tarvind: the search site of
// scripts/demo.sh over the PostgreSQL manual, then many clients sending a
// mix of searches (titles, titles with passages, wildcard terms, proximity
// terms) one connection each, as the gateway does. A server that slows down
// or grows as it serves shows it here: the run prints the searches per
// second and tarvind's resident memory over its first and its last tenth.
// Then each kind of search alone with 8 clients, and one search of each
// kind at a time (median, 90th and 99th percentile). Built with SQLite
// (libsqlite3-dev), the same run then builds SQLite's FTS5 over the same
// pages (fts5_peer.h) and runs titles and passages (snippet()) on both
// sides, printing the ratio of our rate to FTS5's.
//
//   query_load_bench [searches] [clients ...]
//       searches: of each sustained run (default 20000, or
//                 VORN_LOAD_SEARCHES; 1000000 is the long figure);
//       clients: default 8 32
//   VORN_LOAD_ONLY=titles|passages|wildcard|proximity|phrase|leading: only
//       that kind, 400 searches one at a time, then with 8 clients for
//       `searches` searches (for a profiler).
// The kinds "phrase" (`foreign ^ key` and `index /w3 unique`) and "leading"
// (the leading wildcard `*ication`) are not in the mix: they time the
// position merge and the scan of every word of the table.
// The manual comes from VORN_PGDOC_DIR, else from scripts/fetch-pgdoc.sh;
// lighttpd must be installed (the site is the gateway's). The load average
// is printed with every figure: the machine may be shared.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "manual_site.h"
#ifdef VORN_BENCH_FTS5
#include "fts5_peer.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

enum Kind { kTitles, kPassages, kWildcard, kProximity, kPhrase, kLeading, kKinds };
const char* const kKindNames[kKinds] = {"titles", "passages", "wildcard", "proximity", "phrase", "leading"};

const std::vector<std::string> kWords = {"vacuum",    "trigger",    "replication", "index",     "function",
                                         "table",     "autovacuum", "checkpoint",  "tablespace", "collation",
                                         "sequence",  "cursor",     "schema",      "partition", "lock",
                                         "aggregate", "role",       "extension",   "encoding",  "json"};
// Wildcard terms: the "_&A&" mark takes every expansion without offering
// the choice page, so the answer is a result page.
const std::vector<std::string> kPatterns = {"vacu*_&A&", "trig*_&A&", "repl*_&A&", "tabl?_&A&",
                                            "coll*_&A&", "part*_&A&", "*lock_&A&", "ch?ckpoint_&A&"};
const std::vector<std::string> kNearTerms = {"vacuum near freeze", "create /w5 table", "foreign /w2 key",
                                             "index near scan",   "write /w3 log",    "lock /w10 table"};
const std::vector<std::string> kPhrases = {"foreign ^ key", "index /w3 unique"};

// Out of 20 searches of the mix: 11 titles, 4 passages, 2 wildcard, 3 proximity.
Kind MixKind(size_t i) {
  const size_t slot = i % 20;
  return slot < 11 ? kTitles : slot < 15 ? kPassages : slot < 17 ? kWildcard : kProximity;
}

// The query text of search i of a kind.
std::string TextOf(Kind kind, size_t i) {
  switch (kind) {
    case kTitles: return kWords[i % kWords.size()];
    case kPassages: return kWords[(i / 3) % kWords.size()];
    case kWildcard: return kPatterns[i % kPatterns.size()];
    case kPhrase: return kPhrases[i % kPhrases.size()];
    case kLeading: return "*ication_&A&";
    default: return kNearTerms[i % kNearTerms.size()];
  }
}

std::string Request(const std::string& project, Kind kind, size_t i) {
  const int listType = kind == kPassages ? 3 : 1;
  return "1\n" + project + "\n0\n0\n" + std::to_string(listType) + "\n10\n0\n" + TextOf(kind, i) + "\n";
}

bool IsResultPage(const std::string& page) {
  return page.find("Matching item") != std::string::npos || page.find("No matches found") != std::string::npos;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return "load " + one + " " + five + " " + fifteen;
}

// tarvind: the child of this process started from the build's bin folder.
pid_t FindServer() {
  const std::string program = std::string(VORN_BIN_DIR) + "/tarvind";
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string first;
    std::getline(cmdline, first, '\0');
    if (first != program) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    long parent = 0;
    stat >> pid >> comm >> state >> parent;
    if (parent == static_cast<long>(::getpid())) return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

double ResidentMB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

// `count` searches from `clients` threads; kind < 0: the mix. Prints the
// rate of the whole run and, for a sustained run, of its first and last
// tenth with the server's memory after each.
bool Run(const site_world::SiteWorld& site, pid_t server, int kind, size_t count, int clients, bool tenths,
         double* rate = nullptr) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::atomic<size_t> failed{0};
  const size_t tenth = std::max<size_t>(count / 10, 1);
  // Times at which the first tenth ended and the last tenth began.
  Clock::time_point firstEnd{}, lastBegin{};
  double firstMB = 0;
  std::atomic<bool> firstSeen{false}, lastSeen{false};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < count;) {
        const Kind k = kind < 0 ? MixKind(i) : static_cast<Kind>(kind);
        const std::string answer = site_world::Exchange(site.QueryPort(), Request(site.Project(), k, i));
        if (!IsResultPage(answer) && failed.fetch_add(1) == 0) {
          std::fprintf(stderr, "%s search %zu did not answer a result page: %.120s\n", kKindNames[k], i, answer.c_str());
        }
        const size_t finished = done.fetch_add(1) + 1;
        if (tenths && finished == tenth && !firstSeen.exchange(true)) {
          firstEnd = Clock::now();
          firstMB = ResidentMB(server);
        }
        if (tenths && finished == count - tenth && !lastSeen.exchange(true)) lastBegin = Clock::now();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const auto end = Clock::now();
  const double seconds = std::chrono::duration<double>(end - start).count();
  const char* name = kind < 0 ? "mix" : kKindNames[kind];
  std::printf("%-10s %2d clients %9zu searches %9.0f searches/s   (%s)\n", name, clients, count, count / seconds,
              LoadAverage().c_str());
  if (rate != nullptr) *rate = static_cast<double>(count) / seconds;
  if (tenths) {
    const double first = tenth / std::chrono::duration<double>(firstEnd - start).count();
    const double last = tenth / std::chrono::duration<double>(end - lastBegin).count();
    std::printf("           first tenth %9.0f searches/s, memory %6.1f MB\n", first, firstMB);
    std::printf("           last tenth  %9.0f searches/s, memory %6.1f MB\n", last, ResidentMB(server));
  }
  std::fflush(stdout);
  return failed.load() == 0;
}

bool OneAtATime(const site_world::SiteWorld& site, Kind kind, int count) {
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const auto begin = Clock::now();
    const std::string request = Request(site.Project(), kind, static_cast<size_t>(i));
    const std::string answer = site_world::Exchange(site.QueryPort(), request);
    if (!IsResultPage(answer)) {
      std::fprintf(stderr, "no result page for:\n%s\nanswer: %.400s\n", request.c_str(), answer.c_str());
      return false;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  std::printf("%-10s one at a time: median %.3f ms, p90 %.3f ms, p99 %.3f ms (%d searches; %s)\n",
              kKindNames[kind], Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 0.99), count,
              LoadAverage().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* fromEnvironment = std::getenv("VORN_LOAD_SEARCHES");
  const char* total = argc > 1 ? argv[1] : fromEnvironment;
  const size_t searches = total != nullptr ? std::max<size_t>(100, std::strtoull(total, nullptr, 10)) : 20000;
  int only = -1;
  if (const char* name = std::getenv("VORN_LOAD_ONLY")) {
    for (int k = 0; k < kKinds; ++k) {
      if (std::string(name) == kKindNames[k]) only = k;
    }
    if (only < 0) {
      std::fprintf(stderr,
                   "query_load_bench: VORN_LOAD_ONLY is one of titles, passages, wildcard, proximity, phrase, "
                   "leading\n");
      return 2;
    }
  }
  std::vector<int> clients;
  for (int a = 2; a < argc; ++a) clients.push_back(std::max(1, std::atoi(argv[a])));
  if (clients.empty()) clients = {8, 32};

  return WithManualSite("query_load_bench", [&](const site_world::SiteWorld& site) {
    const pid_t server = FindServer();
    if (server < 0) {
      std::fprintf(stderr, "query_load_bench: tarvind not found\n");
      return false;
    }
    std::printf("tarvind memory %.1f MB\n\n", ResidentMB(server));
    std::printf("server pid %d\n\n", static_cast<int>(server));
    std::fflush(stdout);
    if (only >= 0) return OneAtATime(site, static_cast<Kind>(only), 400) && Run(site, server, only, searches, 8, true);
    bool ok = true;
    // Each kind alone first, on a fresh server.
    const size_t each = std::min<size_t>(searches, 20000);
    for (int k = 0; k < kKinds && ok; ++k) ok = OneAtATime(site, static_cast<Kind>(k), 400);
    for (int k = 0; k < kKinds && ok; ++k) ok = Run(site, server, k, each, 8, false);
#ifdef VORN_BENCH_FTS5
    // The peer in the same run: FTS5 over the same pages, then each of the
    // two kinds again on both sides, one after the other.
    const std::string peer = std::filesystem::temp_directory_path() /
                             ("query_load_bench-fts5-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(peer);
    std::string reason;
    if (ok && fts5_peer::Build(site_world::FindManual(reason), peer)) {
      for (const Kind k : {kTitles, kPassages}) {
        double ours = 0;
        if (ok) ok = Run(site, server, k, each, 8, false, &ours);
        const double theirs =
            fts5_peer::Run(peer, [k](size_t i) { return TextOf(k, i); }, k == kPassages, each, 8);
        std::printf("%-10s  8 clients FTS5 in process %9.0f searches/s   ratio ours/FTS5 %.2f   (%s)\n",
                    kKindNames[k], theirs, theirs > 0 ? ours / theirs : 0.0, LoadAverage().c_str());
        std::fflush(stdout);
      }
    } else if (ok) {
      std::fprintf(stderr, "query_load_bench: the FTS5 peer could not be built\n");
    }
    std::filesystem::remove(peer);
#endif
    for (const int c : clients) {
      if (ok) ok = Run(site, server, -1, searches, c, true);
    }
    return ok;
  });
}
