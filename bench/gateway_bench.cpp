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
//   gateway_bench form           only the form reader: the processor time
//                                of reading hostile forms at and beyond the
//                                gateway's limits (no site is set up)
// See manual_site.h for the manual and the site's folder; lighttpd must be
// installed (scripts/setup.sh).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gateway/cgi_params.h"
#include "gateway/wildcard_form.h"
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

// The gateway's reading of one form as a web server hands it over: the
// body parsed, the limits checked, a word-list form's groups built. Returns
// the processor time in milliseconds (best of three) and what came of it.
double ReadForm(const std::string& body, std::string& outcome) {
  double best = 1e18;
  for (int run = 0; run < 3; ++run) {
    const std::clock_t start = std::clock();
    vorn::gallun::CgiSource source;
    size_t offset = 0;
    source.getenv = [&](const char* name, std::string& value) {
      if (std::string(name) == "REQUEST_METHOD") value = "POST";
      else if (std::string(name) == "CONTENT_LENGTH") value = std::to_string(body.size());
      else return false;
      return true;
    };
    source.read = [&](char* buffer, size_t size) {
      const size_t n = std::min(size, body.size() - offset);
      body.copy(buffer, n, offset);
      offset += n;
      return n;
    };
    vorn::gallun::ParamMap params;
    std::string why;
    if (vorn::gallun::ReadCgiInput(source, params) != vorn::gallun::kCgiInputOk) {
      outcome = "refused unread";
    } else if (!vorn::gallun::FormWithinLimits(params, &why)) {
      outcome = "refused: " + why.substr(0, 48);
    } else {
      outcome = vorn::gallun::BuildCheckboxGroups(params) ? "read" : "refused: groups too large";
    }
    best = std::min(best, 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
  }
  return best;
}

int FormReader() {
  const size_t value = vorn::gallun::kMaxFormValue;
  const auto wordList = [](const std::string& field, const std::vector<std::string>& boxes) {
    std::string body = "qtype=6&dbid=d&resNo=0&maxfieldno=0&chkno=" + std::to_string(boxes.size()) + "&f000=" + field;
    for (size_t i = 0; i < boxes.size(); ++i) body += "&chk" + std::to_string(i) + "=" + boxes[i];
    return body;
  };
  struct Shape {
    std::string name;
    std::string body;
  };
  std::vector<Shape> shapes;
  // A field of "(" (every place may start a term) with one box of the same.
  for (const size_t n : {size_t{4096}, value - 7}) {
    const std::string parens(n, '(');
    shapes.push_back({"'(' field and box, " + std::to_string(n) + " B", wordList(parens, {"f000_" + parens + "_x"})});
  }
  for (const size_t n : {size_t{100} * 1024, size_t{400} * 1024}) {
    const std::string parens(n, '(');
    shapes.push_back({"'(' field and box, " + std::to_string(n / 1024) + " KB", wordList(parens, {"f000_" + parens + "_x"})});
  }
  // The most boxes, each with many "_", against the longest field.
  for (const size_t boxes : {size_t{64}, vorn::gallun::kMaxTickedBoxes, size_t{6250}}) {
    std::string field, box = "f000_";
    for (size_t i = 0; field.size() + 2 <= value; ++i) field += "a_";
    for (int i = 0; i < 40; ++i) box += "a_";
    shapes.push_back({std::to_string(boxes) + " boxes of 40 '_' over a " + std::to_string(field.size()) + " B field",
                      wordList(field, std::vector<std::string>(boxes, box))});
  }
  // A word standing many times, each replaced by a group.
  {
    std::string field;
    while (field.size() + 2 <= value) field += "a ";
    std::vector<std::string> boxes;
    for (size_t i = 0; i < vorn::gallun::kMaxTickedBoxes; ++i) boxes.push_back("f000_a_" + std::to_string(i));
    shapes.push_back({"1024 boxes of one word standing 8192 times", wordList(field, boxes)});
  }
  shapes.push_back({"a body over the limit (1.5 MB)", std::string(1536 * 1024, 'w')});
  std::printf("%-52s %12s  %s\n", "form", "CPU ms", "outcome");
  for (const Shape& shape : shapes) {
    std::string outcome;
    const double ms = ReadForm(shape.body, outcome);
    std::printf("%-52s %12.3f  %s\n", shape.name.c_str(), ms, outcome.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "form") return FormReader();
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
                        // The heading, then the cause.
                        return site_world::HttpGet(site.HttpPort(), "/cgi-bin/Gallun.exe?qtype=0")
                                   .body.rfind("<H3>Invalid query</H3>", 0) == 0;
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
