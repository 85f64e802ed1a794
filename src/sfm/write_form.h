#pragma once
// What WriteSFM does, with the server settings given (the export passes the
// process's settings object; tests pass their own).
class CVornFileCFG;
class CVornFileINI;
class OrvexConfig;

namespace vorn::calvora {

// Builds the default screen, saves the form set as the project's ".sfm"
// file and exports it (see interfaces/form_writer.h). Refused (0, traced,
// nothing written) when the HTML folder is not set or the project's DBID
// cannot name a folder. Raises nothing.
int WriteProjectForm(CVornFileCFG& project, CVornFileINI& fields, const OrvexConfig& settings) noexcept;

}  // namespace vorn::calvora
