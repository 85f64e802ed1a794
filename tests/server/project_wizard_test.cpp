// The project wizard: the files of a definition, the definition read back,
// refused names and texts, re-created projects and changed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/power_cut.h"
#include "message/db_definition.h"
#include "common/fault_file_system.h"
#include "platform/file_system.h"
#include "server/admin_port/project_wizard.h"
#include "server_test_util.h"
#include "support/project/field_defs.h"
#include "support/project/index_request.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"
#include "support/runtime/server_settings.h"
#include "support/util/registry.h"

namespace {

using namespace vorn::message;
using server_test::ReadFile;
using server_test::TestRegistryFolder;
using server_test::WriteFile;
using vorn::tarvind::ProjectWizard;

CDBDefinitionType MakeDefinition(const std::string& name) {
  CDBDefinitionType definition(MSG_ADDB);
  ProjectDefinition& v = definition.Values();
  v.name = name;
  v.rootUrl = "http://127.0.0.1:9/docs/index.html";
  v.scheduleUnit = SCHEDULE_UNIT_DAILY;
  v.time = 1700000000;
  v.span = 3 * 3600 + 15 * 60;
  v.mask = 0x1F;
  v.robots = 1;
  v.user = "reader";
  v.password = "open sesame";
  v.exclude = "*.pdf";
  v.include = "*.html";
  v.subtreeOnly = 1;
  v.maxFiles = 500;
  v.maxMinutes = 30;
  v.retries = 2;
  v.minDiskLeft = 100;
  v.depth = 4;
  v.maxMegabytes = 64;
  definition.AddField(0, "Heading", "*<H1>");
  definition.AddField(1, "Text", "*<body>*");
  return definition;
}

class ProjectWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string& dir = TestRegistryFolder();
    m_db = dir + "/wizard-db";
    m_tmp = dir + "/tmp";
    std::filesystem::create_directories(m_db);
    SetVornValue("Orvex Server", "DBRoot", m_db);
    SetVornValue("Orvex Server", "HTMLDir", dir + "/wizard-html");
    SetVornValue("Orvex Server", "Data", std::string(VORN_SOURCE_DIR) + "/data/web");
    SetVornValue("Orvex Server", "WebThemes", std::string(VORN_SOURCE_DIR) + "/data/web/WebThemes");
    SetVornValue("Orvex Server", "DefLang", "UTF-8");
    SetVornValue("Divezov Uzoro\\HTML", "Filters", "*.html;*.htm");
    m_settings = std::make_unique<OrvexConfig>();
    // The form library reads the process's own settings object, which an
    // earlier test in this process may have made with other folders.
    if (OrvexConfig* process = OrvexConfig::GetOrvexConfig()) *process = *m_settings;
  }

  ProjectWizard Wizard(const std::string& library = std::string(VORN_BIN_DIR) + "/libCalvora.so") {
    return ProjectWizard(*m_settings, library);
  }
  std::string Stem(const std::string& name) const { return m_db + "/" + name + "/" + name; }

  std::string m_db;
  std::string m_tmp;
  std::unique_ptr<OrvexConfig> m_settings;
};

