#include "server/admin_port/project_wizard.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

#include "interfaces/form_writer.h"
#include "message/definition_rules.h"
#include "message/warning_text.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "server/projects/contained_path.h"
#include "server/log/server_log.h"
#include "server/log/server_strings.h"
#include "support/project/field_defs.h"
#include "support/project/field_layout.h"
#include "support/project/html_type_options.h"
#include "support/project/index_request.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"
#include "support/runtime/server_settings.h"
#include "support/util/folders.h"
#include "support/util/registry.h"
#include "support/util/url.h"

namespace vorn::tarvind {

using vorn::message::CDBDefinitionType;
using vorn::message::ProjectDefinition;

namespace {

// A spider setting of the definition file that the project definition does
// not carry: section, key and value as written.
struct KeptSetting {
  std::string section, key, value;
};

// The settings of an existing spider definition that the wizard does not
// write from the project definition: written back when the definition
// changes, so that an edit of the file is not lost.
std::vector<KeptSetting> ReadKeptSpiderSettings(const std::string& path) {
  static const KeptSetting kKeys[] = {
      {"Global", "Images", ""},
      {"Global", "Text Only", ""},
      {"Global", "Quit On Error", ""},
      {"Internet Options", "Timeout (minutes)", ""},
      {"Limitations", "Max Threads", ""},
      {"Limitations", "Max Document Size (Kb)", ""},
      {"Limitations", "Max Redirects", ""},
      {"Target1", "Exclude Domains", ""},
      {"Target1", "Follow External Links", ""},
  };
  std::vector<KeptSetting> kept;
  if (!vorn::platform::PathExists(path)) return kept;
  try {
    INIWorker spd(path, 0);
    spd.BeginBatch();
    for (const KeptSetting& key : kKeys) {
      std::string value;
      spd.SetSection(key.section);
      if (spd.GetString(key.key, value)) kept.push_back({key.section, key.key, value});
    }
  } catch (...) {
    kept.clear();  // unreadable: the defaults are written
  }
  return kept;
}

// Field rules of the definition files. Every searchable field and the
// general field carry FIELDRULE_EXPRESSIONS and route their words to the
// general field: without it no word of the project would be indexed.
constexpr uint32_t kReferencesRules = FIELDRULE_LINK;
constexpr uint32_t kUserFieldRules = FIELDRULE_ADD_TO_GENERAL | FIELDRULE_WILDCARD | FIELDRULE_PROXIMITY |
                                     FIELDRULE_BREAKWORDS | FIELDRULE_DICTIONARY;
constexpr uint32_t kAllFieldsRules = FIELDRULE_WILDCARD | FIELDRULE_PROXIMITY | FIELDRULE_DICTIONARY;
constexpr uint32_t kTitleRules = FIELDRULE_HIDDEN | FIELDRULE_NOINDEX;
constexpr int kReferencesFieldno = 1;

// The largest number of fields read back from a definition file: a field
// number is below VORN_FIELD_COUNT.
constexpr int kMaxDefinitionFields = VORN_FIELD_COUNT;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
  return text;
}

void LogFailure(const std::string& text) { TARVIND_TRACE_AND_LOG(kError, "", text); }

// A text sent by a client, as one line of the log: a refused name may hold
// any byte, and a line break would begin a line of its own.
std::string OneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }, '?');
  return text;
}

// Every text of the definition, for the one check before anything is written.
std::vector<std::string_view> DefinitionTexts(const CDBDefinitionType& definition) {
  const ProjectDefinition& v = definition.Values();
  std::vector<std::string_view> texts = {v.name, v.rootUrl, v.user, v.password, v.exclude, v.include};
  for (const CDBDefinitionType::Field& field : definition.Fields()) {
    texts.push_back(field.name);
    texts.push_back(field.tagPath);
  }
  return texts;
}

