// The plug-in's exports. Everything else of the library is hidden.
#include "interfaces/form_writer.h"
#include "sfm/write_form.h"
#include "support/runtime/server_settings.h"

VORN_EXPORT_INTERFACE_VERSION(VornFormWriterVersion, kVornFormWriterVersion)

VORN_PLUGIN_EXPORT int WriteSFM(CVornFileCFG* project, CVornFileINI* fields) {
  // No exception may leave through the plug-in boundary: it ends as 0, the same answer as for a
  // null argument or missing settings.
  try {
    OrvexConfig* settings = OrvexConfig::Singleton::GetTheObject();
    if (project == nullptr || fields == nullptr || settings == nullptr) return 0;
    return vorn::calvora::WriteProjectForm(*project, *fields, *settings);
  } catch (...) {
    return 0;
  }
}