TEST_F(ProjectWizardTest, WritesSearchableFieldsIndexRequestConfigurationAndSpiderDefinition) {
  const std::string name = "Wizard Files";
  const CDBDefinitionType definition = MakeDefinition(name);
  ProjectWizard wizard = Wizard();
  ASSERT_EQ(wizard.CreateProjectFiles(&definition, false), 1) << wizard.Message();
  const std::string stem = Stem(name);
  for (const char* extension : {".ini", ".ftd", ".idx", ".cfg", ".spd", ".wzd", ".sfm"}) {
    EXPECT_TRUE(vorn::platform::IsRegularFile(stem + extension)) << extension;
  }

  // Every word reaches an indexed field: the user fields and "All Fields"
  // carry EXPRESSIONS, the user fields route to field 0.
  CVornFileINI fields;
  fields.Load(stem + ".ini");
  ASSERT_EQ(fields.ReadFTD(0, stem + ".ftd", 1), 1);
  struct Expected {
    std::string name;
    uint32_t rules;
    std::string tag;  // first tag rule, or the attribute rule "path|name"
  };
  const std::vector<Expected> expected = {
      {"All Fields", 0x10186, ""},
      {"References", 0x400000, "*<a>|href"},
      {"Heading", 0x1C7, "*<h1>"},
      {"Text", 0x1C7, "*<body>*"},
      {"ResultListTitle", 0x1000020, "*<title>*"},
  };
  ASSERT_EQ(fields.GetFieldsNum(), static_cast<int>(expected.size()));
  for (const Expected& e : expected) {
    const CVornField* field = fields.GetField(e.name);
    ASSERT_NE(field, nullptr) << e.name;
    EXPECT_EQ(field->GetFieldRule(), e.rules) << e.name;
    std::string path;
    std::string attribute;
    const std::string tag = field->GetAttribPathAndName(0, 0, path, attribute) ? path + "|" + attribute
                                                                                : field->GetTag(0, 0);
    EXPECT_EQ(tag, e.tag) << e.name;
    if (e.rules & FIELDRULE_ADD_TO_GENERAL) {
      EXPECT_TRUE(field->GetFieldList().IsSet(0)) << e.name;
    }
  }
  EXPECT_EQ(fields.GetField("All Fields")->GetFieldno(), 0);
  EXPECT_EQ(fields.GetField("References")->GetFieldno(), 1);
  ASSERT_EQ(fields.GetTitleItemCount(), 1);
  EXPECT_EQ(fields.GetTitleItem(0)->GetFieldno(), fields.GetField("ResultListTitle")->GetFieldno());

  // The index request reads the download folder; its document type is
  // described in the configuration.
  auto* idx = new CVornFileIDX;
  ASSERT_EQ(idx->Load(stem + ".idx"), 1);
  CVornFileCFG cfg;
  cfg.SetIDX(idx, 1);
  ASSERT_EQ(cfg.Load(stem + ".cfg"), 1);
  ASSERT_EQ(idx->GetNumOfFileTypes(), 1);
  const CVornFileType* type = idx->GetFileType(0);
  EXPECT_EQ(type->GetName(), name);
  EXPECT_EQ(type->GetFormat(), "HTML");
  EXPECT_EQ(type->GetLanguage(), "UTF-8");
  EXPECT_EQ(type->GetFTDfileName(), stem + ".ftd");
  CVornFileIDX request;
  ASSERT_EQ(request.Load(stem + ".idx"), 1);
  ASSERT_EQ(request.GetNumOfFileTypes(), 1);
  const CVornFileType* files = request.GetFileType(0);
  EXPECT_EQ(files->GetFilters(), "*.html;*.htm");
  ASSERT_EQ(files->GetNumOfIDXitems(), 1);
  EXPECT_EQ(files->GetIDXitem(0)->GetName(), m_tmp + "/" + name + "/Spider");
  EXPECT_EQ(files->GetIDXitem(0)->GetSubdirs(), 1);
  // The folder takes the document type's patterns, so that a style sheet
  // or script found through a folder listing is downloaded but not indexed.
  EXPECT_EQ(files->GetIDXitem(0)->GetFilters(), "");
  std::filesystem::create_directories(m_tmp + "/" + name + "/Spider/h/dir");
  for (const char* file : {"h/default.html", "h/dir/style.css", "h/dir/app.js", "h/dir/page.htm"}) {
    WriteFile(m_tmp + "/" + name + "/Spider/" + file, "x");
  }
  std::vector<std::string> scanned;
  auto position = files->GetStartPosition();
  for (std::string path; files->GetNextFilePath(position, path);) {
    scanned.push_back(path.substr(path.find("/Spider/") + 8));
  }
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (std::vector<std::string>{"h/default.html", "h/dir/page.htm"}));
  std::filesystem::remove_all(m_tmp + "/" + name + "/Spider/h");

  EXPECT_EQ(cfg.GetIndexName(), name);
  EXPECT_EQ(cfg.GetIndexFolder(), m_db + "/" + name + "/Index");
  EXPECT_EQ(cfg.GetTempFolder(), m_tmp + "/" + name);
  EXPECT_EQ(cfg.GetLanguage(), "UTF-8");
  EXPECT_EQ(cfg.IsSpideringEnabled(), 1);
  EXPECT_EQ(cfg.IsReplaceLater(), 1);
  EXPECT_EQ(cfg.IsLoadable(), 0);
  EXPECT_EQ(cfg.GetSchedule(), SCHEDULE_WEEKLY);
  EXPECT_EQ(cfg.GetScheduleMask(), 0x1F);
  EXPECT_EQ(cfg.GetScheduleTime().count(), 3 * 3600 + 15 * 60);
  EXPECT_EQ(cfg.GetFileSPD(), stem + ".spd");

  INIWorker spd(stem + ".spd", 0);
  auto text = [&](const char* section, const char* key) {
    std::string value;
    spd.GetString(section, key, value);
    return value;
  };
  EXPECT_EQ(text("Global", "Base Directory"), m_tmp + "/" + name + "/Spider");
  EXPECT_EQ(text("Global", "Text Only"), "YES");
  EXPECT_EQ(text("Global", "Images"), "NO");
  EXPECT_EQ(text("Netiquette", "Robots.txt"), "YES");
  EXPECT_EQ(text("Limitations", "Max Disk (Mb)"), "64");
  EXPECT_EQ(text("Target1", "Root URL"), "http://127.0.0.1:9/docs/index.html");
  EXPECT_EQ(text("Target1", "Depth"), "4");
  EXPECT_EQ(text("Target1", "Subtree Only"), "YES");
  EXPECT_EQ(text("Target1", "Follow External Links"), "NO");

  // Read back: the definition as sent (DPTH and UPDT are not kept).
  const auto back = Wizard().ReadProjectWizardFile(name);
  ASSERT_NE(back, nullptr);
  const ProjectDefinition& v = definition.Values();
  const ProjectDefinition& r = back->Values();
  EXPECT_EQ(std::tie(r.name, r.rootUrl, r.user, r.password, r.exclude, r.include),
            std::tie(v.name, v.rootUrl, v.user, v.password, v.exclude, v.include));
  EXPECT_EQ(std::vector<int32_t>({r.scheduleUnit, r.time, r.span, r.mask, r.robots, r.subtreeOnly, r.maxFiles,
                                  r.maxMinutes, r.retries, r.minDiskLeft, r.depth, r.maxMegabytes, r.depthHint,
                                  r.updateNow}),
            std::vector<int32_t>({v.scheduleUnit, v.time, v.span, v.mask, v.robots, v.subtreeOnly, v.maxFiles,
                                  v.maxMinutes, v.retries, v.minDiskLeft, v.depth, v.maxMegabytes, 0, 0}));
  ASSERT_EQ(back->GetFieldCount(), 2);
  EXPECT_EQ(back->Fields()[0].name, "Heading");
  EXPECT_EQ(back->Fields()[0].tagPath, "*<H1>");
  EXPECT_EQ(back->Fields()[1].name, "Text");
}

