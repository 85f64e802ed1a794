/*
 * Checks how a highlighted document becomes a browser view: a parser and its input go into
 * GetView, which writes an HTML file with numbered hit anchors, and the view then navigates to
 * that file and to its "#HLN" fragments. The fixture sends temporary files into the test's own
 * folder and builds the parser and input pairs. Tests that need a host attach its callback before
 * OnInitialUpdate, since that call starts the first navigation. Depending on the host's answer the
 * load is over at once or waits for DocumentLoaded, and until then operations do nothing.
 */
#include "html/browser_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "html/html_test_util.h"
#include "html/html_wrapper.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_input.h"

using vorn::html::CVornBrowserView;
using vorn::html::VornHTMLWrapper;

namespace {

using html_test::HTMLProjectTest;
using html_test::ReadFile;
using html_test::WordMarker;

// Whatever stat can reach counts, folders included; a failure of any kind, not only a missing
// name, reads as absent.
bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

class BrowserViewTest : public HTMLProjectTest {
 protected:
  // The base goes first because folder_ comes from it. TMPDIR must point there before a view is
  // made, or the rendered file would land outside the folder and the path checks would fail.
  void SetUp() override {
    HTMLProjectTest::SetUp();
    const char* tmp = std::getenv("TMPDIR");
    // Kept apart from the value so that TearDown can tell an unset variable from one set to an
    // empty string.
    hadTmp_ = tmp != nullptr;
    // Copied now, because the setenv that follows may invalidate the pointer getenv returned.
    if (hadTmp_) oldTmp_ = tmp;
    ::setenv("TMPDIR", folder_.c_str(), 1);
    wrapper_ = std::make_unique<VornHTMLWrapper>(Cfg(), 0);
    wrapper_->Initialize();
    request_.SetSearch(&marker_);
    request_.SetURL("http://host/doc.html");
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the wrapper goes while TMPDIR and the folder are still the ones it
    // ran with.
    wrapper_.reset();
    hadTmp_ ? ::setenv("TMPDIR", oldTmp_.c_str(), 1) : ::unsetenv("TMPDIR");
    HTMLProjectTest::TearDown();
  }

  // A view parser with the request and an input holding text.
  std::pair<VornParseFile*, VornInput*> Make(const std::string& text) {
    // Both pointers are raw. GetView and a successful ReplaceViewContents take them over, so a
    // test deletes them itself only after a refusal.
    VornParseFile* parser = wrapper_->GetViewParser(nullptr);
    // Has to be set before GetView, which renders the file and needs the words and the URL by
    // then.
    parser->SetHighlightWrapper(&request_);
    VornInput* input = parser->CreateInput();
    input->SetString(text.c_str());
    return {parser, input};
  }

  std::unique_ptr<VornHTMLWrapper> wrapper_;
  bool hadTmp_ = false;
  std::string oldTmp_;
  // Declared before request_, which is handed its address, so it is destroyed after it.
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
  // A copy, since the view and its own path are gone when the last check needs the name.
  const std::string path = browser->GetFilePath();
  // Holds only because SetUp pointed TMPDIR at folder_.
  EXPECT_EQ(path.compare(0, folder_.size(), folder_), 0);
  EXPECT_EQ(path.substr(path.size() - 5), ".html");
  EXPECT_EQ(path.find('.', folder_.size()), path.size() - 5) << path;  // the name's only dot
  // The base tag carries the request's URL and stands before the body tag, so relative links
  // resolve against the original address and not the temporary file.
  EXPECT_EQ(ReadFile(path),
            "\n<BASE HREF=\"http://host/doc.html\"/>\n<body><p><A NAME=\"HLN1\"/><FONT COLOR=\"red\">hit</FONT> one, "
            "<A NAME=\"HLN2\"/><FONT COLOR=\"red\">hit</FONT> two</p></body>");
  EXPECT_EQ(browser->GetHighlightsNumber(), 2);
  EXPECT_TRUE(request_.IsForView());
  view.reset();
  EXPECT_FALSE(Exists(path));
}

// A hit inside a link is anchored right before it, in the link, and has a
// number of its own: the view's jumps land on it.
TEST_F(BrowserViewTest, HitsInALinkAreAnchoredWhereTheyStand) {
  // Hits 1 and 4 lie outside the link and get a named anchor; 2 and 3 lie inside and get a SPAN
  // with an ID, as HTML does not allow an anchor within an anchor. With no body tag here, the base
  // tag comes just before the first link.
  auto [parser, input] = Make("<p>hit <a href=x>the hit and hit</a> hit</p>");
  std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, 0, nullptr));
  auto* browser = dynamic_cast<CVornBrowserView*>(view.get());
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(ReadFile(browser->GetFilePath()),
            "<p><A NAME=\"HLN1\"/><FONT COLOR=\"red\">hit</FONT> \n<BASE HREF=\"http://host/doc.html\"/>\n"
            "<a href=x target=_top>the <SPAN ID=\"HLN2\"><FONT COLOR=\"red\">hit</FONT></SPAN> and "
            "<SPAN ID=\"HLN3\"><FONT COLOR=\"red\">hit</FONT></SPAN></a> "
            "<A NAME=\"HLN4\"/><FONT COLOR=\"red\">hit</FONT></p>");
  EXPECT_EQ(browser->GetHighlightsNumber(), 4);
}

