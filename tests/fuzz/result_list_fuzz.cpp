// Fuzz target of the stored result-list file ("bmp<n>.rst": the query tree,
// the index name, the document set) as the server reads it back: the input
// after its first two bytes is written as result list 1, then a client asks
// for it: the first byte picks a page of the list (type 4) or a document of
// it shown with the hits of the stored tree (type 3), and the list type; the
// second byte the page or the document's position.
#include <cstdint>
#include <string>

#include "common/temp_folder.h"
#include "server_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn_fuzz::ServerWorld server;
  if (size < 2) return 0;
  vorn_fuzz::SlownessCheck slowness(size);
  vorn_test::WriteFile(server.ResultsFolder() + "/bmp1.rst",
                       std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  const int type = data[0] % 2 == 0 ? 4 : 3;
  const int listType = 1 + (data[0] / 2) % 3;
  const int at = data[1];
  std::string request = std::to_string(type) + "\nCompat\n1\n";
  request += std::to_string(type == 4 ? at % 4 : 0) + "\n" + std::to_string(listType) + "\n3\n";
  if (type == 3) request += std::to_string(at) + "\n";
  server.Serve(request);
  return 0;
}
