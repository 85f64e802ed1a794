// Plain searches under attack on the query lanes: the search site of
// scripts/demo.sh (lighttpd, the gateway Gallun, tarvind) over the
// PostgreSQL manual and one added page of 4 MB, on loopback ports. Four
// visitors search plain words through the gateway and four on the query
// port, each one search after another, and one more asks the gateway for what
// it answers without the server (lighttpd starting it), while
//   quiet      nothing else runs;
//   expensive  50 connections loop on expensive searches the budget lets
//              through (wildcards, proximity) on the query port;
//   documents  30 connections loop on the 4 MB page (query type 3) on the
//              query port, reading each answer whole, while two more
//              visitors open a small page of the manual through the gateway
//              (the "small doc" line);
//   costly     100 visitors loop through the gateway on a search of one
//              common word that asks for the first words of 100,000 titles
//              (f000=the&listType=2&titleCount=100000);
//   cheapest, deep, passages, firstwords, wildcard, dictionary
//              100 visitors loop through the gateway on one request each:
//              the titles of a rare word (the cheapest search), the passage
//              of `zqbigend`, which stands only at the end of a second 4 MB
//              page (the search form's default list type 3), passages and
//              first words of a common word, a wildcard, a dictionary page;
//   gdocuments 30 visitors loop through the gateway on the 4 MB page while
//              two more open a small page of the manual through it;
// the attacks from 127.0.0.1 like the gateway, whose address every visitor
// has. Prints, per phase and way, the plain searches' median, 90th and 99th
// percentile and longest time, how many took a second or more, how many
// were not answered with a result page ("Server busy" or anything else),
// the machine's TCP counters of lost connection attempts, and what the
// attackers got.
//
//   lane_bench [searches per visitor] [phase]
//       searches per visitor: default 50; phase: one of the above, or
//       several separated by commas (default: all)
// See manual_site.h for the manual and the site's folder; lighttpd must be installed
// (scripts/setup.sh). The load average is printed with every phase: the
// machine may be shared.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/big_page.h"
#include "manual_site.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kProject[] = "pgdoc";
constexpr char kBusy[] = "Server busy. Please try again later.";
constexpr size_t kBigPage = 4 * 1000 * 1000;
const std::vector<std::string> kWords = {"vacuum", "trigger", "replication", "index", "function",
                                         "table",  "checkpoint", "collation", "cursor", "schema"};
const std::vector<std::string> kExpensive = {"s* /w5 s*", "c* /w1 t*", "*ion /w2 *ing /w2 *ed", "*_&A&",
                                             "tabl* /s1 index*", "vacu*_&A&"};

std::string Direct(const std::string& text) { return std::string("1\n") + kProject + "\n0\n0\n1\n10\n0\n" + text + "\n"; }

// One request on the query port whose answer is read whole but kept only
// in its first bytes (a document answer is the size of its page or more).
std::string AskKeepingHead(uint16_t port, const std::string& request) {
  const int fd = vorn_test::ConnectLoopback(port);
  if (fd < 0) return {};
  timeval timeout{};
  timeout.tv_sec = 120;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string head;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    if (head.size() < 512) head.append(buffer, static_cast<size_t>(std::min<ssize_t>(n, 512)));
  }
  ::close(fd);
  return head;
}

bool IsResultPage(const std::string& page) { return page.find("Matching item") != std::string::npos; }

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

// Answers of an attack, by kind.
struct Tally {
  std::atomic<int> asked{0};  // what the attacker asked for
  std::atomic<int> busy{0};
  std::atomic<int> other{0};  // another answer (another list's document, an error)
  std::atomic<int> empty{0};
  void Count(const std::string& answer, const std::function<bool(const std::string&)>& isAsked) {
    if (answer.rfind(kBusy, 0) == 0) {
      ++busy;
    } else if (answer.empty()) {
      ++empty;
    } else if (isAsked(answer)) {
      ++asked;
    } else {
      ++other;
    }
  }
};

