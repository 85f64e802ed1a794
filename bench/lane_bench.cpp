// Plain searches under attack on the query lanes: the search site of
// scripts/demo.sh (lighttpd, the gateway Gallun, tarvind) over the
// PostgreSQL manual and one added page of 4 MB, on loopback ports. Four
// visitors search plain words through the gateway, one search after
// another, while
//   quiet      nothing else runs;
//   expensive  50 connections loop on expensive searches the budget lets
//              through (wildcards, proximity) on the query port;
//   documents  30 connections loop on the 4 MB page (query type 3) on the
//              query port, reading each answer whole;
// the attacks from 127.0.0.1 like the gateway, whose address every visitor
// has. Prints, per phase, the plain searches' median, 90th and 99th
// percentile and longest time, how many were not answered with a result
// page ("Server busy" or anything else), and what the attackers got.
//
//   lane_bench [searches per visitor]    (default 50)
// See manual_site.h for the manual; lighttpd must be installed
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
#include <string>
#include <thread>
#include <vector>

#include "site_world.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kProject[] = "pgdoc";
constexpr char kBusy[] = "Server busy. Please try again later.";
constexpr size_t kBigPage = 4 * 1000 * 1000;
const std::vector<std::string> kWords = {"vacuum", "trigger", "replication", "index", "function",
                                         "table",  "checkpoint", "collation", "cursor", "schema"};
const std::vector<std::string> kExpensive = {"s* /w5 s*", "c* /w1 t*", "*ion /w2 *ing /w2 *ed", "*_&A&",
                                             "tabl* /s1 index*", "vacu*_&A&"};

// A page of about 4 MB: lines of words of eight stems with numbers, and
// "bigpageneedle" in the middle.
void WriteBigPage(const std::string& path) {
  const char* const kStems[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  std::string page = "<html><head><title>big page</title></head><body>\n<p>";
  std::uint32_t state = 7;
  size_t words = 0;
  while (page.size() < kBigPage) {
    state = state * 1103515245u + 12345u;
    page += kStems[(state >> 8) % 8];
    page += std::to_string((state >> 12) % 100000);
    page += ++words % 12 == 0 ? "\n" : " ";
    if (words == 200000) page += "bigpageneedle ";
  }
  page += "</p></body></html>\n";
  std::ofstream(path, std::ios::binary) << page;
}

std::string Direct(const std::string& text) { return std::string("1\n") + kProject + "\n0\n0\n1\n10\n0\n" + text + "\n"; }

// One request on the query port whose answer is read whole but kept only
// in its first bytes (a document answer is some 19 MB).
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
    if (head.size() < 64) head.append(buffer, static_cast<size_t>(std::min<ssize_t>(n, 64)));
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
  std::atomic<int> pages{0};
  std::atomic<int> busy{0};
  std::atomic<int> other{0};
  void Count(const std::string& answer) {
    if (answer.rfind(kBusy, 0) == 0) {
      ++busy;
    } else if (answer.empty()) {
      ++other;
    } else {
      ++pages;
    }
  }
};