TEST_F(BrowserViewTest, JumpsMoveBetweenHitsWithinRange) {
  auto [parser, input] = Make("<p>hit a hit b hit</p>");
  std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, 1, nullptr));
  auto* browser = dynamic_cast<CVornBrowserView*>(view.get());
  ASSERT_NE(browser, nullptr);
  // No host is attached, yet the jump to hit 1 is already made when this call returns.
  browser->OnInitialUpdate();  // loaded: the first hit is shown
  EXPECT_EQ(browser->GetCurrentHighlight(), 1);
  EXPECT_EQ(browser->GetLocation(), browser->GetFilePath() + "#HLN1");
  // The wish to jump first is used up by the first load, so later navigations do not return to hit
  // 1.
  EXPECT_FALSE(browser->IsJumpFirstHighlight());
  browser->JumpPrevHighlight();
  EXPECT_EQ(browser->GetCurrentHighlight(), 1);
  // From hit 1 three moves reach 2, then 3, and the third changes nothing because 3 is the last.
  browser->JumpNextHighlight();
  browser->JumpNextHighlight();
  browser->JumpNextHighlight();
  EXPECT_EQ(browser->GetCurrentHighlight(), 3);
  EXPECT_EQ(browser->GetLocation(), browser->GetFilePath() + "#HLN3");
  // Hits are numbered 1 to 3 here, so 0 and 4 are both out of range and leave the current hit
  // alone.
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
  // The jump was asked for, but without hits the location stays the bare path with no fragment.
  EXPECT_EQ(browser->GetLocation(), browser->GetFilePath());
  browser->JumpNextHighlight();
  // 0 means that no hit is current; real hits start at 1.
  EXPECT_EQ(browser->GetCurrentHighlight(), 0);
}

TEST_F(BrowserViewTest, ReplaceViewContentsSwapsTheFile) {
  auto [parser, input] = Make("<p>hit</p>");
  std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, 0, nullptr));
  auto* browser = dynamic_cast<CVornBrowserView*>(view.get());
  ASSERT_NE(browser, nullptr);
  const std::string first = browser->GetFilePath();
  auto [parser2, input2] = Make("<p>hit hit, hit</p>");
  // The view object stays the same and only its contents change, so browser remains valid after
  // the call.
  EXPECT_EQ(wrapper_->ReplaceViewContents(view.get(), parser2, input2, 0, nullptr), 1);
  EXPECT_NE(browser->GetFilePath(), first);
  EXPECT_FALSE(Exists(first));
  // Three marked words give two numbers, so neighbouring hits can share one.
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
  // A lambda without captures fits a plain function pointer; the list to fill travels through the
  // info pointer instead.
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
  // The load gives the bare file and the jump "#HLN1"; the moves then add "#HLN2", nothing, and
  // "#HLN1" again, which makes four entries.
  EXPECT_EQ(shown, (std::vector<std::string>{file, file + "#HLN1", file + "#HLN2", file + "#HLN1"}));
  // The list is destroyed before the view, so the view must let go of its address first.
  view->SetCallback(nullptr, nullptr);
}