// Machine-wide TCP counters (TcpExt of /proc/net/netstat): SYNs sent again
// after a lost one, and connections a full listen queue dropped. A visitor
// whose connection waits for a SYN to be sent again waits a second or more.
struct TcpCounters {
  long synRetrans = 0;
  long listenDrops = 0;
  static TcpCounters Now() {
    std::ifstream in("/proc/net/netstat");
    std::string names;
    std::string values;
    TcpCounters counters;
    while (std::getline(in, names) && std::getline(in, values)) {
      if (names.rfind("TcpExt:", 0) != 0) continue;
      std::istringstream n(names);
      std::istringstream v(values);
      std::string name;
      std::string value;
      while (n >> name && v >> value) {
        if (name == "TCPSynRetrans") counters.synRetrans = std::atol(value.c_str());
        if (name == "ListenDrops") counters.listenDrops = std::atol(value.c_str());
      }
    }
    return counters;
  }
};

// Plain searches of one way (the gateway, or the query port itself).
struct Visits {
  const char* way;
  std::vector<double> ms;
  std::atomic<int> busy{0};
  std::atomic<int> other{0};
  void Print(const char* phase) const {
    const auto slow = std::count_if(ms.begin(), ms.end(), [](double t) { return t >= 1000; });
    std::printf("%-10s %-9s median %7.1f ms  p90 %7.1f ms  p99 %7.1f ms  max %7.1f ms  (%zu searches; %ld of 1 s or more;"
                " %d busy, %d other)\n",
                phase, way, Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 0.99), Percentile(ms, 1.0),
                ms.size(), static_cast<long>(slow), busy.load(), other.load());
  }
};

