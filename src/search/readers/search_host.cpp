/*
 * Keeps the installed host in one atomic pointer through which databases are looked up; without a
 * host no database is found.
 */
#include "search/readers/search_host.h"

#include <atomic>

namespace vorn::search {

namespace {
std::atomic<CVornSearchHost*> g_host{nullptr};
}

CVornSearchHost* GetVornSearchHost() { return g_host.load(std::memory_order_acquire); }

// The release store pairs with the acquire load above, so a thread that gets the pointer also sees
// everything written to the host before it was installed.
void SetVornSearchHost(CVornSearchHost* host) { g_host.store(host, std::memory_order_release); }

int16_t VornResolveDatabaseNumber(int16_t number) {
  if (number != VORN_NO_DATABASE) return number;
  CVornSearchHost* host = GetVornSearchHost();
  return host != nullptr ? host->GetCurrentDatabase() : VORN_NO_DATABASE;
}

CVornDatabase* VornGetDatabase(int16_t number) {
  CVornSearchHost* host = GetVornSearchHost();
  if (host == nullptr) return nullptr;
  if (number == VORN_NO_DATABASE) number = host->GetCurrentDatabase();
  if (number == VORN_NO_DATABASE) return nullptr;
  return host->GetDatabase(number);
}

}  // namespace vorn::search
