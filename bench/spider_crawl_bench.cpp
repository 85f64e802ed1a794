// The spider's crawl of the PostgreSQL manual served by lighttpd on a
// loopback port: for several thread counts, the pages per second and the
// megabytes per second of whole runs (robots.txt read, every page saved and
// parsed for links), the best of a few runs each.
//
//   spider_crawl_bench [runs]     (default 3 per thread count)
// The manual comes from VORN_PGDOC_DIR, else from scripts/fetch-pgdoc.sh;
// lighttpd must be installed (scripts/setup.sh). Nothing is logged: the
// settings store of the run has no log folder.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/lighttpd.h"
#include "common/pgdoc.h"
#include "common/scoped_env.h"
#include "common/temp_folder.h"
#include "spider/vorn_spider.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int files = 0;
  uint64_t bytes = 0;
  double seconds = 0;
};

uint64_t TreeBytes(const std::string& folder) {
  uint64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

Result Crawl(const std::string& url, int threads, const vorn_test::TempFolder& folder) {
  const std::string base = folder.File("download");
  fs::remove_all(base);
  const std::string spd = folder.File("bench.spd");
  vorn_test::WriteFile(spd, "[Global]\nBase Directory=" + base + "\nQuit On Error=NO\nTargets=1\n"
                            "[Netiquette]\nRobots.txt=YES\nRobots META tag=YES\n"
                            "[Limitations]\nMax Threads=" + std::to_string(threads) +
                            "\n[Target1]\nRoot URL=" + url + "\nSubtree Only=YES\n");
  Result result;
  vorn::spider::VornSpider spider;
  if (!spider.LoadSettings(spd)) return result;
  const auto start = std::chrono::steady_clock::now();
  result.files = spider.Run();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.bytes = TreeBytes(base);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string problem;
  const std::string manual = vorn_test::FindPgdoc(problem);
  if (manual.empty()) {
    std::fprintf(stderr, "spider_crawl_bench: %s\n", problem.c_str());
    return 1;
  }
  vorn_test::TempFolder folder("spider-crawl-bench");
  // A settings store of its own: no log, no trace, no server settings.
  vorn_test::ScopedEnv registry("VORN_REGISTRY", folder.File("registry.reg"));
  fs::create_directories(folder.File("site"));
  fs::create_directory_symlink(manual, folder.File("site/docs"));
  vorn_test::WriteFile(folder.File("site/robots.txt"), "User-agent: *\nDisallow: /private\n");
  vorn_test::LighttpdServer site;
  const std::string settings = "server.document-root = \"" + folder.File("site") +
                               "\"\nmimetype.assign = (\".html\" => \"text/html\")\n";
  if (!site.Start(folder.Path(), settings, "/robots.txt")) {
    std::fprintf(stderr, "spider_crawl_bench: %s\n", site.Problem().c_str());
    return 1;
  }
  const std::string url = site.Url() + "/docs/index.html";
  std::printf("Crawl of the PostgreSQL manual from %s, best of %d run(s)\n", url.c_str(), runs);
  std::printf("%8s %8s %10s %10s %10s\n", "threads", "pages", "seconds", "pages/s", "MB/s");
  for (const int threads : {1, 4, 10, 32}) {
    Result best;
    for (int i = 0; i < runs; ++i) {
      const Result run = Crawl(url, threads, folder);
      if (best.seconds == 0 || (run.files > 0 && run.seconds < best.seconds)) best = run;
    }
    if (best.files <= 0 || best.seconds <= 0) {
      std::fprintf(stderr, "spider_crawl_bench: the crawl with %d thread(s) fetched nothing\n", threads);
      return 1;
    }
    std::printf("%8d %8d %10.3f %10.1f %10.2f\n", threads, best.files, best.seconds, best.files / best.seconds,
                static_cast<double>(best.bytes) / 1048576.0 / best.seconds);
  }
  return 0;
}
