// The frame program: toolbar over the highlighted document.
#include <gtest/gtest.h>

#include "gateway/frame_page.h"
#include "gateway_test_util.h"

namespace {

TEST(FramePage, RowSizes) {
  EXPECT_EQ(vorn::gallun::FrameRowSize("40"), "40");
  EXPECT_EQ(vorn::gallun::FrameRowSize("15%"), "15%");
  EXPECT_EQ(vorn::gallun::FrameRowSize("*"), "*");
  for (const char* bad : {"", "%", "4 0", "40px\" onload=\"x", "-1"}) EXPECT_EQ(vorn::gallun::FrameRowSize(bad), "80") << bad;
}

// A toolbar is a page of this site: relative, or on the host the request
// came to. Other schemes and other hosts are never framed.
TEST(FramePage, OnlyToolbarsOfThisSite) {
  const std::string own = "Search.Example:8080";
  for (const char* good : {"/demo/toolbar.html", "toolbar.html?x=1", "/a:b", "http://search.example:8080/t",
                           "HTTPS://SEARCH.example:8080/t?x", "http://search.example:8080", "../nav/t.html"})
    EXPECT_TRUE(vorn::gallun::IsSafeFrameURL(good, own)) << good;
  for (const char* bad : {"", "javascript:alert(1)", "JavaScript:x", "data:text/html,x", "vbscript:x",
                          "http://h/t", "https://evil.example/t", "//evil.example/t", "/\\evil.example/t",
                          "\\\\evil.example/t", "\\/evil.example", "/\t/evil.example/t", " //evil.example",
                          "http://search.example:8080@evil.example/t", "http://evil.example\\@search.example:8080/",
                          "http://search.example/t", "http:/search.example:8080/t", "http:///t"})
    EXPECT_FALSE(vorn::gallun::IsSafeFrameURL(bad, own)) << bad;
  // Without a known host only relative toolbars are framed.
  EXPECT_TRUE(vorn::gallun::IsSafeFrameURL("/demo/toolbar.html", ""));
  EXPECT_FALSE(vorn::gallun::IsSafeFrameURL("http://search.example:8080/t", ""));
}

TEST(FrameCgi, ToolbarOverTheDocument) {
  const gateway_test::CgiResult result = gateway_test::RunCgi(
      gateway_test::FramePath(),
      {"REQUEST_METHOD=GET", "QUERY_STRING=qtype=3&dbid=pg+docs&resNo=2147482007&pageNo=0&listType=1&titleCount=10&docNo=4"
                             "&toolbarURL=%2Fdemo%2Ftoolbar.html&tbsize=40"});
  const std::string doc = "Gallun.exe?qtype=3&amp;dbid=pg%20docs&amp;resNo=2147482007&amp;pageNo=0&amp;listType=1&amp;titleCount=10&amp;docNo=4";
  EXPECT_EQ(result.output,
            "Content-type: text/html\n\n<HTML>\n<HEAD><TITLE>Document</TITLE></HEAD>\n"
            "<FRAMESET ROWS=\"40,*\">\n"
            "<FRAME NAME=\"toolbar\" SRC=\"/demo/toolbar.html?qtype=3&amp;dbid=pg%20docs&amp;resNo=2147482007&amp;pageNo=0&amp;"
            "listType=1&amp;titleCount=10&amp;docNo=4\" SCROLLING=\"no\" NORESIZE>\n"
            "<FRAME NAME=\"searchmain\" SRC=\"" + doc + "\">\n"
            "<NOFRAMES><BODY><A HREF=\"" + doc + "\">Show the document</A></BODY></NOFRAMES>\n"
            "</FRAMESET>\n</HTML>\n");
}

TEST(FrameCgi, UnsafeOrMissingToolbarLeavesTheDocumentAlone) {
  for (const char* toolbar : {"", "&toolbarURL=javascript%3Aalert(1)", "&toolbarURL=%2F%2Fjavascript.example%2Ft",
                              "&toolbarURL=http%3A%2F%2Fjavascript.example%2Ft"}) {
    const gateway_test::CgiResult result = gateway_test::RunCgi(
        gateway_test::FramePath(),
        {"REQUEST_METHOD=GET", std::string("QUERY_STRING=qtype=3&dbid=d&resNo=1&docNo=0") + toolbar});
    EXPECT_NE(result.output.find("<FRAMESET ROWS=\"*\">"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("javascript"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("SRC=\"Gallun.exe?qtype=3&amp;dbid=d&amp;resNo=1&amp;docNo=0\""), std::string::npos);
  }
  EXPECT_EQ(gateway_test::RunCgi(gateway_test::FramePath(), {}).output,
            "Content-type: text/html\n\n<H3>Invalid query</H3>");
}

// A HEAD gets the frameset's header block and nothing after it.
TEST(FrameCgi, HeadGivesTheHeaderAlone) {
  for (const char* query : {"QUERY_STRING=qtype=3&dbid=d&resNo=1&docNo=0&toolbarURL=%2Ft.html", "NO_QUERY=1"}) {
    EXPECT_EQ(gateway_test::RunCgi(gateway_test::FramePath(), {"REQUEST_METHOD=HEAD", query}).output,
              "Content-type: text/html\n\n")
        << query;
  }
}

}  // namespace