TEST_F(ProjectWizardTest, AMissingFormLibraryStopsAfterTheConfigurationAndBeforeTheDefinitionFiles) {
  const std::string name = "Wizard No Form";
  const CDBDefinitionType definition = MakeDefinition(name);
  ProjectWizard wizard = Wizard("libNoSuchFormWriter.so");
  EXPECT_EQ(wizard.CreateProjectFiles(&definition, false), 0);
  EXPECT_EQ(wizard.ErrorKind(), vorn::tarvind::WIZ_CANNOT_CREATE);
  EXPECT_EQ(wizard.Message().rfind("Cannot create search form files - load of libNoSuchFormWriter.so failed", 0), 0u)
      << wizard.Message();
  const std::string stem = Stem(name);
  for (const char* extension : {".ini", ".ftd", ".idx", ".cfg"}) {
    EXPECT_TRUE(vorn::platform::IsRegularFile(stem + extension)) << extension;
  }
  for (const char* extension : {".spd", ".wzd"}) EXPECT_FALSE(vorn::platform::PathExists(stem + extension));
}

TEST_F(ProjectWizardTest, RefusesNamesAndTextsThatCouldLeaveTheProjectFolderOrInjectKeys) {
  struct Case {
    std::string name;
    std::string url;
    std::string fieldName;
    int32_t kind;
  };
  const std::string ok = "Plain";
  const std::vector<Case> cases = {
      // A new project's name is refused by the name rule, before anything
      // else is looked at.
      {"", "", "F", vorn::tarvind::WIZ_BROKEN_RULE},
      {"../outside", "", "F", vorn::tarvind::WIZ_BROKEN_RULE},
      {"a/b", "", "F", vorn::tarvind::WIZ_BROKEN_RULE},
      {"a\\b", "", "F", vorn::tarvind::WIZ_BROKEN_RULE},
      {"..", "", "F", vorn::tarvind::WIZ_BROKEN_RULE},
      {".", "", "F", vorn::tarvind::WIZ_BROKEN_RULE},
      {"tab\there", "", "F", vorn::tarvind::WIZ_BROKEN_RULE},
      {std::string("nul\0x", 5), "", "F", vorn::tarvind::WIZ_BROKEN_RULE},
      {std::string(51, 'n'), "", "F", vorn::tarvind::WIZ_BROKEN_RULE},
      // The Starting URL's rule refuses what could end a value.
      {ok, "http://x/\r\n[Target2]", "F", vorn::tarvind::WIZ_INVALID_START_URL},
      {ok, "http://x/]", "F", vorn::tarvind::WIZ_INVALID_START_URL},
      {ok, "http://x/", "F\nNAME=x", vorn::tarvind::WIZ_BROKEN_RULE},
  };
  for (const Case& c : cases) {
    CDBDefinitionType definition = MakeDefinition(c.name);
    definition.Values().rootUrl = c.url;
    definition.AddField(0, c.fieldName, "*<p>");
    ProjectWizard wizard = Wizard();
    EXPECT_EQ(wizard.CreateProjectFiles(&definition, false), 0) << c.name;
    EXPECT_EQ(wizard.ErrorKind(), c.kind) << c.name;
  }
  EXPECT_FALSE(vorn::platform::PathExists(m_db + "/" + ok));
  EXPECT_FALSE(vorn::platform::PathExists(TestRegistryFolder() + "/outside"));

  // A project's temporary folder that leads out of the temporary root: its
  // download folder (which every update empties) is refused.
  const std::string outside = TestRegistryFolder() + "/wizard-outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_symlink(outside, m_tmp + "/Linked");
  WriteFile(outside + "/keep.html", "kept");
  const CDBDefinitionType linked = MakeDefinition("Linked");
  ProjectWizard wizard = Wizard();
  EXPECT_EQ(wizard.CreateProjectFiles(&linked, false), 0);
  EXPECT_EQ(wizard.ErrorKind(), vorn::tarvind::WIZ_CANNOT_CREATE);
  EXPECT_EQ(ReadFile(outside + "/keep.html"), "kept");
  EXPECT_FALSE(vorn::platform::PathExists(outside + "/Spider"));
  std::filesystem::remove(m_tmp + "/Linked");
  EXPECT_TRUE(vorn::tarvind::IsValidProjectName(std::string(50, 'n')));
  EXPECT_TRUE(vorn::tarvind::IsValidProjectName("Two words-1.0"));
  EXPECT_EQ(Wizard().CreateProjectFiles(nullptr, false), 0);
}

