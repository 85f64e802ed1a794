// Fuzz target of the query port: the input is the bytes a client sends (the
// request lines of any query type), served by a query task on the
// compatibility project as the server serves a connection: searches with
// their wildcard page, result pages and their stored lists, documents shown
// with their hits, dictionary pages. Seeds: one request of each type.
#include <cstdint>
#include <string>

#include "server_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn_fuzz::ServerWorld server;
  vorn_fuzz::SlownessCheck slowness(size);
  server.Serve(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
