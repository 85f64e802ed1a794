#pragma once
// How an update ended, beyond success or failure: what the project's status
// shows until the next update.
#include <cstdint>
#include <string>

namespace vorn::tarvind {

struct UpdateOutcome {
  std::string failure;  // why it failed, in one line ("" when it did not)
  std::string limits;   // the limits its crawl stopped at, with their figures
  std::string loss;     // the pages its crawl lost, how many and why ("" when none)
  std::string removed;  // the addresses its crawl found removed (404, 410; "" when none)
  // It failed because the crawl kept far fewer pages than the textbase has
  // (the site shrank, or a limit cut it): an update asked for now accepts it.
  bool shrank = false;
  uint32_t kept = 0;    // with shrank: the pages that crawl kept
};

}  // namespace vorn::tarvind