TEST_F(ProjectWizardTest, AWebFolderThatIsNotTheServersIsNeverWrittenInto) {
  const std::string html = TestRegistryFolder() + "/wizard-html";
  const std::string docs = TestRegistryFolder() + "/wizard-user-docs";
  std::filesystem::create_directories(html);
  WriteFile(docs + "/manual.html", "<html>the user's page</html>");
  std::filesystem::create_directory_symlink(docs, html + "/Docs Link");
  WriteFile(html + "/Someone Else/page.html", "theirs");
  const auto listing = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> docsBefore = listing(docs);
  for (const char* name : {"Docs Link", "Someone Else"}) {
    const CDBDefinitionType definition = MakeDefinition(name);
    ProjectWizard wizard = Wizard();
    EXPECT_EQ(wizard.CreateProjectFiles(&definition, false), 0) << name;
    EXPECT_EQ(wizard.ErrorKind(), vorn::tarvind::WIZ_WEB_FOLDER_TAKEN) << name;
    EXPECT_NE(wizard.Message().find("already exists and was not made by this server"), std::string::npos)
        << wizard.Message();
    EXPECT_FALSE(vorn::platform::PathExists(Stem(name) + ".cfg")) << name;
  }
  EXPECT_EQ(listing(docs), docsBefore);
  EXPECT_EQ(ReadFile(html + "/Someone Else/page.html"), "theirs");
  EXPECT_FALSE(vorn::platform::PathExists(html + "/Someone Else/" + vorn::tarvind::kWebFolderMark));

  // An empty folder is taken and marked; the marked folder is taken again.
  std::filesystem::create_directories(html + "/Empty Before");
  const CDBDefinitionType empty = MakeDefinition("Empty Before");
  ASSERT_EQ(Wizard().CreateProjectFiles(&empty, false), 1);
  EXPECT_TRUE(vorn::platform::IsRegularFile(html + "/Empty Before/" + vorn::tarvind::kWebFolderMark));
  std::filesystem::remove(Stem("Empty Before") + ".wzd");
  EXPECT_EQ(Wizard().CreateProjectFiles(&empty, false), 1);
}

