// Sustained load on the query port of tarvind: the search site of
// scripts/demo.sh over the PostgreSQL manual, then many clients sending a
// mix of searches (titles, titles with passages, wildcard terms, proximity
// terms) one connection each, as the gateway does. A server that slows down
// or grows as it serves shows it here: the run prints the searches per
// second and tarvind's resident memory over its first and its last tenth.
// Before that, one search of each kind at a time (median, 90th and 99th
// percentile) and each kind alone with 8 clients. Built with SQLite
// (libsqlite3-dev), the same run builds SQLite's FTS5 over the same pages
// (fts5_peer.h) and measures, side by side with 8 clients, the kinds FTS5
// answers the same way: single words, a mix (a word, two words, a phrase,
// a wildcard, a proximity search), phrases, proximity (FTS5's NEAR),
// wildcards (FTS5's prefixes), and passages (snippet()) of the words and of
// the mix; ten a page on both sides. The sides take turns in rounds, the
// one that goes first alternating; the run prints each round and then per
// kind the median and range of either side's rate and of the ratio.
//
//   query_load_bench [searches] [clients ...]
//       searches: of each sustained run (default 20000, or
//                 VORN_LOAD_SEARCHES; 1000000 is the long figure), and of
//                 each kind alone and each side of a round (at most 20000);
//       clients: default 8 32
//   VORN_LOAD_ROUNDS: the rounds side by side with FTS5 (default 5), after a
//       round 0 that warms both sides and is not counted.
//   VORN_LOAD_ONLY=titles|passages|wildcard|proximity|phrase|leading: only
//       that kind, 400 searches one at a time, then with 8 clients for
//       `searches` searches (for a profiler); VORN_LOAD_ONLY=peer: only the
//       rounds side by side with FTS5.
// The kinds "phrase" (`foreign ^ key` and `index /w3 unique`) and "leading"
// (the leading wildcard `*ication`) are not in the sustained mix: they time
// the position merge and the scan of every word of the table.
// The manual comes from VORN_PGDOC_DIR, else from scripts/fetch-pgdoc.sh;
// lighttpd must be installed (the site is the gateway's). The load average
// is printed with every figure: the machine may be shared.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "manual_site.h"
#include "spread.h"
#ifdef VORN_BENCH_FTS5
#include "fts5_peer.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

enum Kind { kTitles, kPassages, kWildcard, kProximity, kPhrase, kLeading, kKinds };
const char* const kKindNames[kKinds] = {"titles", "passages", "wildcard", "proximity", "phrase", "leading"};

// Titles (and passages) asked a page, on our side and FTS5's.
constexpr int kPerPage = 10;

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

// A new search for `text`: ten titles a page, with the passage around
// each one's first hit when `passages` (list type 3).
std::string Request(const std::string& project, const std::string& text, bool passages) {
  return "1\n" + project + "\n0\n0\n" + (passages ? "3" : "1") + "\n" + std::to_string(kPerPage) + "\n0\n" + text +
         "\n";
}

std::string Request(const std::string& project, Kind kind, size_t i) {
  return Request(project, TextOf(kind, i), kind == kPassages);
}

// The kinds measured side by side with FTS5: query texts that FTS5 answers
// the same way (fts5_peer::MatchOf), the same texts in the same order on
// both sides. Wildcards are prefixes only, proximity is `/wN` only (FTS5
// knows neither other patterns nor order).
const std::vector<std::string> kTwoWords = {"vacuum freeze", "trigger function", "index scan",  "replication slot",
                                            "foreign key",   "lock table",       "role member", "json path"};
const std::vector<std::string> kPeerPhrases = {"foreign ^ key",   "primary ^ key", "query ^ planner",
                                               "access ^ method", "data ^ type",   "shared ^ memory"};
const std::vector<std::string> kPeerNear = {"create /w5 table", "foreign /w2 key",  "index /w4 scan",
                                            "write /w3 log",    "lock /w10 table",  "vacuum /w5 freeze"};
const std::vector<std::string> kPrefixes = {"vacu*_&A&", "trig*_&A&", "repl*_&A&",  "coll*_&A&",
                                            "part*_&A&", "check*_&A&", "encod*_&A&", "tabl*_&A&"};

// The mix: a word, two words, a phrase, a wildcard, a proximity search.
std::string MixText(size_t i) {
  const std::vector<std::string>* const lists[] = {&kWords, &kTwoWords, &kPeerPhrases, &kPrefixes, &kPeerNear};
  const std::vector<std::string>& list = *lists[i % 5];
  return list[(i / 5) % list.size()];
}

