// A search through the whole web path against one directly on the query
// port, on the same machine in one run: the search site of scripts/demo.sh
// (lighttpd, the gateway Gallun, tarvind with a textbase of the PostgreSQL
// manual) on loopback ports. Prints the median and 90th-percentile time of
// one search each way (titles, and titles with passages through the
// gateway), then the searches per second with 8 concurrent clients each
// way. The time of a gateway start that answers without a search is printed
// too: on a machine where starting a process is slow, it is most of the web
// path.
//
//   gateway_bench [searches]     (default 10000 per throughput figure; at
//                                 most 400 for the one-at-a-time figures)
// See manual_site.h for the manual and the site's folder; lighttpd must be
// installed (scripts/setup.sh).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "manual_site.h"

namespace {

using Clock = std::chrono::steady_clock;

// Words of different frequency, each a first page of 10 titles.
const std::vector<std::string> kWords = {"vacuum", "trigger", "replication", "index", "function", "table",
                                         "autovacuum", "checkpoint", "tablespace", "collation"};

std::string DirectRequest(const std::string& project, const std::string& word) {
  return "1\n" + project + "\n0\n0\n1\n10\n0\n" + word + "\n";
}

std::string GatewayBody(const std::string& project, const std::string& word, int listType = 1) {
  return site_world::FormBody({{"qtype", "1"}, {"dbid", project}, {"resNo", "0"}, {"pageNo", "0"},
                               {"maxfieldno", "0"}, {"f000", word}, {"listType", std::to_string(listType)},
                               {"titleCount", "10"}});
}

struct Way {
  const char* name;
  // One search; false when the answer is not a result page.
  std::function<bool(const std::string& word)> search;
};

bool IsResultPage(const std::string& page) { return page.find("Matching item") != std::string::npos; }

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

bool Sequential(const Way& way, int count) {
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    if (!way.search(kWords[static_cast<size_t>(i) % kWords.size()])) {
      std::fprintf(stderr, "%s: search %d did not answer a result page\n", way.name, i);
      return false;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::printf("%-28s median %7.3f ms   p90 %7.3f ms   (%d searches, one at a time)\n", way.name,
              Percentile(ms, 0.5), Percentile(ms, 0.9), count);
  return true;
}

bool Concurrent(const Way& way, int count, int clients) {
  std::atomic<int> next{0};
  std::atomic<int> failed{0};
  std::vector<double> ms(static_cast<size_t>(count));
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      for (int i; (i = next.fetch_add(1)) < count;) {
        const auto begin = Clock::now();
        if (!way.search(kWords[static_cast<size_t>(i) % kWords.size()])) failed.fetch_add(1);
        ms[static_cast<size_t>(i)] = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (failed.load() != 0) {
    std::fprintf(stderr, "%s: %d searches did not answer a result page\n", way.name, failed.load());
    return false;
  }
  std::printf("%-28s %8.1f searches/s with %d clients (%d searches; median %.3f ms, p99 %.3f ms, max %.1f ms)\n", way.name,
              count / seconds, clients, count, Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
  return WithManualSite("gateway_bench", [&](const site_world::SiteWorld& site) {
      const Way gateway{"lighttpd + Gallun + tarvind", [&](const std::string& word) {
                          return IsResultPage(
                              site_world::HttpPost(site.HttpPort(), "/cgi-bin/Gallun.exe",
                                                   GatewayBody(site.Project(), word))
                                  .body);
                        }};
      const Way direct{"query port of tarvind", [&](const std::string& word) {
                         return IsResultPage(site_world::Exchange(site.QueryPort(), DirectRequest(site.Project(), word)));
                       }};
      // Warm both paths (page cache, result cache, lighttpd's first CGI).
      for (const std::string& word : kWords) {
        gateway.search(word);
        direct.search(word);
      }
      // The floor of the web path: lighttpd starting the gateway, which
      // answers an invalid request without asking the server.
      const Way start{"lighttpd + Gallun, no search", [&](const std::string&) {
                        return site_world::HttpGet(site.HttpPort(), "/cgi-bin/Gallun.exe?qtype=0").body ==
                               "<H3>Invalid query</H3>";
                      }};
      // Passages: list type 3, the passage around each title's first hit.
      const Way passages{"lighttpd + Gallun, passages", [&](const std::string& word) {
                           return IsResultPage(site_world::HttpPost(site.HttpPort(), "/cgi-bin/Gallun.exe",
                                                                    GatewayBody(site.Project(), word, 3))
                                                   .body);
                         }};
      const int once = std::min(count, 400);
      return Sequential(gateway, once) && Sequential(direct, once) && Sequential(start, once) &&
             Sequential(passages, once) && Concurrent(gateway, count, 8) && Concurrent(passages, count, 8) &&
             Concurrent(direct, count, 8);
  });
}