// The temporary file of a replace of the web folder's mark, which a stopped
// wizard leaves behind ("<mark>.tmp<pid>.<n>").
bool IsMarkLeftover(std::string_view name) {
  const std::string prefix = std::string(kWebFolderMark) + ".tmp";
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool IsValidProjectName(std::string_view name) {
  if (name.empty() || name.size() > kMaxProjectNameLength || name == ".") return false;
  if (name.find("..") != std::string_view::npos || name.find_first_of("/\\") != std::string_view::npos) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool IsSafeDefinitionText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0]", 4)) == std::string_view::npos;
}

struct ProjectWizard::Paths {
  std::string dbRoot;    // R
  std::string tempRoot;  // T
  std::string folder;    // R/N
  std::string stem;      // R/N/N
  std::string index;     // R/N/Index
  std::string temp;      // T/N
  std::string spider;    // T/N/Spider

  Paths(const std::string& dbRoot, const std::string& tempRoot, const std::string& name)
      : dbRoot(dbRoot),
        tempRoot(tempRoot),
        folder(WithoutTrailingSlashes(dbRoot) + "/" + name),
        stem(folder + "/" + name),
        index(folder + "/Index"),
        temp(WithoutTrailingSlashes(tempRoot) + "/" + name),
        spider(temp + "/Spider") {}
  std::string File(const char* extension) const { return stem + extension; }
};

int ProjectWizard::Fail(int32_t kind, std::string message) {
  m_kind = kind;
  m_message = std::move(message);
  LogFailure(m_message);
  return 0;
}

int ProjectWizard::CreateProjectFiles(const CDBDefinitionType* definition, bool projectKnown) {
  m_kind = WIZ_OK;
  m_ruleCode = -1;
  m_message.clear();
  const std::string dbRoot = m_settings.GetDBRoot();
  const std::string tempRoot = m_settings.GetTempRoot();
  if (!CheckDefinition(definition, projectKnown, dbRoot, tempRoot)) return 0;
  const std::string& name = definition->Values().name;
  const Paths paths(dbRoot, tempRoot, name);
  if (!PrepareFolders(paths, name, projectKnown)) return 0;

  CVornFileINI fields;
  if (!WriteFieldFiles(*definition, paths, fields)) return 0;
  auto idx = std::make_unique<CVornFileIDX>();
  if (!WriteIndexRequest(paths, name, *idx)) return 0;
  CVornFileCFG cfg;
  if (!WriteConfiguration(*definition, paths, projectKnown, std::move(idx), cfg)) return 0;
  if (!MarkWebFolder(name)) return 0;
  if (!WriteSearchForm(cfg, fields)) return 0;
  if (!WriteSpiderDefinition(*definition, paths)) return 0;
  // The folders the files went into, and their names up to the roots, go to
  // disk before the definition that says the project is whole: a power cut
  // after the answer must neither lose the new project nor bring back one
  // that was set aside. (A file system that cannot sync a folder loses
  // nothing here: the files themselves are synced.)
  vorn::platform::SyncFolderTree(paths.folder, WithoutTrailingSlashes(paths.dbRoot));
  vorn::platform::SyncFolderTree(paths.temp, WithoutTrailingSlashes(paths.tempRoot));
  if (const std::string web = WebFolder(name); !web.empty() && vorn::platform::IsFolder(web))
    vorn::platform::SyncFolderTree(web, WithoutTrailingSlashes(m_settings.GetHTMLDir()));
  return WriteDefinitionFile(*definition, paths);
}

