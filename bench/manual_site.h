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
inline int WithManualSite(const char* program, const std::function<bool(const site_world::SiteWorld&)>& measure) {
  std::string reason;
  const std::string manual = site_world::FindManual(reason);
  if (manual.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, reason.c_str());
    return 1;
  }
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/" + program + "-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  int status = 0;
  {
    std::printf("setting up the site over %s ...\n", manual.c_str());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    site_world::SiteWorld site(dir, manual, "pgdoc");
    if (!site.Ready()) {
      std::fprintf(stderr, "%s: %s\n", program, site.Problem().c_str());
      status = 1;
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