struct PeerKind {
  const char* name;
  std::string (*text)(size_t);
  bool passages;
};
const PeerKind kPeerKinds[] = {
    {"words", [](size_t i) { return kWords[i % kWords.size()]; }, false},
    {"mix", MixText, false},
    {"phrase", [](size_t i) { return kPeerPhrases[i % kPeerPhrases.size()]; }, false},
    {"proximity", [](size_t i) { return kPeerNear[i % kPeerNear.size()]; }, false},
    {"wildcard", [](size_t i) { return kPrefixes[i % kPrefixes.size()]; }, false},
    {"passages words", [](size_t i) { return kWords[i % kWords.size()]; }, true},
    {"passages mix", MixText, true},
};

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

// `count` searches request(i) from `clients` threads, under `name`. Prints
// the rate of the whole run (unless `rate` takes it) and, for a sustained
// run, of its first and last tenth with the server's memory after each.
bool Run(const site_world::SiteWorld& site, pid_t server, const char* name,
         const std::function<std::string(size_t)>& request, size_t count, int clients, bool tenths,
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
        const std::string answer = site_world::Exchange(site.QueryPort(), request(i));
        if (!IsResultPage(answer) && failed.fetch_add(1) == 0) {
          std::fprintf(stderr, "%s search %zu did not answer a result page: %.120s\n", name, i, answer.c_str());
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
  if (rate != nullptr) {
    *rate = static_cast<double>(count) / seconds;
  } else {
    std::printf("%-10s %2d clients %9zu searches %9.0f searches/s   (%s)\n", name, clients, count, count / seconds,
                LoadAverage().c_str());
  }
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

#ifdef VORN_BENCH_FTS5
// The count of a result page's "N Matching items found"; 0 for "No
// matches found", -1 for any other answer.
long MatchCount(const std::string& page) {
  const size_t at = page.find(" Matching item");
  if (at == std::string::npos) return page.find("No matches found") != std::string::npos ? 0 : -1;
  size_t begin = at;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(page[begin - 1]))) --begin;
  return begin < at ? std::stol(page.substr(begin, at - begin)) : -1;
}

// How many pages each side finds for every query text of the compared
// kinds: the two sides ask the same, though they cut words differently.
bool PrintAnswers(const site_world::SiteWorld& site, const std::string& peer) {
  std::set<std::string> seen;
  std::printf("pages found           ours   FTS5\n");
  for (const PeerKind& kind : kPeerKinds) {
    for (size_t i = 0; i < 40; ++i) {
      const std::string text = kind.text(i);
      if (!seen.insert(text).second) continue;
      const long ours = MatchCount(site_world::Exchange(site.QueryPort(), Request(site.Project(), text, false)));
      const long theirs = fts5_peer::Matches(peer, text);
      std::printf("  %-18s %6ld %6ld\n", text.substr(0, text.find("_&A&")).c_str(), ours, theirs);
      if (ours < 0 || theirs < 0) return false;
    }
  }
  std::printf("\n");
  return true;
}