int ProjectWizard::CheckDefinition(const CDBDefinitionType* definition, bool projectKnown, const std::string& dbRoot,
                                   const std::string& tempRoot) {
  if (definition == nullptr) return Fail(WIZ_NO_DEFINITION, LoadText(IDS_WIZ_INVALID_DEFINITION));
  // The rules first, so that a name or a Starting URL is refused with its
  // rule's own code and text. Refused before anything is written: the
  // update would fail later with nothing but "Spidering failed." to tell why.
  // A project the server runs already keeps the name it has.
  const ProjectDefinition& values = definition->Values();
  m_ruleCode = vorn::message::BrokenDefinitionRule(values, !projectKnown);
  if (m_ruleCode == vorn::message::WRNG_START_URL) {
    return Fail(WIZ_INVALID_START_URL, LoadText(IDS_WIZ_INVALID_START_URL, {OneLine(values.rootUrl)}));
  }
  // What the files could not keep as it was sent is refused, never changed.
  std::string detail;
  if (m_ruleCode < 0) m_ruleCode = vorn::message::BrokenTextRule(*definition, &detail);
  if (m_ruleCode >= 0) {
    return Fail(WIZ_BROKEN_RULE, LoadText(IDS_WIZ_INVALID_DEFINITION) + " (" + OneLine(values.name) + "): " +
                                     vorn::message::WarningCodeToText(m_ruleCode) +
                                     (detail.empty() ? "" : " (" + OneLine(detail) + ")"));
  }
  // What the rules let through must also hold as a folder and as file values
  // (the rules are the stricter; the Starting URL's rule allows the "]" of
  // an IPv6 host, and nothing else that could end a value).
  const std::string& name = values.name;
  if (!IsValidProjectName(name)) return Fail(WIZ_INVALID_NAME, LoadText(IDS_WIZ_INVALID_NAME));
  const auto texts = DefinitionTexts(*definition);
  if (!std::all_of(texts.begin(), texts.end(),
                   [&](std::string_view text) { return IsSafeDefinitionText(text) || text == values.rootUrl; })) {
    return Fail(WIZ_NO_DEFINITION, LoadText(IDS_WIZ_INVALID_DEFINITION));
  }
  if (dbRoot.empty()) {
    TARVIND_TRACE("Invalid database root (DBROOT in registry)!");
    return Fail(WIZ_NO_DB_ROOT, LoadText(IDS_WIZ_NO_DB_ROOT));
  }
  if (tempRoot.empty()) return Fail(WIZ_NO_TEMP_ROOT, LoadText(IDS_WIZ_NO_TEMP_ROOT));
  return 1;
}

int ProjectWizard::PrepareFolders(const Paths& paths, const std::string& name, bool projectKnown) {
  const bool projectExisted = projectKnown || vorn::platform::PathExists(paths.File(".wzd"));
  if (!MayWriteWebFolder(name, projectExisted)) {
    return Fail(WIZ_WEB_FOLDER_TAKEN, LoadText(IDS_WIZ_WEB_FOLDER_TAKEN, {WebFolder(name), name}));
  }
  auto cannotCreate = [&](const char* extension) {
    return Fail(WIZ_CANNOT_CREATE, LoadText(IDS_WIZ_CANNOT_CREATE, {extension, name}));
  };

  // A definition made anew replaces the whole project; a project that runs
  // keeps its textbase, its access file and its configuration state. The
  // old folder is first renamed to a name no project can have, so that a
  // stop on the way leaves the old project whole or no project at all; what
  // an earlier, stopped try set aside goes now.
  const std::string setAside = paths.folder + "..old";
  if (!projectKnown && vorn::platform::PathExists(setAside) && CleanDirectory(setAside, 1) == 0) {
    TARVIND_TRACE("Cannot remove the old project folder " + setAside);
    return cannotCreate("wzd");
  }
  if (!projectKnown && vorn::platform::PathExists(paths.File(".wzd"))) {
    if (!IsInsideFolder(paths.folder, paths.dbRoot) || vorn::platform::Files().Rename(paths.folder, setAside) != 0 ||
        CleanDirectory(setAside, 1) == 0) {
      TARVIND_TRACE("Cannot empty the project folder " + paths.folder);
      return cannotCreate("wzd");
    }
  }
  if (!vorn::platform::MakeFolders(paths.folder) || !IsInsideFolder(paths.folder, paths.dbRoot)) {
    TARVIND_TRACE("Cannot create directory for *.wzd file");
    return cannotCreate("wzd");
  }
  // The download folder is the index request's one input, and every update
  // empties it: it must not lead out of the temporary root (checked before
  // anything is made through a link).
  const bool tempLeadsOut = vorn::platform::PathExists(paths.temp) && !IsInsideFolder(paths.temp, paths.tempRoot);
  if (tempLeadsOut || !vorn::platform::MakeFolders(paths.spider) || !IsInsideFolder(paths.spider, paths.tempRoot)) {
    return cannotCreate("spd");
  }
  return 1;
}

