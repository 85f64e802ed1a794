#pragma once
// A small project of HTML documents written with the project file classes,
// for the tests that run the real server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/html_pages_project.h"
#include "server_test_util.h"

namespace server_test {

// A project of HTML documents under <folder>/docs: "All Fields" (0), Title
// (1, with a dictionary) and Body (2), all searchable and open to
// wildcards; updated every day, so a project never indexed is due at the
// first tick.
inline std::string WriteHtmlProject(const std::string& folder, const std::string& project) {
  std::filesystem::create_directories(folder + "/docs");
  vorn_test::HtmlPagesProject pages;
  pages.name = project;
  pages.pages = folder + "/docs";
  pages.titleRules |= FIELDRULE_DICTIONARY;
  return vorn_test::WriteHtmlPagesProject(folder, pages);
}

inline void WriteDoc(const std::string& folder, const std::string& name, const std::string& title,
              const std::string& body) {
  WriteFile(folder + "/docs/" + name,
            "<html><head><title>" + title + "</title></head><body><p>" + body + "</p></body></html>\n");
}

}  // namespace server_test