TEST_F(BrowserViewTest, ReplaceViewContentsRefusesOtherViews) {
  // A plain result view, not a browser view, which is why the replacement is refused with 0.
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

// A host window that records what the view asks of it: navigations
// (answered as given), commands (answered with `output`) and status
// questions (answered from `status`).
struct RecordingHost {
  // The default lets the load finish within the navigation call; the pending answer leaves it open
  // until DocumentLoaded.
  int navigationAnswer = 1;
  std::vector<std::string> shown;
  std::vector<ViewCommand> commands;
  // Keyed by command number. Bit 1 means supported and bit 2 enabled, so 3 is both.
  std::map<int, int> status;
  int output = 0;
  std::vector<unsigned int> posted;

  // The view keeps this object's address as the context of both callbacks, so the host must stay
  // in place while the view can still call it.
  void Attach(CVornResultView& view) {
    view.SetCallback(&RecordingHost::Callback, this);
    view.SetParentNotifier(
        [](void* parent, unsigned int message, void*, std::intptr_t) {
          static_cast<RecordingHost*>(parent)->posted.push_back(message);
        },
        this);
  }
  static int Callback(unsigned int code, void* info, void* data) {
    auto* self = static_cast<RecordingHost*>(info);
    switch (code) {
      case CVornResultView::kNavigate:
        self->shown.push_back(*static_cast<std::string*>(data));
        return self->navigationAnswer;
      case CVornResultView::kExecCommand: {
        auto* command = static_cast<ViewCommand*>(data);
        // Copied before the output is written, so the record shows the command as the view sent
        // it.
        self->commands.push_back(*command);
        command->output = self->output;
        return 1;
      }
      case CVornResultView::kQueryStatus: {
        auto* command = static_cast<ViewCommand*>(data);
        const auto found = self->status.find(command->command);
        // A command without an entry is answered 0, neither supported nor enabled.
        command->output = found != self->status.end() ? found->second : 0;
        return 1;
      }
      default:
        return 0;
    }
  }
};

// Each window operation becomes the host's command with the browser
// control's numbers and options.
TEST_F(BrowserViewTest, WindowOperationsAreTheHostsCommands) {
  auto [parser, input] = Make("<p>hit a hit</p>");
  std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, 0, nullptr));
  RecordingHost host;
  host.Attach(*view);
  // Operations are ignored before the load, so the view must be loaded before the cases run.
  view->OnInitialUpdate();
  int printInfo = 0;
  // Zoom is one command with two uses: with an input it sets the level, without one it asks for
  // the current level.
  const struct {
    const char* what;
    std::function<void()> call;
    int command;
    int option;
    bool hasInput;
    int input;
  } cases[] = {
      {"copy", [&] { view->CopySelection(0); }, ViewCommand::kCopy, ViewCommand::kDefault, false, 0},
      {"select all", [&] { view->SelectAll(); }, ViewCommand::kSelectAll, ViewCommand::kDoNotPrompt, false, 0},
      {"print with its dialog", [&] { view->Print(1, 0); }, ViewCommand::kPrint, ViewCommand::kPrompt, false, 0},
      {"print at once", [&] { view->Print(0, 0); }, ViewCommand::kPrint, ViewCommand::kDoNotPrompt, false, 0},
      {"preview", [&] { view->PrintPreview(nullptr, 0); }, ViewCommand::kPrintPreview, ViewCommand::kPrompt, false,
       0},
      {"preview of a job", [&] { view->PrintPreview(&printInfo, 0); }, ViewCommand::kPrintPreview,
       ViewCommand::kDoNotPrompt, false, 0},
      {"zoom to 3", [&] { view->Zoom(3); }, ViewCommand::kZoom, ViewCommand::kDoNotPrompt, true, 3},
      {"current zoom", [&] { view->GetCurrentZoom(); }, ViewCommand::kZoom, ViewCommand::kDoNotPrompt, false, 0},
      {"zoom range", [&] { view->GetZoomRange(nullptr, nullptr); }, ViewCommand::kZoomRange,
       ViewCommand::kDoNotPrompt, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.commands.clear();
    c.call();
    // Exactly one command per operation; the list was cleared just before the call.
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0].command, c.command);
    EXPECT_EQ(host.commands[0].option, c.option);
    EXPECT_EQ(host.commands[0].hasInput, c.hasInput);
    EXPECT_EQ(host.commands[0].input, c.input);
  }
  // The range comes back as low and high halves of one number.
  host.output = (4 << 16) | 0;
  // Starts at -1 so that a low end of 0 can be told from a value that was never written.
  int low = -1;
  int high = -1;
  view->GetZoomRange(&low, &high);
  EXPECT_EQ(low, 0);
  // The answer was 4 times 65536, or 262144: the upper 16 bits give 4 and the lower 16 give 0.
  EXPECT_EQ(high, 4);
  host.output = 2;
  EXPECT_EQ(view->GetCurrentZoom(), 2);
}