TEST_F(ProjectWizardTest, AStartingUrlThatIsNoWebAddressIsRefusedWhenTheDefinitionIsSent) {
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"http://127.0.0.1:9/docs/", true},
      {"www.example.com/docs/", false},  // nothing is put in front of it
      {"not a url at all", false},
      {"HTTP://example.com", true},
      {"/some/folder", false},
      {"./folder", false},
      {"~/docs", false},
      {"file:///some/folder", false},
      {"https://example.com/", false},
      {"ftp://example.com/", false},
      {"http:///nohost", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vorn::tarvind::IsCrawlableStartUrl(c.url), c.accepted) << c.url;

  CDBDefinitionType definition = MakeDefinition("Folder Start");
  definition.Values().rootUrl = "/some/folder";
  ProjectWizard wizard = Wizard();
  EXPECT_EQ(wizard.CreateProjectFiles(&definition, false), 0);
  EXPECT_EQ(wizard.ErrorKind(), vorn::tarvind::WIZ_INVALID_START_URL);
  EXPECT_NE(wizard.Message().find("'/some/folder' is not a web address. Give the http:// address"), std::string::npos)
      << wizard.Message();
  EXPECT_FALSE(vorn::platform::PathExists(m_db + "/Folder Start"));
}

TEST_F(ProjectWizardTest, ANewDefinitionEmptiesTheFolderButARunningProjectKeepsItsFilesAndState) {
  const std::string name = "Wizard Again";
  const std::string stem = Stem(name);
  const CDBDefinitionType definition = MakeDefinition(name);
  ASSERT_EQ(Wizard().CreateProjectFiles(&definition, false), 1);
  // What an update leaves: the textbase, the access file, the index state.
  WriteFile(m_db + "/" + name + "/Index/textbase.dat", "words");
  WriteFile(stem + ".acc", "");
  {
    CVornFileCFG cfg(stem + ".cfg");
    cfg.MarkUpdateFinished(1);
  }
  CVornFileCFG before(stem + ".cfg");
  ASSERT_EQ(before.IsLoadable(), 1);

  // The project runs: everything stays, the definition's values change.
  CDBDefinitionType changed = MakeDefinition(name);
  changed.Values().mask = 0x60;
  ASSERT_EQ(Wizard().CreateProjectFiles(&changed, true), 1);
  CVornFileCFG running(stem + ".cfg");
  EXPECT_EQ(running.IsLoadable(), 1);
  EXPECT_EQ(running.GetLastUpdateTime(), before.GetLastUpdateTime());
  EXPECT_EQ(running.GetScheduleMask(), 0x60);
  EXPECT_TRUE(vorn::platform::PathExists(stem + ".acc"));
  EXPECT_EQ(ReadFile(m_db + "/" + name + "/Index/textbase.dat"), "words");

  // Spider settings the definition does not carry, set in the file by
  // hand, stay through a change of the definition.
  {
    INIWorker spd(stem + ".spd", 1);
    spd.PutString("Limitations", "Max Document Size (Kb)", "100");
    spd.PutString("Limitations", "Max Redirects", "3");
    spd.PutString("Global", "Images", "YES");
    spd.PutString("Target1", "Follow External Links", "YES");
  }
  changed.Values().maxFiles = 77;
  ASSERT_EQ(Wizard().CreateProjectFiles(&changed, true), 1);
  {
    INIWorker spd(stem + ".spd", 0);
    const auto value = [&](const char* section, const char* key) {
      std::string text;
      return spd.GetString(section, key, text) ? text : std::string("(none)");
    };
    EXPECT_EQ(value("Limitations", "Max Document Size (Kb)"), "100");
    EXPECT_EQ(value("Limitations", "Max Redirects"), "3");
    EXPECT_EQ(value("Limitations", "Max Files"), "77");
    EXPECT_EQ(value("Global", "Images"), "YES");
    EXPECT_EQ(value("Target1", "Follow External Links"), "YES");
  }

  // Not known to the server: the project is made anew.
  ASSERT_EQ(Wizard().CreateProjectFiles(&definition, false), 1);
  {
    INIWorker spd(stem + ".spd", 0);
    std::string text;
    EXPECT_FALSE(spd.GetString("Limitations", "Max Redirects", text)) << text;
  }
  EXPECT_FALSE(vorn::platform::PathExists(m_db + "/" + name + "/Index/textbase.dat"));
  EXPECT_FALSE(vorn::platform::PathExists(stem + ".acc"));
  EXPECT_EQ(CVornFileCFG(stem + ".cfg").IsLoadable(), 0);
}