int ProjectWizard::WriteSpiderDefinition(const CDBDefinitionType& definition, const Paths& paths) {
  const ProjectDefinition& v = definition.Values();
  // The spider settings that the definition does not carry keep the values
  // an administrator gave them in the file (a project made anew has none).
  const std::vector<KeptSetting> kept = ReadKeptSpiderSettings(paths.File(".spd"));
  try {
    INIWorker spd(paths.File(".spd"), 1);
    spd.BeginBatch();
    spd.DeleteContents();
    spd.SetSection("Global");
    spd.PutString("Base Directory", paths.spider);
    spd.PutBoolean("Images", 0);
    spd.PutBoolean("Text Only", 1);
    spd.PutNum("Targets", 1);
    spd.PutBoolean("Quit On Error", 0);
    spd.SetSection("Netiquette");
    spd.PutBoolean("Robots.txt", v.robots);
    spd.PutBoolean("Robots META tag", v.robots);
    spd.SetSection("Internet Options");
    spd.PutNum("Retries", v.retries);
    spd.SetSection("Limitations");
    spd.PutNum("Max Disk (Mb)", v.maxMegabytes);
    spd.PutNum("Max Time (minutes)", v.maxMinutes);
    spd.PutNum("Max Files", v.maxFiles);
    spd.PutNum("Min Disk Left (Mb)", v.minDiskLeft);
    spd.SetSection("Target1");
    spd.PutString("Root URL", v.rootUrl);
    spd.PutNum("Depth", v.depth);
    spd.PutString("Username", v.user);
    spd.PutString("Password", v.password);
    spd.PutString("Exclude Domains", "");
    spd.PutBoolean("Follow External Links", 0);
    spd.PutString("Exclude", v.exclude);
    spd.PutString("Include", v.include);
    spd.PutBoolean("Subtree Only", v.subtreeOnly);
    for (const KeptSetting& setting : kept) {
      spd.SetSection(setting.section);
      spd.PutString(setting.key, setting.value);
    }
    spd.CommitBatch();
  } catch (const VornINIException&) {
    return Fail(WIZ_WRITE_FAILED, LoadText(IDS_WIZ_WRITE_FAILED, {"SPD"}));
  }
  return 1;
}

int ProjectWizard::WriteDefinitionFile(const CDBDefinitionType& definition, const Paths& paths) {
  const ProjectDefinition& v = definition.Values();
  try {
    INIWorker wzd(paths.File(".wzd"), 1);
    wzd.BeginBatch();
    wzd.DeleteContents();
    wzd.SetSection("Global");
    wzd.PutNum("Fields", definition.GetFieldCount());
    wzd.SetSection("DataBase");
    wzd.PutString("DBaseName", v.name);
    wzd.SetSection("Scheduling");
    wzd.PutNum("Schedule", v.scheduleUnit);
    wzd.PutTime("Time", static_cast<std::time_t>(v.time));
    wzd.PutNum("Mask", v.mask);
    wzd.PutTimeSpan("Span", std::chrono::seconds(v.span));
    int number = 0;
    for (const CDBDefinitionType::Field& field : definition.Fields()) {
      wzd.SetSection("Field" + std::to_string(++number));
      wzd.PutString("FieldName", field.name);
      wzd.PutString("TagPath", field.tagPath);
    }
    wzd.CommitBatch();
    // An unchanged file is not rewritten by the batch, but its time must say
    // that it is newer than the files written above: write it again whole.
    vorn::platform::IniFile written;
    if (!vorn::platform::LoadIniFile(paths.File(".wzd"), &written) ||
        !vorn::platform::SaveIniFile(paths.File(".wzd"), written)) {
      throw VornINIException(paths.File(".wzd"));
    }
  } catch (const VornINIException&) {
    return Fail(WIZ_WRITE_FAILED, LoadText(IDS_WIZ_WRITE_FAILED, {"WZD"}));
  }
  return 1;
}