// `rounds` rounds of every compared kind on both sides, the same searches
// on each, the side that goes first alternating, so that load that comes
// and goes falls on both; then per kind the median and range of either
// side's rate and of the round's ratio. A round 0 first, not counted,
// warms both sides' caches; FTS5's connections stay open throughout, as
// our server does.
bool SideBySide(const site_world::SiteWorld& site, pid_t server, const std::string& peer, size_t count,
                int rounds, int clients) {
  struct Series {
    std::vector<double> ours, theirs, ratio;
  };
  constexpr size_t kinds = std::size(kPeerKinds);
  std::vector<Series> series(kinds);
  fts5_peer::Clients fts5(peer, clients);
  if (!fts5.Ok()) {
    std::fprintf(stderr, "query_load_bench: the FTS5 peer could not be opened\n");
    return false;
  }
  std::string startLoad;
  for (int r = 0; r <= rounds; ++r) {
    if (r == 1) startLoad = LoadAverage();
    for (size_t k = 0; k < kinds; ++k) {
      const PeerKind& kind = kPeerKinds[k];
      double ours = 0, theirs = 0;
      const auto runOurs = [&] {
        const auto request = [&](size_t i) { return Request(site.Project(), kind.text(i), kind.passages); };
        return Run(site, server, kind.name, request, count, clients, false, &ours);
      };
      const auto runPeer = [&] {
        theirs = fts5.Run(kind.text, kind.passages, count);
        return theirs > 0;
      };
      const bool peerFirst = (static_cast<size_t>(r) + k) % 2 == 1;
      if (!(peerFirst ? runPeer() && runOurs() : runOurs() && runPeer())) return false;
      if (r == 0) continue;
      series[k].ours.push_back(ours);
      series[k].theirs.push_back(theirs);
      series[k].ratio.push_back(ours / theirs);
      std::printf("round %d %-15s ours %7.0f/s  FTS5 %7.0f/s  ratio %5.2f  %s first   (%s)\n", r, kind.name,
                  ours, theirs, ours / theirs, peerFirst ? "FTS5" : "ours", LoadAverage().c_str());
      std::fflush(stdout);
    }
  }
  std::printf("\nside by side: %d clients, %zu searches a side and round, %d rounds, %d a page (%s at the start, "
              "%s at the end)\n",
              clients, count, rounds, kPerPage, startLoad.c_str(), LoadAverage().c_str());
  std::printf("%-15s %-26s %-26s %s\n", "kind", "ours/s median (range)", "FTS5/s median (range)",
              "ours/FTS5 median (range)");
  for (size_t k = 0; k < kinds; ++k) {
    const Spread ours = SpreadOf(series[k].ours), theirs = SpreadOf(series[k].theirs),
                 ratio = SpreadOf(series[k].ratio);
    char a[64], b[64];
    std::snprintf(a, sizeof a, "%.0f (%.0f-%.0f)", ours.median, ours.low, ours.high);
    std::snprintf(b, sizeof b, "%.0f (%.0f-%.0f)", theirs.median, theirs.low, theirs.high);
    std::printf("%-15s %-26s %-26s %.2f (%.2f-%.2f)\n", kPeerKinds[k].name, a, b, ratio.median, ratio.low,
                ratio.high);
  }
  std::printf("\n");
  std::fflush(stdout);
  return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const char* fromEnvironment = std::getenv("VORN_LOAD_SEARCHES");
  const char* total = argc > 1 ? argv[1] : fromEnvironment;
  const size_t searches = total != nullptr ? std::max<size_t>(100, std::strtoull(total, nullptr, 10)) : 20000;
  const char* roundsText = std::getenv("VORN_LOAD_ROUNDS");
  const int rounds = roundsText != nullptr ? std::max(1, std::atoi(roundsText)) : 5;
  int only = -1;
  bool peerOnly = false;
  if (const char* name = std::getenv("VORN_LOAD_ONLY")) {
    for (int k = 0; k < kKinds; ++k) {
      if (std::string(name) == kKindNames[k]) only = k;
    }
    peerOnly = std::string(name) == "peer";
    if (only < 0 && !peerOnly) {
      std::fprintf(stderr,
                   "query_load_bench: VORN_LOAD_ONLY is one of titles, passages, wildcard, proximity, phrase, "
                   "leading, peer\n");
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
    const auto ofKind = [&](int kind) {
      return [&site, kind](size_t i) {
        return Request(site.Project(), kind < 0 ? MixKind(i) : static_cast<Kind>(kind), i);
      };
    };
    if (only >= 0) {
      return OneAtATime(site, static_cast<Kind>(only), 400) &&
             Run(site, server, kKindNames[only], ofKind(only), searches, 8, true);
    }
    bool ok = true;
    const size_t each = std::min<size_t>(searches, 20000);
    if (!peerOnly) {
      // Each kind alone first, on a fresh server.
      for (int k = 0; k < kKinds && ok; ++k) ok = OneAtATime(site, static_cast<Kind>(k), 400);
      for (int k = 0; k < kKinds && ok; ++k) ok = Run(site, server, kKindNames[k], ofKind(k), each, 8, false);
    }
#ifdef VORN_BENCH_FTS5
    // The peer: FTS5 over the same pages, every compared kind on both
    // sides in interleaved rounds.
    const std::string peer = std::filesystem::temp_directory_path() /
                             ("query_load_bench-fts5-" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(peer);
    std::string reason;
    if (ok && fts5_peer::Build(site_world::FindManual(reason), peer)) {
      ok = PrintAnswers(site, peer) && SideBySide(site, server, peer, each, rounds, 8);
    } else if (ok) {
      std::fprintf(stderr, "query_load_bench: the FTS5 peer could not be built\n");
      ok = !peerOnly;
    }
    std::filesystem::remove(peer);
#else
    if (peerOnly) {
      std::fprintf(stderr, "query_load_bench: built without SQLite (libsqlite3-dev), so without the FTS5 peer\n");
      return false;
    }
#endif
    if (peerOnly) return ok;
    for (const int c : clients) {
      if (ok) ok = Run(site, server, "mix", ofKind(-1), searches, c, true);
    }
    return ok;
  });
}