TEST_F(ProjectWizardTest, ReadingBackFailsForMissingChangedOrIncompleteFiles) {
  const std::string name = "Wizard Read";
  const std::string stem = Stem(name);
  ProjectWizard reader = Wizard();
  EXPECT_EQ(reader.ReadProjectWizardFile(name), nullptr);
  EXPECT_EQ(reader.ErrorKind(), vorn::tarvind::WIZ_NO_WZD_DATE);
  EXPECT_EQ(reader.ReadProjectWizardFile("../x"), nullptr);
  EXPECT_EQ(reader.ErrorKind(), vorn::tarvind::WIZ_INVALID_NAME);

  const CDBDefinitionType definition = MakeDefinition(name);
  ASSERT_EQ(Wizard().CreateProjectFiles(&definition, false), 1);
  ASSERT_NE(reader.ReadProjectWizardFile(name), nullptr);
  // Changed by hand after the definition was written.
  for (const char* extension : {".ini", ".idx", ".ftd"}) {
    const auto original = std::filesystem::last_write_time(stem + extension);
    std::filesystem::last_write_time(stem + extension, original + std::chrono::seconds(5));
    EXPECT_EQ(reader.ReadProjectWizardFile(name), nullptr) << extension;
    EXPECT_EQ(reader.ErrorKind(), vorn::tarvind::WIZ_MODIFIED) << extension;
    EXPECT_NE(reader.Message().find(stem + extension), std::string::npos);
    std::filesystem::last_write_time(stem + extension, original);
  }
  // A spider definition without a depth.
  std::string spd = ReadFile(stem + ".spd");
  const size_t depth = spd.find("Depth=");
  ASSERT_NE(depth, std::string::npos);
  spd.erase(depth, spd.find('\n', depth) - depth + 1);
  WriteFile(stem + ".spd", spd);
  EXPECT_EQ(reader.ReadProjectWizardFile(name), nullptr);
  EXPECT_EQ(reader.ErrorKind(), vorn::tarvind::WIZ_READ_FAILED);
  EXPECT_NE(reader.Message().find(stem + ".spd"), std::string::npos);
  // A definition file without its field count.
  WriteFile(stem + ".wzd", "[Global]\n");
  EXPECT_EQ(reader.ReadProjectWizardFile(name), nullptr);
  EXPECT_EQ(reader.ErrorKind(), vorn::tarvind::WIZ_READ_FAILED);
}