int ProjectWizard::WriteFieldFiles(const CDBDefinitionType& definition, const Paths& paths, CVornFileINI& fields) {
  const std::string& name = definition.Values().name;
  auto references = std::make_unique<CVornField>("References", "References", kReferencesRules, kReferencesFieldno);
  references->AddAttribute(0, "*<a>", "href", 0);
  fields.AddField(references.release());  // the field list takes it, rules and all
  for (const CDBDefinitionType::Field& field : definition.Fields()) {
    // A name already taken (or no free number left) adds nothing.
    if (field.name.empty() || fields.GetField(field.name) != nullptr) continue;
    AddSearchField(fields, field.name, {Lower(field.tagPath)}, kUserFieldRules);
  }
  AddGeneralSearchField(fields, "All Fields", kAllFieldsRules);
  auto title = std::make_unique<CVornField>("ResultListTitle", "Title", kTitleRules);
  title->AddTag(0, "*<title>*", 0, 0);
  // The result list shows each document by this field.
  if (CVornField* added = fields.AddField(title.release())) {
    fields.AddTitleItem(VornTitleItem(added->GetFieldno(), 0, 0, " "));
  }
  if (!fields.Save(paths.File(".ini"))) {
    return Fail(WIZ_CANNOT_CREATE, LoadText(IDS_WIZ_CANNOT_CREATE, {"ini", name}));
  }
  if (!fields.SaveFTD(0, paths.File(".ftd"), 1)) {
    return Fail(WIZ_CANNOT_CREATE, LoadText(IDS_WIZ_CANNOT_CREATE, {"ftd", name}));
  }
  return 1;
}

int ProjectWizard::WriteIndexRequest(const Paths& paths, const std::string& name, CVornFileIDX& idx) {
  std::string filter;
  GetTalkingHeadFilter("HTML", filter);
  const std::string language = m_settings.GetDefaultLang();
  idx.AddFileType(std::make_unique<CVornFileType>(name, paths.File(".ftd"), "HTML", filter, language));
  idx.AddIDXitem(CVornFileIDXitem(paths.spider, CVornFileIDXitem::IDX_FOLDER, 1, ""));
  if (!idx.Save(paths.File(".idx"))) {
    TARVIND_TRACE("Cannot create directory for *.idx file");
    return Fail(WIZ_CANNOT_CREATE, LoadText(IDS_WIZ_CANNOT_CREATE, {"idx", name}));
  }
  return 1;
}

int ProjectWizard::WriteConfiguration(const CDBDefinitionType& definition, const Paths& paths, bool projectKnown,
                                      std::unique_ptr<CVornFileIDX> idx, CVornFileCFG& cfg) {
  const ProjectDefinition& v = definition.Values();
  const std::string path = paths.File(".cfg");
  // A running project's configuration keeps its state; only what the
  // definition decides is replaced.
  if (!projectKnown || !cfg.Load(path) || cfg.GetIndexName() != v.name) {
    cfg.Reset();
    cfg.Create(v.name, paths.index, 0);
  }
  // Attached after the load, which would otherwise read the old file types.
  cfg.SetIDX(idx.release(), 1);
  cfg.SetTempFolder(paths.temp);
  cfg.SetLanguage(m_settings.GetDefaultLang());
  cfg.SetRTLResultView(m_settings.GetDefaultRTL() != 0 ? 1 : 0);
  cfg.EnableSpidering(1);
  cfg.SetReplaceLater(1);
  cfg.SetSchedule(static_cast<SCHEDULE>(v.scheduleUnit));
  cfg.SetScheduleTime(std::chrono::seconds(v.span));
  cfg.SetScheduleMask(static_cast<short>(v.mask));
  if (!cfg.SaveAs(path) || !WriteShippedHtmlOptions(cfg, 0))
    return Fail(WIZ_CANNOT_CREATE, LoadText(IDS_WIZ_CANNOT_CREATE, {"cfg", v.name}));
  return 1;
}

