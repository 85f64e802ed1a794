#pragma once
// The search site of scripts/demo.sh (lighttpd, the gateway Gallun, tarvind
// with a textbase of the PostgreSQL manual) in a scratch folder, for the
// benchmarks that measure the real programs. The manual comes from
// VORN_PGDOC_DIR, else from scripts/fetch-pgdoc.sh; with VORN_BENCH_KEEP
// set, the site's folder stays.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "site_world.h"

// Sets the site up, runs `measure` on it and removes it; the exit status.
// With `prepareDocs`, the site is made over the folder it returns, given
// the manual's folder and the site's scratch folder (a copy of the manual
// with pages of the caller's own, say); empty when it could not.
inline int WithManualSite(
    const char* program, const std::function<bool(const site_world::SiteWorld&)>& measure,
    const std::function<std::string(const std::string& manual, const std::string& dir)>& prepareDocs = nullptr) {
  std::string reason;
  const std::string manual = site_world::FindManual(reason);
  if (manual.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, reason.c_str());
    return 1;
  }
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/" + program + "-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  int status = 1;
  const std::string docs = prepareDocs ? prepareDocs(manual, dir) : manual;
  if (docs.empty()) {
    std::fprintf(stderr, "%s: the documents could not be prepared\n", program);
  } else {
    std::printf("setting up the site over %s ...\n", docs.c_str());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    site_world::SiteWorld site(prepareDocs ? dir + "/site" : dir, docs, "pgdoc");
    if (!site.Ready()) {
      std::fprintf(stderr, "%s: %s\n", program, site.Problem().c_str());
    } else {
      std::printf("searchable after %.1f s (textbase built by tarvind)\n\n",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      status = measure(site) ? 0 : 1;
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