// Four visitors through the gateway and four on the query port while
// `attack` loops on `attackers` threads (none for the quiet phase); with
// `smallDocument` (a gateway path), two more visitors open it again and
// again.
void Phase(const site_world::SiteWorld& site, const char* name, int perVisitor, int attackers,
           const std::function<std::string(int attacker, int round)>& attack,
           const std::function<bool(const std::string&)>& isAsked = nullptr, const std::string& smallDocument = {}) {
  std::atomic<bool> stop{false};
  Tally attacks;
  std::vector<std::thread> threads;
  for (int a = 0; a < attackers; ++a) {
    threads.emplace_back([&, a] {
      for (int round = 0; !stop; ++round) attacks.Count(attack(a, round), isAsked);
    });
  }
  // Let the attack fill the lanes before the visitors come.
  if (attackers > 0) std::this_thread::sleep_for(std::chrono::seconds(3));
  const TcpCounters before = TcpCounters::Now();
  constexpr int kVisitors = 4;
  Visits gateway{"gateway", std::vector<double>(static_cast<size_t>(kVisitors * perVisitor))};
  Visits direct{"direct", std::vector<double>(static_cast<size_t>(kVisitors * perVisitor))};
  // The gateway started by lighttpd, answering without asking the server:
  // the part of the web path that the server has no say in.
  Visits start{"no search", std::vector<double>(static_cast<size_t>(perVisitor))};
  constexpr int kDocumentVisitors = 2;
  Visits small{"small doc", std::vector<double>(smallDocument.empty() ? 0 : kDocumentVisitors * perVisitor)};
  enum Way { kGateway, kDirect, kStart, kSmallDocument };
  const auto visit = [&](Visits& visits, size_t at, const std::string& word, Way way) {
    const auto begin = Clock::now();
    const std::string page = way == kGateway ? site.Search(word).body
                             : way == kDirect
                                 ? site_world::Exchange(site.QueryPort(), Direct(word))
                             : way == kStart ? site_world::HttpGet(site.HttpPort(), "/cgi-bin/Gallun.exe?qtype=0").body
                                             : site_world::HttpGet(site.HttpPort(), smallDocument).body;
    visits.ms[at] = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    if (page.find(kBusy) != std::string::npos) {
      ++visits.busy;
    } else if (way == kStart || way == kSmallDocument ? page.size() < 64  // the start: the gateway's error page
                                                      : !IsResultPage(page)) {
      ++visits.other;
    }
  };
  std::vector<std::thread> visitors;
  for (int v = 0; v < kVisitors; ++v) {
    visitors.emplace_back([&, v] {
      for (int i = 0; i < perVisitor; ++i) {
        visit(gateway, static_cast<size_t>(v * perVisitor + i), kWords[static_cast<size_t>(v * 3 + i) % kWords.size()],
              kGateway);
      }
    });
  }
  for (int v = 0; v < kVisitors; ++v) {
    visitors.emplace_back([&, v] {
      for (int i = 0; i < perVisitor; ++i) {
        visit(direct, static_cast<size_t>(v * perVisitor + i), kWords[static_cast<size_t>(v + i) % kWords.size()],
              kDirect);
      }
    });
  }
  visitors.emplace_back([&] {
    for (int i = 0; i < perVisitor; ++i) visit(start, static_cast<size_t>(i), std::string(), kStart);
  });
  for (int v = 0; v < kDocumentVisitors && !smallDocument.empty(); ++v) {
    visitors.emplace_back([&, v] {
      for (int i = 0; i < perVisitor; ++i) visit(small, static_cast<size_t>(v * perVisitor + i), {}, kSmallDocument);
    });
  }
  for (std::thread& visitor : visitors) visitor.join();
  const TcpCounters after = TcpCounters::Now();
  stop = true;
  for (std::thread& thread : threads) thread.join();
  gateway.Print(name);
  direct.Print(name);
  start.Print(name);
  if (!smallDocument.empty()) small.Print(name);
  std::printf("%-10s load %s; machine-wide meanwhile: %ld SYNs sent again, %ld connections dropped by full listen queues\n",
              "", LoadAverage().c_str(), after.synRetrans - before.synRetrans, after.listenDrops - before.listenDrops);
  const auto within2s = [](const Visits& v) {
    return std::count_if(v.ms.begin(), v.ms.end(), [](double t) { return t > 2000; });
  };
  std::printf("%-10s over 2 s: %ld gateway, %ld direct, %ld small documents\n", "", static_cast<long>(within2s(gateway)),
              static_cast<long>(within2s(direct)), static_cast<long>(within2s(small)));
  if (attackers > 0) {
    std::printf("%-10s %d attackers got %d answers as asked, %d \"Server busy\", %d others, %d empty\n", "",
                attackers, attacks.asked.load(), attacks.busy.load(), attacks.other.load(), attacks.empty.load());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int perVisitor = argc > 1 ? std::max(5, std::atoi(argv[1])) : 50;
  const std::string only = argc > 2 ? argv[2] : "";
  // One phase, or several separated by commas.
  const auto runs = [&](const char* phase) {
    return only.empty() || ("," + only + ",").find("," + std::string(phase) + ",") != std::string::npos;
  };
  // The manual's pages and the big one, in a folder of the bench's own.
  const auto withBigPage = [](const std::string& manual, const std::string& dir) -> std::string {
    const std::string docs = dir + "/docs";
    std::error_code error;
    std::filesystem::copy(manual, docs, std::filesystem::copy_options::recursive, error);
    if (error) {
      std::fprintf(stderr, "lane_bench: cannot copy the manual: %s\n", error.message().c_str());
      return {};
    }
    vorn_test::WriteBigPage(docs + "/big-page.html", kBigPage, "big page", "bigpageneedle");
    // The second one's word stands only at its end.
    const std::string endPage = docs + "/big-end-page.html";
    vorn_test::WriteBigPage(endPage, kBigPage, "big end page", "");
    std::string text;
    {
      std::ifstream in(endPage, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    text.insert(text.rfind("</p>"), " zqbigend");
    std::ofstream(endPage, std::ios::binary | std::ios::trunc) << text;
    return docs;
  };
  return WithManualSite(
      "lane_bench",
      [&](const site_world::SiteWorld& site) {
        const uint16_t port = site.QueryPort();
        // A document request for the big page, in a stored list made now
        // (a list number is given again after 1000 further lists).
        const auto documentRequest = [&]() -> std::string {
          const std::string found = site_world::Exchange(port, Direct("bigpageneedle"));
          const size_t at = found.find("resNo=");
          if (!IsResultPage(found) || at == std::string::npos) return {};
          return std::string("3\n") + kProject + "\n" + std::to_string(std::atoi(found.c_str() + at + 6)) +
                 "\n0\n1\n10\n0\n";
        };
        const auto isBigPage = [](const std::string& head) { return head.find("big page") != std::string::npos; };
        const std::string first = documentRequest();
        if (first.empty()) {
          std::fprintf(stderr, "lane_bench: the big page is not found\n");
          return false;
        }
        std::printf("the big page (%zu bytes) is answered with %zu bytes\n\n", kBigPage,
                    site_world::Exchange(port, first).size());
        for (const std::string& word : kWords) site.Search(word);  // warm
        if (runs("quiet")) Phase(site, "quiet", perVisitor, 0, nullptr);
        if (runs("expensive")) {
          Phase(
              site, "expensive", perVisitor, 50,
              [&](int a, int round) {
                return site_world::Exchange(port, Direct(kExpensive[static_cast<size_t>(a + round) % kExpensive.size()]));
              },
              [](const std::string&) { return true; });
        }
        if (runs("documents")) {
          const std::string document = documentRequest();
          // A small page of the manual (some 27 KB), opened as a visitor
          // opens it from the result page.
          const std::string found = site_world::Exchange(port, Direct("pg_dumpall"));
          const size_t at = found.find("resNo=");
          const std::string small =
              at == std::string::npos ? std::string()
                                      : "/cgi-bin/Gallun.exe?qtype=3&dbid=" + std::string(kProject) + "&resNo=" +
                                            std::to_string(std::atoi(found.c_str() + at + 6)) +
                                            "&pageNo=0&listType=1&titleCount=10&docNo=0";
          if (!small.empty()) {
            std::printf("the small document is answered with %zu bytes\n",
                        site_world::HttpGet(site.HttpPort(), small).body.size());
          }
          Phase(
              site, "documents", perVisitor, 30, [&](int, int) { return AskKeepingHead(port, document); }, isBigPage,
              small);
        }
        if (runs("costly")) {
          // Each visitor of the loops is a gateway process: lighttpd starts one per request.
          const std::string costly = "/cgi-bin/Gallun.exe?qtype=1&dbid=" + std::string(kProject) +
                                     "&resNo=0&pageNo=0&listType=2&titleCount=100000&maxfieldno=0&f000=the";
          std::printf("the costly search is answered with %zu bytes\n",
                      site_world::HttpGet(site.HttpPort(), costly).body.size());
          Phase(
              site, "costly", perVisitor, 100,
              [&](int, int) { return site_world::HttpGet(site.HttpPort(), costly).body.substr(0, 4096); },
              [](const std::string& page) { return IsResultPage(page); });
        }
        // One request of each kind looped by 100 gateway visitors.
        const std::string search = "/cgi-bin/Gallun.exe?qtype=1&dbid=" + std::string(kProject) +
                                   "&resNo=0&pageNo=0&maxfieldno=0&titleCount=10";
        const std::vector<std::pair<const char*, std::string>> loops = {
            {"cheapest", search + "&listType=1&f000=zqbigend"},
            {"deep", search + "&listType=3&f000=zqbigend"},
            {"passages", search + "&listType=3&f000=the"},
            {"firstwords", search + "&listType=2&f000=the"},
            {"wildcard", search + "&listType=3&f000=s*"},
            {"dictionary", "/cgi-bin/Gallun.exe?qtype=10&dbid=" + std::string(kProject) +
                               "&fieldNo=1&pageSize=100&pageNo=0"},
        };
        for (const auto& [phase, path] : loops) {
          if (!runs(phase)) continue;
          const auto begin = Clock::now();
          const std::string answer = site_world::HttpGet(site.HttpPort(), path).body;
          std::printf("%s: one answer of %zu bytes in %.1f ms alone\n", phase, answer.size(),
                      std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
          Phase(
              site, phase, perVisitor, 100,
              [&, path = path](int, int) { return site_world::HttpGet(site.HttpPort(), path).body.substr(0, 4096); },
              [](const std::string& page) { return page.find(kBusy) == std::string::npos && !page.empty(); });
        }
        if (runs("gdocuments")) {
          // The 4 MB page and a small one, both opened through the gateway.
          const auto documentPath = [&](const std::string& word) -> std::string {
            const std::string found = site_world::Exchange(port, Direct(word));
            const size_t at = found.find("resNo=");
            if (at == std::string::npos) return {};
            return "/cgi-bin/Gallun.exe?qtype=3&dbid=" + std::string(kProject) + "&resNo=" +
                   std::to_string(std::atoi(found.c_str() + at + 6)) + "&pageNo=0&listType=1&titleCount=10&docNo=0";
          };
          const std::string large = documentPath("bigpageneedle");
          const std::string small = documentPath("pg_dumpall");
          if (!large.empty() && !small.empty()) {
            Phase(
                site, "gdocuments", perVisitor, 30,
                [&](int, int) { return site_world::HttpGet(site.HttpPort(), large).body.substr(0, 4096); }, isBigPage,
                small);
          }
        }
        return true;
      },
      withBigPage);
}
