#pragma once
// A small project of HTML documents written with the project file classes,
// for the tests that run the real server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "server_test_util.h"
#include "support/project/field_defs.h"
#include "support/project/field_layout.h"
#include "support/project/index_request.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"

namespace server_test {

// A project of HTML documents under <folder>/docs, written with the project
// file classes: "All Fields" (0), Title (1, with a dictionary) and Body (2),
// all searchable (EXPRESSIONS, INDEX=0) and open to wildcards; updated every
// day, so a project never indexed is due at the first tick.
inline std::string WriteHtmlProject(const std::string& folder, const std::string& project) {
  std::filesystem::create_directories(folder + "/docs");
  CVornFileINI ini;
  AddGeneralSearchField(ini, "All Fields", FIELDRULE_WILDCARD);
  AddSearchField(ini, "Title", {"*<title>"}, FIELDRULE_WILDCARD | FIELDRULE_DICTIONARY, 1, 0);
  AddSearchField(ini, "Body", {"*<body>*"}, FIELDRULE_WILDCARD, 2, 0);
  ini.AddTitleItem(new VornTitleItem(1, 0));
  EXPECT_TRUE(ini.Save(folder + "/" + project + ".ini"));
  EXPECT_TRUE(ini.SaveFTD(0, folder + "/html.ftd", 1));

  auto* idx = new CVornFileIDX;
  idx->AddFileType(std::make_unique<CVornFileType>("HTML Files", "html.ftd", "HTML", "*.html"));
  idx->AddIDXitem(CVornFileIDXitem(folder + "/docs", CVornFileIDXitem::IDX_FOLDER, 1, ""));
  EXPECT_TRUE(idx->Save(folder + "/" + project + ".idx"));

  CVornFileCFG cfg;
  cfg.Create(project, folder + "/index", 0);
  cfg.SetTempFolder(folder + "/work");
  cfg.SetIDX(idx, 1);
  cfg.SetSchedule(SCHEDULE_WEEKLY);
  cfg.SetScheduleMask(0x7F);
  cfg.SetScheduleTime(std::chrono::seconds(0));
  const std::string path = folder + "/" + project + ".cfg";
  EXPECT_TRUE(cfg.SaveAs(path));
  return path;
}

inline void WriteDoc(const std::string& folder, const std::string& name, const std::string& title,
              const std::string& body) {
  WriteFile(folder + "/docs/" + name,
            "<html><head><title>" + title + "</title></head><body><p>" + body + "</p></body></html>\n");
}

}  // namespace server_test
