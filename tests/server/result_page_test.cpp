// Scratch: explore the outputs.
#include <gtest/gtest.h>
#include <iostream>
#include "result_page_test_util.h"
#include "server/result_page.h"
#include "server/document_page.h"

namespace {
using namespace pages_test;

TEST(ResultPageScratch, Print) {
  const std::string dir = server_test::MakeTempFolder("pages");
  PagesProject project(dir);
  PagesHost host;
  host.m_databases[kSlot] = project.Database();
  SetVornSearchHost(&host);
  {
    Found found = Search("brown");
    for (int32_t t = found.list.First(); t >= 0; t = found.list.Next(t)) std::cout << "text " << t << "\n";
    for (int lt = 1; lt <= 3; ++lt) {
      tarvind::CHTMLMultiResultView view(Context(project.Database(), found, lt, 3));
      std::string page;
      view.SetTemplateText("<HTML>\n<ORVEX_RESULT_LIST_CAPTION>\n<ORVEX_RESULT_LIST_ITEMS>\n<ORVEX_RESULT_LIST_PAGES>\n</HTML>\n");
      view.BuildPage(page);
      std::cout << "----- " << lt << "\n" << page << "\n";
    }
    auto ctx = Context(project.Database(), found, 1, 3);
    ctx.position = 1;
    std::string doc;
    tarvind::BuildDocumentPage(ctx, doc);
    std::cout << "----- doc\n" << doc << "\n";
    for (int i = 1; i <= 6; ++i) { std::string t; project.Database()->GetHeaderString(t, i); std::cout << i << ": [" << t << "]\n"; }
  }
  SetVornSearchHost(nullptr);
  std::filesystem::remove_all(dir);
}
}