std::string ProjectWizard::WebFolder(const std::string& name) const {
  const std::string root = m_settings.GetHTMLDir();
  return root.empty() ? std::string() : WithoutTrailingSlashes(root) + "/" + name;
}

bool ProjectWizard::MayWriteWebFolder(const std::string& name, bool projectExisted) const {
  const std::string folder = WebFolder(name);
  if (folder.empty()) return true;  // no web root: the form writer writes nothing
  vorn::platform::FileStatus status;
  if (vorn::platform::Files().Stat(folder, status, false) != 0) return errno == ENOENT;
  // A link is never ours: it leads to a folder someone else keeps.
  if (status.IsLink() || !status.IsFolder()) return false;
  if (!IsInsideFolder(folder, m_settings.GetHTMLDir())) return false;
  if (vorn::platform::IsRegularFile(folder + "/" + kWebFolderMark)) return true;
  // Made before the wizard marked its folders: the project's own.
  if (projectExisted) return true;
  std::vector<vorn::platform::FolderEntry> entries;
  if (vorn::platform::Files().ListFolder(folder, entries) != 0) return false;
  // A wizard stopped while it wrote the mark left the mark's temporary
  // file in the folder it had just made: the folder is still ours.
  return std::all_of(entries.begin(), entries.end(), [](const vorn::platform::FolderEntry& entry) {
    return IsMarkLeftover(entry.name);
  });
}

int ProjectWizard::MarkWebFolder(const std::string& name) {
  const std::string folder = WebFolder(name);
  if (folder.empty()) return 1;
  const std::string mark = folder + "/" + kWebFolderMark;
  if (vorn::platform::IsRegularFile(mark)) return 1;
  // Synced like the project's files: a mark that a power cut emptied would
  // stand for good, since a mark that is there is never written again.
  if (!vorn::platform::MakeFolders(folder) || !vorn::platform::ReplaceFileAtomically(mark, name + "\n")) {
    return Fail(WIZ_CANNOT_CREATE, LoadText(IDS_WIZ_CANNOT_CREATE, {"html", name}));
  }
  // What an earlier, stopped try left of the mark goes now that it stands.
  std::vector<vorn::platform::FolderEntry> entries;
  if (vorn::platform::Files().ListFolder(folder, entries) == 0) {
    for (const vorn::platform::FolderEntry& entry : entries) {
      if (IsMarkLeftover(entry.name)) vorn::platform::Files().Remove(folder + "/" + entry.name);
    }
  }
  return 1;
}

int ProjectWizard::WriteSearchForm(CVornFileCFG& cfg, CVornFileINI& fields) {
  const std::string failed = LoadText(IDS_WIZ_NO_SEARCH_FORM);
  vorn::platform::DynamicLibrary library(m_formLibrary);
  std::string error;
  if (!library.IsOpen() || !CheckInterfaceVersion(library, "VornFormWriterVersion", kVornFormWriterVersion, &error)) {
    TARVIND_TRACE(library.IsOpen() ? error : library.ErrorMessage());
    return Fail(WIZ_CANNOT_CREATE, failed + FormatText(" - load of %s failed", {m_formLibrary}));
  }
  auto writeSFM = library.Function<int(CVornFileCFG*, CVornFileINI*)>("WriteSFM");
  if (writeSFM == nullptr) {
    return Fail(WIZ_CANNOT_CREATE, failed + FormatText(" - cannot find WriteSFM function in %s", {m_formLibrary}));
  }
  if (writeSFM(&cfg, &fields) == 0) {
    // The project is usable without its search page: the wizard goes on.
    LogFailure(failed + " - failed to write the SFM file");
    LogFailure(LoadText(IDS_WIZ_SFM_NOT_WRITTEN));
  }
  return 1;
}