// Four visitors through the gateway while `attack` loops on `attackers`
// threads (none for the quiet phase).
void Phase(const site_world::SiteWorld& site, const char* name, int perVisitor, int attackers,
           const std::function<std::string(int attacker, int round)>& attack) {
  std::atomic<bool> stop{false};
  Tally attacks;
  std::vector<std::thread> threads;
  for (int a = 0; a < attackers; ++a) {
    threads.emplace_back([&, a] {
      for (int round = 0; !stop; ++round) attacks.Count(attack(a, round));
    });
  }
  // Let the attack fill the lanes before the visitors come.
  if (attackers > 0) std::this_thread::sleep_for(std::chrono::seconds(3));
  constexpr int kVisitors = 4;
  std::vector<double> ms(static_cast<size_t>(kVisitors * perVisitor));
  std::atomic<int> busy{0};
  std::atomic<int> other{0};
  std::vector<std::thread> visitors;
  for (int v = 0; v < kVisitors; ++v) {
    visitors.emplace_back([&, v] {
      for (int i = 0; i < perVisitor; ++i) {
        const std::string& word = kWords[static_cast<size_t>(v * 3 + i) % kWords.size()];
        const auto begin = Clock::now();
        const std::string page = site.Search(word).body;
        ms[static_cast<size_t>(v * perVisitor + i)] =
            std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if (page.find(kBusy) != std::string::npos) {
          ++busy;
        } else if (!IsResultPage(page)) {
          ++other;
        }
      }
    });
  }
  for (std::thread& visitor : visitors) visitor.join();
  stop = true;
  for (std::thread& thread : threads) thread.join();
  std::printf("%-10s plain searches through the gateway: median %7.1f ms  p90 %7.1f ms  p99 %7.1f ms  max %7.1f ms"
              "  (%zu; %d busy, %d other)  load %s\n",
              name, Percentile(ms, 0.5), Percentile(ms, 0.9), Percentile(ms, 0.99), Percentile(ms, 1.0), ms.size(),
              busy.load(), other.load(), LoadAverage().c_str());
  if (attackers > 0) {
    std::printf("%-10s %d attackers got %d answers, %d \"Server busy\", %d empty\n", "", attackers,
                attacks.pages.load(), attacks.busy.load(), attacks.other.load());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int perVisitor = argc > 1 ? std::max(5, std::atoi(argv[1])) : 50;
  std::string reason;
  const std::string manual = site_world::FindManual(reason);
  if (manual.empty()) {
    std::fprintf(stderr, "lane_bench: %s\n", reason.c_str());
    return 1;
  }
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/lane_bench-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  int status = 0;
  {
    // The manual's pages and the big one, in a folder of the bench's own.
    const std::string docs = dir + "/docs";
    std::error_code error;
    std::filesystem::copy(manual, docs, std::filesystem::copy_options::recursive, error);
    if (error) {
      std::fprintf(stderr, "lane_bench: cannot copy the manual: %s\n", error.message().c_str());
      return 1;
    }
    WriteBigPage(docs + "/big-page.html");
    std::printf("setting up the site over %s and a page of %zu bytes ...\n", manual.c_str(), kBigPage);
    std::fflush(stdout);
    site_world::SiteWorld site(dir + "/site", docs, kProject);
    if (!site.Ready()) {
      std::fprintf(stderr, "lane_bench: %s\n", site.Problem().c_str());
      status = 1;
    } else {
      const uint16_t port = site.QueryPort();
      const std::string found = site_world::Exchange(port, Direct("bigpageneedle"));
      const size_t at = found.find("resNo=");
      if (!IsResultPage(found) || at == std::string::npos) {
        std::fprintf(stderr, "lane_bench: the big page is not found: %s\n", found.substr(0, 300).c_str());
        status = 1;
      } else {
        const std::string document =
            std::string("3\n") + kProject + "\n" + std::to_string(std::atoi(found.c_str() + at + 6)) + "\n0\n1\n10\n0\n";
        const std::string page = site_world::Exchange(port, document);
        std::printf("the big page's answer: %zu bytes\n\n", page.size());
        for (const std::string& word : kWords) site.Search(word);  // warm
        Phase(site, "quiet", perVisitor, 0, nullptr);
        Phase(site, "expensive", perVisitor, 50, [&](int a, int round) {
          return site_world::Exchange(port, Direct(kExpensive[static_cast<size_t>(a + round) % kExpensive.size()]));
        });
        Phase(site, "documents", perVisitor, 30, [&](int, int) { return AskKeepingHead(port, document); });
      }
    }
  }
  if (std::getenv("VORN_BENCH_KEEP") == nullptr) {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  } else {
    std::printf("site kept in %s\n", dir.c_str());
  }
  return status;
}