TEST_F(BrowserViewTest, OperationMaskFollowsTheHostsStatusAndTheHits) {
  // 0x4000 is there in each row and 0x1800 comes with hits. The full row adds up to 0x5AE4; with
  // commands supported but not enabled, and no hits, only 0x4084 is left.
  const struct {
    const char* what;
    const char* text;
    std::map<int, int> status;
    unsigned int mask;
    int selection;
  } cases[] = {
      {"nothing enabled, no hits", "<p>none</p>", {}, 0x4000, 0},
      {"nothing enabled, hits", "<p>hit</p>", {}, 0x4000 | 0x1800, 0},
      {"all enabled, text selected",
       "<p>hit</p>",
       {{ViewCommand::kZoom, 3}, {ViewCommand::kSelectAll, 3}, {ViewCommand::kPrintPreview, 3},
        {ViewCommand::kPrint, 3}, {ViewCommand::kCopy, 3}},
       0x4000 | 0x1800 | 0x200 | 0x80 | 0x40 | 0x20 | 0x4,
       1},
      // Copy counts when supported; a selection needs it enabled too. Zoom,
      // print and preview count only when enabled, select all when supported.
      {"supported only",
       "<p>none</p>",
       {{ViewCommand::kZoom, 1}, {ViewCommand::kSelectAll, 1}, {ViewCommand::kPrintPreview, 1},
        {ViewCommand::kPrint, 1}, {ViewCommand::kCopy, 1}},
       0x4000 | 0x80 | 0x4,
       0},
      {"enabled but not supported", "<p>none</p>", {{ViewCommand::kCopy, 2}, {ViewCommand::kSelectAll, 2}}, 0x4000,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto [parser, input] = Make(c.text);
    std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, 0, nullptr));
    RecordingHost host;
    host.status = c.status;
    host.Attach(*view);
    view->OnInitialUpdate();
    OperationsTag tag;
    // Filled with ones so that the check fails if the view merely adds its bits to what was there.
    tag.m_operations = 0xFFFFFFFF;
    view->GetOperationTypes(&tag);
    EXPECT_EQ(tag.m_operations, c.mask);
    EXPECT_EQ(view->IsSelection(), c.selection);
  }
}

// A host that loads in the background: until it says the document loaded,
// every operation does nothing; then the view jumps to hit 1 when asked
// to, else tells the parent frame (1914).
TEST_F(BrowserViewTest, WhileNavigatingNothingHappensAndTheLoadIsTold) {
  const struct {
    const char* text;
    int jumpToFirst;
    std::vector<std::string> anchors;  // what the host was asked to show, after the file
    std::vector<unsigned int> posted;  // after both loads
  } cases[] = {
      {"<p>hit a hit</p>", 1, {"", "#HLN1"}, {1914}},
      {"<p>hit a hit</p>", 0, {""}, {1914}},
      {"<p>nothing</p>", 1, {""}, {1914}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.jumpToFirst ? " jump" : ""));
    auto [parser, input] = Make(c.text);
    std::unique_ptr<CVornResultView> view(wrapper_->GetView(parser, input, c.jumpToFirst, nullptr));
    auto* browser = dynamic_cast<CVornBrowserView*>(view.get());
    ASSERT_NE(browser, nullptr);
    RecordingHost host;
    host.navigationAnswer = CVornResultView::kNavigationPending;
    // Copy is reported as enabled from the start, so a selection of 0 during the load comes from
    // the view's state and not from the host.
    host.status[ViewCommand::kCopy] = 3;
    host.Attach(*view);
    view->OnInitialUpdate();
    EXPECT_TRUE(browser->IsNavigating());
    EXPECT_EQ(view->CanClose(), 0);
    view->CopySelection(0);
    view->Zoom(1);
    // A jump sends no command, so the check below cannot catch it; a stray one would show as an
    // extra entry in the anchors at the end.
    view->JumpNextHighlight();
    EXPECT_TRUE(host.commands.empty());
    EXPECT_EQ(view->IsSelection(), 0);
    OperationsTag tag;
    tag.m_operations = 0xFFFF;
    view->GetOperationTypes(&tag);
    // Even 0x4000, present in each loaded view's mask, is missing during the load.
    EXPECT_EQ(tag.m_operations, 0u);
    EXPECT_TRUE(host.posted.empty());
    // The file loads; a jump (when asked for) navigates again and loads.
    view->DocumentLoaded();
    // In the first row this ends the navigation to "#HLN1", and only then is 1914 posted. In the
    // others the first call already posted it, and this one must not post it again.
    view->DocumentLoaded();
    std::vector<std::string> anchors;
    // Cutting off the path leaves the fragment, which is empty for the document itself.
    for (const std::string& shown : host.shown) anchors.push_back(shown.substr(browser->GetFilePath().size()));
    EXPECT_EQ(anchors, c.anchors);
    EXPECT_EQ(host.posted, c.posted);
    EXPECT_FALSE(browser->IsNavigating());
    EXPECT_EQ(view->CanClose(), 1);
    EXPECT_EQ(view->IsSelection(), 1);
  }
}

}  // namespace
