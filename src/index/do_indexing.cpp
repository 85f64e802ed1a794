// The plug-in's export. Everything else of the library is hidden.
#include "interfaces/indexer.h"

#include "index/indexing_run.h"

VORN_EXPORT_INTERFACE_VERSION(VornIndexerVersion, kVornIndexerVersion)

VORN_PLUGIN_EXPORT int DoIndexing(const char* cfgPath, uint32_t* lastUpdate) {
  try {
    vorn::index::IndexingRun run(vorn::index::IndexingSession::Get());
    const int ok = run.Run(cfgPath);
    if (ok && lastUpdate) *lastUpdate = static_cast<uint32_t>(run.GetLastUpdate());
    return ok;
  } catch (...) {
    return 0;
  }
}
