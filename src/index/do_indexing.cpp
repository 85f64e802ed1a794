// The plug-in's export. Everything else of the library is hidden.
#include "index/do_indexing.h"

#include "index/indexing_run.h"

extern "C" __attribute__((visibility("default"))) int DoIndexing(const char* cfgPath, uint32_t* lastUpdate) {
  try {
    IndexingRun run(IndexingSession::Get());
    const int ok = run.Run(cfgPath);
    if (ok && lastUpdate) *lastUpdate = static_cast<uint32_t>(run.GetLastUpdate());
    return ok;
  } catch (...) {
    return 0;
  }
}
