/*
 * Makes a project's search form in one go: default screen, saved form file, exported pages. The
 * checks come first because the form is saved before it is exported, and a refusal must leave
 * nothing behind.
 */
#include "sfm/write_form.h"

#include "sfm/export_files.h"
#include "sfm/form_set.h"
#include "sfm/html_export.h"
#include "support/project/project_cfg.h"
#include "support/runtime/server_settings.h"
#include "support/runtime/trace.h"

namespace vorn::calvora {

int WriteProjectForm(CVornFileCFG& project, CVornFileINI& fields, const OrvexConfig& settings) noexcept {
  try {
    const std::string dbid = project.GetDatabaseID();
    if (settings.GetHTMLDir().empty()) {
      VORN_TRACE(32, 2, "No HTML folder is set; the search form of '%s' is not written", dbid.c_str());
      return 0;
    }
    // The DBID becomes a folder name below the HTML folder, so it must pass through SafeFileName
    // unchanged.
    if (dbid.empty() || SafeFileName(dbid) != dbid) {
      VORN_TRACE(32, 2, "The project name '%s' cannot name a folder; its search form is not written", dbid.c_str());
      return 0;
    }
    VornFileSFM formSet(&project, &fields);
    formSet.CreateDefaultScreen(nullptr);
    formSet.SetExportDirectory(settings.GetHTMLDir() + "/" + dbid);
    if (!formSet.SaveAs(project.GetFileSFM())) return 0;
    CSfmToHtml exporter(&fields, &project, 1, settings);
    return exporter.Export(formSet);
  } catch (...) {
    // The function is noexcept: an exception that got past this point would end the process.
    VORN_TRACE(32, 2, "The search form was not written: unexpected failure");
    return 0;
  }
}

}  // namespace vorn::calvora
