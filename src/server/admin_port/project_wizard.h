#pragma once
// The project wizard: turns a project definition sent by an administrator
// into the files of a new or changed project, and reads a project's
// definition back from them.
//
// With DB root R, temporary root T and project name N:
//   R/N/N.ini  field definitions     R/N/N.ftd  field template (HTML)
//   R/N/N.idx  index request         R/N/N.cfg  configuration
//   R/N/N.spd  spider definition     R/N/N.wzd  the definition itself
//   R/N/Index  the textbase          T/N        the project's temporary folder
//   T/N/Spider the download folder, the one input of the index request
// plus the search form (the form-set file and the exported search page)
// through the form-writer plug-in. The .wzd is written last: files newer
// than it were changed by someone else, and the definition read back from
// them would not describe the project.
//
// Threads: the server's main thread (inside the administration handlers).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "message/db_definition.h"
#include "message/definition_rules.h"

class CVornFileCFG;
class CVornFileIDX;
class CVornFileINI;
class OrvexConfig;

namespace vorn::tarvind {

// The error kinds of a wizard operation.
enum WizardErrorKind : int32_t {
  WIZ_OK = -1,
  WIZ_NO_DEFINITION = 0,    // "Invalid project definition"
  WIZ_INVALID_NAME = 1,     // "Invalid project name"
  WIZ_NO_DB_ROOT = 2,       // "Cannot read DB root from registry"
  WIZ_NO_TEMP_ROOT = 3,     // "Cannot read DB temp root from registry"
  WIZ_CANNOT_CREATE = 4,    // "Cannot create '%s' file for project '%s'"
  WIZ_WRITE_FAILED = 5,     // "Error write to '%s' file"
  WIZ_NO_WZD_DATE = 6,      // "Failed to define WZD file date modification"
  WIZ_MODIFIED = 7,         // "File '%s' was modified by user"
  WIZ_READ_FAILED = 8,      // "Failed reading '%s' file"
  WIZ_WEB_FOLDER_TAKEN = 9,  // the project's web folder exists and is not ours
  WIZ_INVALID_START_URL = 10,  // the Starting URL is no http:// address
  WIZ_BROKEN_RULE = 11,     // the definition breaks a rule of message/definition_rules.h (RuleCode says which)
};

// The file that marks a web folder as made by the wizard (a project's
// search page and its files live there, and are rewritten by the next
// definition).
inline constexpr char kWebFolderMark[] = ".orvex-web-folder";

// Whether a Starting URL can be crawled (the client checks the same).
using vorn::message::IsCrawlableStartUrl;
using vorn::message::kMaxProjectNameLength;

// A name that can be a folder and file stem of its own: not empty, at most
// kMaxProjectNameLength bytes, no "/" or "\", no "..", no control character,
// not "." and no leading or trailing blank.
bool IsValidProjectName(std::string_view name);

// A text that can stand as one value in a project file: no line break, no
// NUL and no "]" (which could end a value early or start a key or section
// of its own in a reader that is less careful than ours).
bool IsSafeDefinitionText(std::string_view text);

class ProjectWizard {
 public:
  // The search-form writer plug-in, loaded by file name from the server's
  // folder.
  static constexpr char kFormLibrary[] = "libCalvora.so";

  // The folders and defaults come from `settings`, which must outlive the
  // wizard.
  explicit ProjectWizard(const OrvexConfig& settings, std::string formLibrary = kFormLibrary)
      : m_settings(settings), m_formLibrary(std::move(formLibrary)) {}

  // Writes every file of the definition. `projectKnown`: the server runs
  // the project; its folder is then never emptied, and its configuration
  // keeps its state (loadable, index state, last index time, path-to-URL
  // map) and its access file, so that the running textbase stays usable.
  // A project the server does not know whose .wzd exists has its folder
  // emptied first. 1, or 0 with ErrorKind() and Message() set.
  int CreateProjectFiles(const vorn::message::CDBDefinitionType* definition, bool projectKnown);

  // The definition of project `name` from its files (type ADDB: the caller
  // sets the reply type), or null with ErrorKind() and Message() set.
  std::unique_ptr<vorn::message::CDBDefinitionType> ReadProjectWizardFile(const std::string& name);

  int32_t ErrorKind() const { return m_kind; }
  // With WIZ_BROKEN_RULE: the WRNG code of the rule.
  int32_t RuleCode() const { return m_ruleCode; }
  const std::string& Message() const { return m_message; }

 private:
  struct Paths;
  int Fail(int32_t kind, std::string message);
  // The steps of CreateProjectFiles, in order; each 1, or 0 after Fail.
  // The definition can be written as sent, the roots are set and it keeps
  // the rules of a definition (name, Starting URL, numbers); nothing is
  // written yet.
  int CheckDefinition(const vorn::message::CDBDefinitionType* definition, bool projectKnown,
                      const std::string& dbRoot, const std::string& tempRoot);
  // The web folder may be written; the project folder (emptied for a new
  // definition of a project the server does not run) and the download
  // folder exist, inside their roots.
  int PrepareFolders(const Paths& paths, const std::string& name, bool projectKnown);
  int WriteFieldFiles(const vorn::message::CDBDefinitionType& definition, const Paths& paths, CVornFileINI& fields);
  int WriteIndexRequest(const Paths& paths, const std::string& name, CVornFileIDX& idx);
  int WriteConfiguration(const vorn::message::CDBDefinitionType& definition, const Paths& paths, bool projectKnown,
                         std::unique_ptr<CVornFileIDX> idx, CVornFileCFG& cfg);
  int WriteSearchForm(CVornFileCFG& cfg, CVornFileINI& fields);
  // The spider definition (.spd), keeping the settings the definition does
  // not carry.
  int WriteSpiderDefinition(const vorn::message::CDBDefinitionType& definition, const Paths& paths);
  // The definition itself (.wzd), written last and always anew.
  int WriteDefinitionFile(const vorn::message::CDBDefinitionType& definition, const Paths& paths);
  // The project's web folder ("HTMLDir"/N) may be written only when it is
  // new, or made by the wizard, or (for a project that existed before) a
  // folder of its own under the web root: never a link to somewhere else
  // (a folder of documents, say) or a folder someone else made.
  bool MayWriteWebFolder(const std::string& name, bool projectExisted) const;
  int MarkWebFolder(const std::string& name);
  std::string WebFolder(const std::string& name) const;

  const OrvexConfig& m_settings;
  std::string m_formLibrary;
  int32_t m_kind = WIZ_OK;
  int32_t m_ruleCode = -1;
  std::string m_message;
};

}  // namespace vorn::tarvind