// Every file under the project's folders (database, temporary and web
// folder) with its bytes, by path. The temporary file of a replace that a
// crash stopped ("<file>.tmp<pid>.<n>", "<file>.tmp-<pid>-<n>") is no part
// of the project: no reader opens it.
bool IsLeftOverTemporary(const std::string& path) {
  // ".tmp", an optional "-", digits, "-" or ".", digits, at the end.
  const size_t tmp = path.rfind(".tmp");
  if (tmp == std::string::npos) return false;
  size_t at = tmp + 4;
  if (at < path.size() && path[at] == '-') ++at;
  const auto digits = [&](size_t& i) {
    const size_t from = i;
    while (i < path.size() && path[i] >= '0' && path[i] <= '9') ++i;
    return i > from;
  };
  if (!digits(at) || at >= path.size() || (path[at] != '-' && path[at] != '.')) return false;
  ++at;
  return digits(at) && at == path.size();
}

std::map<std::string, std::string> ProjectSnapshot(const std::vector<std::string>& folders) {
  std::map<std::string, std::string> files;
  for (const std::string& folder : folders) {
    if (!std::filesystem::exists(folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      const std::string path = entry.path().string();
      if (IsLeftOverTemporary(path)) continue;
      files[path] = entry.is_regular_file() ? ReadFile(path) : std::string("<folder>");
    }
  }
  return files;
}

// The paths whose presence or bytes differ between two snapshots.
std::vector<std::string> Differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : a) {
    const auto other = b.find(path);
    if (other == b.end() || other->second != bytes) paths.push_back(path);
  }
  for (const auto& [path, bytes] : b) {
    if (a.count(path) == 0) paths.push_back(path);
  }
  return paths;
}

