#pragma once
// A project over a folder of HTML pages (the manual, or a test's own few
// pages), written with the project file classes: "All Fields" (0), Title (1)
// and Body (2), all searchable, the title shown in lists. What differs
// between the tests that use it (field rules, schedule, page address,
// templates) is named in the options.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "support/project/field_defs.h"
#include "support/project/field_layout.h"
#include "support/project/index_request.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"

namespace vorn_test {

struct HtmlPagesProject {
  std::string name;   // the project, and the stem of its files
  std::string pages;  // the folder of pages it indexes
  uint32_t allFieldsRules = FIELDRULE_WILDCARD;
  uint32_t titleRules = FIELDRULE_WILDCARD;
  uint32_t bodyRules = FIELDRULE_WILDCARD;
  // Updated every day from 0:00, so a server indexes a project never
  // indexed at its first tick; otherwise no schedule.
  bool daily = true;
  // When set, the address the pages are served from (the answers link
  // there).
  std::string pagesUrl;
  // The shipped result-list templates beside the configuration.
  bool templates = false;
};

// Writes the project's files into `folder` (created); the configuration's
// path. Its textbase goes to <folder>/index, its work files to <folder>/work.
inline std::string WriteHtmlPagesProject(const std::string& folder, const HtmlPagesProject& project) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const std::string stem = folder + "/" + project.name;
  CVornFileINI ini;
  AddGeneralSearchField(ini, "All Fields", project.allFieldsRules);
  AddSearchField(ini, "Title", {"*<title>"}, project.titleRules, 1, 0);
  AddSearchField(ini, "Body", {"*<body>*"}, project.bodyRules, 2, 0);
  ini.AddTitleItem(new VornTitleItem(1, 0));
  EXPECT_TRUE(ini.Save(stem + ".ini"));
  EXPECT_TRUE(ini.SaveFTD(0, folder + "/html.ftd", 1));
  if (project.templates) {
    for (const char* name : {"orvex_resultlist.html", "wild_exp.htm"}) {
      fs::copy_file(std::string(VORN_SOURCE_DIR) + "/data/templates/" + name, folder + "/" + name,
                    fs::copy_options::overwrite_existing);
    }
  }

  auto* idx = new CVornFileIDX;
  idx->AddFileType(std::make_unique<CVornFileType>("HTML Files", "html.ftd", "HTML", "*.html"));
  idx->AddIDXitem(CVornFileIDXitem(project.pages, CVornFileIDXitem::IDX_FOLDER, 1, ""));
  EXPECT_TRUE(idx->Save(stem + ".idx"));

  CVornFileCFG cfg;
  cfg.Create(project.name, folder + "/index", 0);
  cfg.SetTempFolder(folder + "/work");
  cfg.SetIDX(idx, 1);
  if (project.daily) {
    cfg.SetSchedule(SCHEDULE_WEEKLY);
    cfg.SetScheduleMask(0x7F);
    cfg.SetScheduleTime(std::chrono::seconds(0));
  }
  if (!project.pagesUrl.empty()) cfg.GetPath2URL().Add(project.pages, project.pagesUrl);
  EXPECT_TRUE(cfg.SaveAs(stem + ".cfg"));
  return stem + ".cfg";
}

}  // namespace vorn_test
