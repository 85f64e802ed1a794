#pragma once
// Projects, settings and fixtures for the form-writer tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/settings_test.h"
#include "common/temp_folder.h"
#include "common/wait.h"
#include "support/project/field_defs.h"
#include "support/project/project_cfg.h"
#include "support/runtime/server_settings.h"
#include "support/util/registry.h"

namespace sfm_test {

namespace fs = std::filesystem;

// What a program a script started wrote into `path` (whole: it writes
// through a rename), once it is there; empty when it never came.
inline std::string WrittenFile(const std::string& path) {
  vorn_test::WaitFor([&] { return fs::exists(path); });
  return vorn_test::ReadFile(path);
}

inline std::string SourceDir() { return VORN_SOURCE_DIR; }
inline std::string Fixture(const std::string& name) { return SourceDir() + "/tests/sfm/fixtures/" + name; }

struct ProjectField {
  std::string name;
  std::string title;
  int number;
  uint32_t rules;
};

// The three fields of the demo project and one that the form leaves out.
inline std::vector<ProjectField> ThreeFields() {
  return {{"All Fields", "All Fields", 0, FIELDRULE_EXPRESSIONS},
          {"Title", "Title of the page", 1, FIELDRULE_EXPRESSIONS | FIELDRULE_DICTIONARY},
          {"Body", "Text", 2, FIELDRULE_EXPRESSIONS},
          {"Path", "Path", 3, FIELDRULE_ID}};
}
inline std::vector<ProjectField> OneField() { return {{"Title", "Title", 1, FIELDRULE_EXPRESSIONS}}; }

// A scratch folder with a settings store, a project "<dbid>" in
// <folder>/project, the HTML folder <folder>/html and an application-data
// folder (the fixture templates unless another is given).
class FormWriterTest : public vorn_test::ScratchSettingsTest {
 protected:
  FormWriterTest() : ScratchSettingsTest("sfm-test") {}

  void SetUp() override {
    ScratchSettingsTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(Path("project"));
    fs::create_directories(Path("html"));
    SetSetting("HTMLDir", Path("html"));
    SetSetting("Data", Fixture("appdata"));
    SetSetting("HTMLRoot", "http://www.example.com/search");
    SetSetting("CGIRoot", "/cgi-bin");
  }

  void SetSetting(const std::string& name, const std::string& value) {
    ASSERT_TRUE(SetVornValue("Orvex Server", name, value));
  }
  // The settings as the writer reads them, made after the values are set.
  OrvexConfig& Settings() {
    m_settings = std::make_unique<OrvexConfig>();
    return *m_settings;
  }

  // Writes the project's files and loads them into project_ and fields_.
  void MakeProject(const std::vector<ProjectField>& projectFields, int rtl = 0, const std::string& dbid = "Docs") {
    CVornFileINI ini;
    for (const ProjectField& f : projectFields) ini.AddField(CVornField(f.name, f.title, f.rules, f.number));
    ASSERT_TRUE(ini.Save(Path("project/" + dbid + ".ini")));
    CVornFileCFG cfg;
    cfg.Create(dbid, Path("project/index"), 0);
    cfg.SetRTLResultView(rtl);
    ASSERT_TRUE(cfg.SaveAs(Path("project/" + dbid + ".cfg")));
    project_ = std::make_unique<CVornFileCFG>();
    ASSERT_TRUE(project_->Load(Path("project/" + dbid + ".cfg")));
    fields_ = std::make_unique<CVornFileINI>();
    fields_->Load(project_->GetFileINI());
  }

  // The text with the scratch folder's path as "@DIR@".
  std::string Portable(std::string text) const {
    for (size_t at = text.find(folder_); at != std::string::npos; at = text.find(folder_, at))
      text.replace(at, folder_.size(), "@DIR@");
    return text;
  }

  std::unique_ptr<CVornFileCFG> project_;
  std::unique_ptr<CVornFileINI> fields_;
  std::unique_ptr<OrvexConfig> m_settings;
};

// Compares with a golden file; with VORN_UPDATE_GOLDEN set, rewrites it.
inline void ExpectGolden(const std::string& actual, const std::string& fixture) {
  const std::string path = Fixture(fixture);
  if (std::getenv("VORN_UPDATE_GOLDEN") != nullptr) vorn_test::WriteFile(path, actual);
  EXPECT_EQ(actual, vorn_test::ReadFile(path)) << "golden file " << path;
}

}  // namespace sfm_test