std::unique_ptr<CDBDefinitionType> ProjectWizard::ReadProjectWizardFile(const std::string& name) {
  m_kind = WIZ_OK;
  m_message.clear();
  if (!IsValidProjectName(name)) {
    Fail(WIZ_INVALID_NAME, LoadText(IDS_WIZ_INVALID_NAME));
    return nullptr;
  }
  const std::string dbRoot = m_settings.GetDBRoot();
  if (dbRoot.empty()) {
    Fail(WIZ_NO_DB_ROOT, LoadText(IDS_WIZ_NO_DB_ROOT));
    return nullptr;
  }
  const Paths paths(dbRoot, m_settings.GetTempRoot(), name);
  vorn::platform::FileStatus wzdStatus;
  if (vorn::platform::Files().Stat(paths.File(".wzd"), wzdStatus) != 0) {
    Fail(WIZ_NO_WZD_DATE, LoadText(IDS_WIZ_NO_WZD_DATE));
    return nullptr;
  }
  for (const char* extension : {".ini", ".idx", ".ftd"}) {
    vorn::platform::FileStatus status;
    const std::string path = paths.File(extension);
    if (vorn::platform::Files().Stat(path, status) == 0 && status.modified > wzdStatus.modified) {
      Fail(WIZ_MODIFIED, LoadText(IDS_WIZ_MODIFIED, {path}));
      return nullptr;
    }
  }

  auto definition = std::make_unique<CDBDefinitionType>(vorn::message::MSG_ADDB);
  ProjectDefinition& v = definition->Values();
  INIWorker wzd(paths.File(".wzd"), 0);
  wzd.SetSection("Global");
  int count = 0;
  if (!wzd.GetNum("Fields", count)) {
    Fail(WIZ_READ_FAILED, LoadText(IDS_WIZ_READ_FAILED, {paths.File(".wzd")}));
    return nullptr;
  }
  v.name = name;
  wzd.SetSection("Scheduling");
  wzd.GetNum("Schedule", v.scheduleUnit);
  std::time_t time = 0;
  if (wzd.GetTime("Time", time)) v.time = static_cast<int32_t>(time);
  wzd.GetNum("Mask", v.mask);
  std::chrono::seconds span{0};
  if (wzd.GetTimeSpan("Span", span)) v.span = static_cast<int32_t>(span.count());
  for (int number = 1; number <= std::min(count, kMaxDefinitionFields); ++number) {
    wzd.SetSection("Field" + std::to_string(number));
    std::string fieldName;
    std::string tagPath;
    if (!wzd.GetString("FieldName", fieldName)) break;
    wzd.GetString("TagPath", tagPath);
    definition->AddField(definition->GetFieldCount(), fieldName, tagPath);
  }

  INIWorker spd(paths.File(".spd"), 0);
  spd.SetSection("Target1");
  if (!spd.GetString("Root URL", v.rootUrl) || !spd.GetNum("Depth", v.depth)) {
    Fail(WIZ_READ_FAILED, LoadText(IDS_WIZ_READ_FAILED, {paths.File(".spd")}));
    return nullptr;
  }
  spd.GetString("Username", v.user);
  spd.GetString("Password", v.password);
  spd.GetString("Exclude", v.exclude);
  spd.GetString("Include", v.include);
  spd.GetBoolean("Subtree Only", v.subtreeOnly);
  spd.GetBoolean("Netiquette", "Robots.txt", v.robots);
  v.retries = spd.GetNum("Internet Options", "Retries");
  v.maxMegabytes = spd.GetNum("Limitations", "Max Disk (Mb)");
  v.maxMinutes = spd.GetNum("Limitations", "Max Time (minutes)");
  v.maxFiles = spd.GetNum("Limitations", "Max Files");
  v.minDiskLeft = spd.GetNum("Limitations", "Min Disk Left (Mb)");
  return definition;
}

}  // namespace vorn::tarvind
