#include "html/browser_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "html/html_test_util.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_input.h"

namespace {

using html_test::HTMLProjectTest;
using html_test::ReadFile;
using html_test::WordMarker;

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

class BrowserViewTest : public HTMLProjectTest {
 protected:
  void SetUp() override {
    HTMLProjectTest::SetUp();
    const char* tmp = std::getenv("TMPDIR");
    hadTmp_ = tmp != nullptr;
    if (hadTmp_) oldTmp_ = tmp;
    ::setenv("TMPDIR", folder_.c_str(), 1);
    wrapper_ = std::make_unique<VornHTMLWrapper>(Cfg(), 0);
    wrapper_->Initialize();
    request_.SetSearch(&marker_);
    request_.SetURL("http://host/doc.html");
  }
  void TearDown() override {
    wrapper_.reset();
    hadTmp_ ? ::setenv("TMPDIR", oldTmp_.c_str(), 1) : ::unsetenv("TMPDIR");
    HTMLProjectTest::TearDown();
  }

  // A view parser with the request and an input holding text.
  std::pair<VornParseFile*, VornInput*> Make(const std::string& text) {
    VornParseFile* parser = wrapper_->GetViewParser(nullptr);
    parser->SetHighlightWrapper(&request_);
    VornInput* input = parser->CreateInput();
    input->SetString(text.c_str());
    return {parser, input};
  }

  std::unique_ptr<VornHTMLWrapper> wrapper_;
  bool hadTmp_ = false;
  std::string oldTmp_;
  WordMarker marker_{{"hit"}};
  VornHighlightWrapper request_;
};

// The view shows a temporary ".html" file: the document highlighted with
// the options' strings, without the trailer.
TEST_F(BrowserViewTest, GetViewRendersIntoATemporaryHTMLFile) {
  auto [parser, input] = Make("<body><p>hit one, hit two</p></body>");
  std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, 0, nullptr));
  auto* browser = dynamic_cast<CVornBrowserView*>(view.get());
  ASSERT_NE(browser, nullptr);
  const std::string path = browser->GetFilePath();
  EXPECT_EQ(path.compare(0, folder_.size(), folder_), 0);
  EXPECT_EQ(path.substr(path.size() - 5), ".html");
  EXPECT_EQ(path.find('.', folder_.size()), path.size() - 5) << path;  // the name's only dot
  EXPECT_EQ(ReadFile(path),
            "\n<BASE HREF=\"http://host/doc.html\"/>\n<body><p><A NAME=\"HLN1\"/><FONT COLOR=\"red\">hit</FONT> one, "
            "<A NAME=\"HLN2\"/><FONT COLOR=\"red\">hit</FONT> two</p></body>");
  EXPECT_EQ(browser->GetHighlightsNumber(), 2);
  EXPECT_TRUE(request_.IsForView());
  view.reset();
  EXPECT_FALSE(Exists(path));
}

TEST_F(BrowserViewTest, JumpsMoveBetweenHitsWithinRange) {
  auto [parser, input] = Make("<p>hit a hit b hit</p>");
  std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, 1, nullptr));
  auto* browser = dynamic_cast<CVornBrowserView*>(view.get());
  ASSERT_NE(browser, nullptr);
  browser->OnInitialUpdate();  // loaded: the first hit is shown
  EXPECT_EQ(browser->GetCurrentHighlight(), 1);
  EXPECT_EQ(browser->GetLocation(), browser->GetFilePath() + "#HLN1");
  EXPECT_FALSE(browser->IsJumpFirstHighlight());
  browser->JumpPrevHighlight();
  EXPECT_EQ(browser->GetCurrentHighlight(), 1);
  browser->JumpNextHighlight();
  browser->JumpNextHighlight();
  browser->JumpNextHighlight();
  EXPECT_EQ(browser->GetCurrentHighlight(), 3);
  EXPECT_EQ(browser->GetLocation(), browser->GetFilePath() + "#HLN3");
  browser->JumpToHighlight(0);
  browser->JumpToHighlight(4);
  EXPECT_EQ(browser->GetCurrentHighlight(), 3);
  browser->JumpToHighlight(2);
  EXPECT_EQ(browser->GetLocation(), browser->GetFilePath() + "#HLN2");
}

TEST_F(BrowserViewTest, ADocumentWithoutHitsStaysAtItsTop) {
  auto [parser, input] = Make("<p>nothing</p>");
  std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, 1, nullptr));
  auto* browser = dynamic_cast<CVornBrowserView*>(view.get());
  ASSERT_NE(browser, nullptr);
  browser->OnInitialUpdate();
  EXPECT_EQ(browser->GetLocation(), browser->GetFilePath());
  browser->JumpNextHighlight();
  EXPECT_EQ(browser->GetCurrentHighlight(), 0);
}

TEST_F(BrowserViewTest, ReplaceViewContentsSwapsTheFile) {
  auto [parser, input] = Make("<p>hit</p>");
  std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, 0, nullptr));
  auto* browser = dynamic_cast<CVornBrowserView*>(view.get());
  ASSERT_NE(browser, nullptr);
  const std::string first = browser->GetFilePath();
  auto [parser2, input2] = Make("<p>hit hit, hit</p>");
  EXPECT_EQ(wrapper_->ReplaceViewContents(view.get(), parser2, input2, 0, nullptr), 1);
  EXPECT_NE(browser->GetFilePath(), first);
  EXPECT_FALSE(Exists(first));
  EXPECT_EQ(browser->GetHighlightsNumber(), 2);
  EXPECT_NE(ReadFile(browser->GetFilePath()).find("HLN2"), std::string::npos);
}

// The host's window shows what the view navigates to: each location goes
// to the host callback (the document, then the hit's anchor).
TEST_F(BrowserViewTest, EveryNavigationIsHandedToTheHost) {
  auto [parser, input] = Make("<p>hit a hit</p>");
  std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, 1, nullptr));
  auto* browser = dynamic_cast<CVornBrowserView*>(view.get());
  ASSERT_NE(browser, nullptr);
  std::vector<std::string> shown;
  view->SetCallback(
      [](unsigned int code, void* info, void* data) {
        auto* locations = static_cast<std::vector<std::string>*>(info);
        if (code == CVornResultView::kNavigate) locations->push_back(*static_cast<std::string*>(data));
        return 0;
      },
      &shown);
  browser->OnInitialUpdate();
  browser->JumpNextHighlight();
  browser->JumpNextHighlight();  // past the last hit: nothing
  browser->JumpPrevHighlight();
  const std::string file = browser->GetFilePath();
  EXPECT_EQ(shown, (std::vector<std::string>{file, file + "#HLN1", file + "#HLN2", file + "#HLN1"}));
  view->SetCallback(nullptr, nullptr);
}

TEST_F(BrowserViewTest, ReplaceViewContentsRefusesOtherViews) {
  CVornResultView other;
  auto [parser, input] = Make("<p>x</p>");
  EXPECT_EQ(wrapper_->ReplaceViewContents(&other, parser, input, 0, nullptr), 0);
  delete parser;  // still the caller's
  delete input;
}

TEST_F(BrowserViewTest, NoInputNoView) {
  VornParseFile* parser = wrapper_->GetViewParser(nullptr);
  EXPECT_EQ(wrapper_->GetView(parser, nullptr, 0, nullptr), nullptr);
}

}  // namespace
