#pragma once
// The one export of the indexer plug-in (libindex.so), as its callers look
// it up:
//
//   int DoIndexing(const char* cfgPath, uint32_t* lastUpdate)
//
// Builds the textbase of the project whose configuration file is cfgPath
// and installs it in the project's index folder, under exclusive indexing
// access. 1 on success, with *lastUpdate (when not null) the project's new
// last-update time (seconds since 1970, as the configuration records it);
// 0 on failure, the reason in the project's log and the shared log. A
// failed or stopped run leaves the previous textbase as it was.
//
// Stopping: set the project's stop event (GetStopIndexingEvent(cfgPath, 1),
// support/runtime/db_access.h, the same path string); the run unwinds, releases
// access and returns 0. Only one run at a time per process: a second call
// meanwhile returns 0 at once. Nothing is thrown across the export.
#include <cstdint>

#include "interfaces/plugin.h"

// The indexer interface version (export "VornIndexerVersion").
inline constexpr int32_t kVornIndexerVersion = 1;

using VornDoIndexingFn = int (*)(const char* cfgPath, uint32_t* lastUpdate);