// The wizard cut by a power failure before each of its changes in turn (the
// fault file system ends a child process there and takes back what was not
// synced): afterwards there is no project or a whole one (the new one when
// the wizard had returned), and a second try succeeds and writes what a run
// that was never stopped writes. `overOlder`: the project is made anew over an older
// definition that the server does not run (its folder is emptied first:
// the old textbase and access file must not outlive it).
class ProjectWizardCrashTest : public ProjectWizardTest {
 protected:
  void KillAtEveryStep(bool overOlder) {
    const std::string name = "Wizard Crash";
    const CDBDefinitionType definition = MakeDefinition(name);
    const std::vector<std::string> folders = {m_db + "/" + name, m_tmp + "/" + name,
                                              TestRegistryFolder() + "/wizard-html/" + name};
    const auto removeProject = [&] {
      for (const std::string& folder : folders) std::filesystem::remove_all(folder);
    };
    removeProject();
    ASSERT_EQ(Wizard().CreateProjectFiles(&definition, false), 1);
    const auto whole = ProjectSnapshot(folders);
    ASSERT_TRUE(whole.count(Stem(name) + ".wzd"));

    // Runs the wizard in a child whose power fails before its nth change
    // under the project's folders (or just after it returned).
    const auto createDyingAt = [&](int n) {
      return vorn_test::RunCutAt(n, "/" + name, [&] { return Wizard().CreateProjectFiles(&definition, false) == 1; });
    };

    CDBDefinitionType older = MakeDefinition(name);
    older.AddField(2, "Older", "*<h2>");
    int n = 1;
    for (; n < 400; ++n) {
      SCOPED_TRACE(std::string(overOlder ? "over an older definition, " : "") + "killed before change " +
                   std::to_string(n));
      removeProject();
      if (overOlder) {
        ASSERT_EQ(Wizard().CreateProjectFiles(&older, false), 1);
        WriteFile(m_db + "/" + name + "/Index/textbase.dat", "words");
        WriteFile(Stem(name) + ".acc", "");
      }
      const int status = createDyingAt(n);
      if (status == vorn_test::kNeverCut) {
        EXPECT_EQ(Differences(ProjectSnapshot(folders), whole), std::vector<std::string>{});
        break;
      }
      if (status == vorn_test::kCutAfterReturn) {
        // The wizard said the project is made: a power cut keeps it.
        EXPECT_EQ(Differences(ProjectSnapshot(folders), whole), std::vector<std::string>{});
      } else {
        ASSERT_EQ(status, vorn_test::kCutDuring);
      }
      // The definition file is written last: with it the project is whole
      // and reads back as sent (or as the older definition); without it
      // there is no project.
      ProjectWizard reader = Wizard();
      const auto back = reader.ReadProjectWizardFile(name);
      if (vorn::platform::PathExists(Stem(name) + ".wzd")) {
        ASSERT_NE(back, nullptr) << reader.Message();
        EXPECT_EQ(back->Values().rootUrl, definition.Values().rootUrl);
        EXPECT_TRUE(back->GetFieldCount() == definition.GetFieldCount() ||
                    (overOlder && back->GetFieldCount() == older.GetFieldCount()));
        for (const char* extension : {".ini", ".ftd", ".idx", ".cfg", ".spd", ".sfm"}) {
          EXPECT_TRUE(vorn::platform::IsRegularFile(Stem(name) + extension)) << extension;
        }
      } else {
        EXPECT_EQ(back, nullptr);
        EXPECT_EQ(reader.ErrorKind(), vorn::tarvind::WIZ_NO_WZD_DATE);
      }
      // Nothing left behind stands in the way of the next try, which writes
      // the same project as a run that was never stopped.
      ProjectWizard again = Wizard();
      ASSERT_EQ(again.CreateProjectFiles(&definition, false), 1) << again.Message();
      EXPECT_EQ(Differences(ProjectSnapshot(folders), whole), std::vector<std::string>{});
      EXPECT_FALSE(vorn::platform::PathExists(m_db + "/" + name + "..old"));
    }
    EXPECT_LT(n, 400);
    EXPECT_GE(n - 1, 10);  // folders, six project files, the mark, the search form
    removeProject();
  }
};

TEST_F(ProjectWizardCrashTest, ANewProjectKilledAtAnyStepIsWholeOrAbsentAndASecondTrySucceeds) {
  KillAtEveryStep(false);
}

TEST_F(ProjectWizardCrashTest, AProjectMadeAnewKilledAtAnyStepIsWholeOrAbsentAndASecondTrySucceeds) {
  KillAtEveryStep(true);
}

}  // namespace
