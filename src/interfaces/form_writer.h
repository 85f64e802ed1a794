#pragma once
// The search-form writer plug-in (libCalvora.so), as its callers look it up.
// Besides its version export "VornFormWriterVersion" (plugin.h) it exports,
// with C linkage:
//
//   int WriteSFM(CVornFileCFG* project, CVornFileINI* fields)
//
// Builds the project's default search screen from its searchable fields,
// saves it as the project's form-set file (CVornFileCFG::GetFileSFM) and
// exports it as the HTML search page <HTML folder>/<DBID>/<DBID>.html with
// its web files; points the project's toolbar at the exported navigation
// page and saves the project's configuration. 1 when the form set was saved
// and the export succeeded, else 0 (the reason in the trace). A project
// without a searchable field gets a form set without a screen and no page,
// and the answer is 1.
//
// Both objects stay the caller's: they must live for the call and are never
// deleted. The form-set file and the configuration are each replaced in one
// atomic write, so a failure leaves the previous file whole. No window is
// shown and no question asked. Nothing is thrown across the export.
//
// The caller loads the library by name, checks its version, calls WriteSFM
// and may unload the library at once. One call at a time per process: the
// writer keeps no state between calls, but the server settings object it
// reads is shared.
#include <cstdint>

#include "interfaces/plugin.h"

class CVornFileCFG;
class CVornFileINI;

// The form-writer interface version (export "VornFormWriterVersion").
inline constexpr int32_t kVornFormWriterVersion = 1;

using VornWriteSFMFn = int (*)(CVornFileCFG* project, CVornFileINI* fields);
