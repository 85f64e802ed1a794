// The viewer base: highlight bookkeeping and the host callbacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/handler/result_view.h"

namespace {

// Stands in for the window that owns the view. Both callbacks receive it as an untyped pointer and
// record in it what the view sent; answer is what the view gets back.
struct Host {
  std::vector<unsigned int> codes;
  std::string titleToGive = "Title";
  int answer = 1;
  std::string link;
  std::vector<std::pair<unsigned int, std::intptr_t>> posted;
  void* hintObject = nullptr;
};

// The meaning of data depends on the code: a string to fill for a title request, a string to read
// for a link. The title is filled in even when answer is 0, so the view has to go by the returned
// value.
int HostCallback(unsigned int code, void* info, void* data) {
  Host* host = static_cast<Host*>(info);
  host->codes.push_back(code);
  if (code == CVornResultView::kGiveTitle) *static_cast<std::string*>(data) = host->titleToGive;
  if (code == CVornResultView::kLinkPressed) host->link = *static_cast<std::string*>(data);
  return host->answer;
}

void Post(void* parent, unsigned int message, void* first, std::intptr_t second) {
  Host* host = static_cast<Host*>(parent);
  host->posted.emplace_back(message, second);
  host->hintObject = first;
}

TEST(ResultViewTest, FewerHighlightsResetTheCurrentOne) {
  class View : public CVornResultView {
   public:
    using CVornResultView::SetCurrentHighlight;
  } view;
  // With three highlights, 5 is out of range and falls back to 0. The later 2 is still within
  // range and survives the same call.
  view.SetCurrentHighlight(5);
  view.SetHighlightNumber(3);
  EXPECT_EQ(view.GetHighlightsNumber(), 3);
  EXPECT_EQ(view.GetCurrentHighlight(), 0);
  view.SetCurrentHighlight(2);
  view.SetHighlightNumber(3);
  EXPECT_EQ(view.GetCurrentHighlight(), 2);
}

TEST(ResultViewTest, TheTitleIsAskedForUntilTheHostKnowsIt) {
  CVornResultView view;
  EXPECT_EQ(view.GetTitle(), "");  // no callback: the stored title
  Host host;
  host.answer = 0;
  view.SetCallback(&HostCallback, &host);
  EXPECT_EQ(view.GetCallbackInfo(), &host);
  // The host answers 0, so the title is not taken as known and the next call asks again.
  view.GetTitle();
  host.answer = 1;
  EXPECT_EQ(view.GetTitle(), "Title");
  host.titleToGive = "Other";
  EXPECT_EQ(view.GetTitle(), "Title");  // known: not asked again
  view.TitleChanged();
  EXPECT_EQ(view.GetTitle(), "Other");
  EXPECT_EQ(host.codes, (std::vector<unsigned int>{0, 0, 0}));
  // The host is declared after the view and so is destroyed first. Detaching it keeps the view's
  // destructor from calling into a dead object.
  view.SetCallback(nullptr, nullptr);
}

TEST(ResultViewTest, LinksUpdatesAndTheEndReachTheHost) {
  // Declared outside the block so that it outlives the view, whose destructor may still call back.
  Host host;
  {
    CVornResultView view;
    EXPECT_EQ(view.LinkPressed("x"), 0);
    view.SetCallback(&HostCallback, &host);
    view.SetParentNotifier(&Post, &host);
    EXPECT_EQ(view.LinkPressed("http://a/b"), 1);
    EXPECT_EQ(host.link, "http://a/b");
    int hint = 0;
    view.OnUpdate(nullptr, 7, &hint);
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].first, 1913u);
    EXPECT_EQ(host.posted[0].second, 7);
    EXPECT_EQ(host.hintObject, &hint);
    view.PostNcDestroy();
  }
  // Told once, although the destructor followed.
  EXPECT_EQ(host.codes, (std::vector<unsigned int>{1, 2}));
}

TEST(ResultViewTest, TheBaseOffersNoDisplay) {
  Host host;
  auto view = std::make_unique<CVornResultView>();
  view->SetCallback(&HostCallback, &host);
  // Starting from 5 shows that the zeros below were really written.
  int low = 5, high = 5;
  view->GetZoomRange(&low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(view->GetCurrentZoom(), -1);
  EXPECT_EQ(view->CanClose(), 1);
  EXPECT_EQ(view->IsSelection(), 0);
  view->SetJumpFirstHighlight(1);
  EXPECT_EQ(view->IsJumpFirstHighlight(), 1);
  // Destroying the view is enough to send the end code; PostNcDestroy was not called here.
  view.reset();
  EXPECT_EQ(host.codes, (std::vector<unsigned int>{2}));
}

}  // namespace
