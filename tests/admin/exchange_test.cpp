// The request exchange without a socket: replies in pieces and joined, the
// late replies of requests given up, one outstanding request; the status
// bar's slide; the client's per-user settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "admin/logic/client_settings.h"
#include "admin/logic/request_channel.h"
#include "admin/logic/scrolling_text.h"
#include "common/temp_folder.h"
#include "message/db_list.h"
#include "message/replies.h"
#include "message/transaction.h"

namespace {

using namespace vorn::brennick;
using namespace vorn::message;

std::string Okay() { return EncodeMessage(CVornOKReply()); }
std::string Warning(int32_t code) { return EncodeMessage(CVornWRNGReply(code)); }
int32_t CodeOf(const RequestChannel::Reply& reply) {
  const auto* warning = dynamic_cast<const CVornWRNGReply*>(reply.message.get());
  return warning != nullptr ? warning->GetCode() : -1;
}

TEST(RequestChannel, OneRequestOutstandingAtATime) {
  RequestChannel channel;
  uint64_t first = 0, second = 0;
  ASSERT_TRUE(channel.Begin(first));
  EXPECT_FALSE(channel.Begin(second));
  auto replies = channel.Feed(Okay());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].ticket, first);
  EXPECT_EQ(replies[0].message->GetType(), MSG_OKAY);
  EXPECT_FALSE(channel.Outstanding());
  EXPECT_TRUE(channel.Begin(second));
  EXPECT_NE(second, first);
}

TEST(RequestChannel, RepliesSplitAtEveryByteAreJoined) {
  CVornDBList list;
  list.AddRow({"News", 7, 1700000000, 0});
  const std::string bytes = EncodeMessage(list);
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    RequestChannel channel;
    uint64_t ticket = 0;
    ASSERT_TRUE(channel.Begin(ticket));
    EXPECT_TRUE(channel.Feed(bytes.substr(0, cut)).empty()) << cut;
    auto replies = channel.Feed(bytes.substr(cut));
    ASSERT_EQ(replies.size(), 1u) << cut;
    const auto* got = dynamic_cast<const CVornDBList*>(replies[0].message.get());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetRow(0)->name, "News");
  }
}

TEST(RequestChannel, EachAbandonedRequestDropsExactlyOneReply) {
  RequestChannel channel;
  uint64_t ticket = 0;
  // Two requests given up in a row, then a third.
  ASSERT_TRUE(channel.Begin(ticket));
  channel.Abandon();
  ASSERT_TRUE(channel.Begin(ticket));
  channel.Abandon();
  EXPECT_EQ(channel.Owed(), 2);
  uint64_t current = 0;
  ASSERT_TRUE(channel.Begin(current));
  // Both late replies and the current one arrive joined in one read, the
  // current one cut in half.
  const std::string late = Warning(1) + Warning(2);
  const std::string now = Warning(3);
  EXPECT_TRUE(channel.Feed(late + now.substr(0, 5)).empty());
  EXPECT_EQ(channel.Owed(), 0);
  auto replies = channel.Feed(now.substr(5));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].ticket, current);
  EXPECT_EQ(CodeOf(replies[0]), 3);
}

TEST(RequestChannel, ALateReplyBeforeTheNextRequestIsDropped) {
  RequestChannel channel;
  uint64_t ticket = 0;
  ASSERT_TRUE(channel.Begin(ticket));
  channel.Abandon();
  EXPECT_TRUE(channel.Feed(Warning(6)).empty());
  ASSERT_TRUE(channel.Begin(ticket));
  auto replies = channel.Feed(Okay());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].message->GetType(), MSG_OKAY);
}

TEST(RequestChannel, UnaskedRepliesAndJunk) {
  RequestChannel channel;
  EXPECT_TRUE(channel.Feed(Okay()).empty());  // nobody asked
  uint64_t ticket = 0;
  ASSERT_TRUE(channel.Begin(ticket));
  // Two replies to one request: the second is not handed on.
  EXPECT_EQ(channel.Feed(Okay() + Okay()).size(), 1u);
  ASSERT_TRUE(channel.Begin(ticket));
  EXPECT_TRUE(channel.Feed("JUNKJUNKJUNKJUNK").empty());
  EXPECT_TRUE(channel.Broken());
  EXPECT_TRUE(channel.Outstanding());  // the window's time-out reports it
  channel.Reset();
  EXPECT_FALSE(channel.Broken());
  EXPECT_FALSE(channel.Outstanding());
  EXPECT_EQ(channel.Owed(), 0);
}

TEST(ScrollingText, SlidesInFromTheRight) {
  ScrollingText bar;
  bar.SetText("0123456789");
  EXPECT_EQ(bar.Shown(), std::string(10, ' ') + "0123456789");
  int steps = 0;
  while (bar.Sliding() && steps < 100) {
    bar.Step();
    ++steps;
  }
  EXPECT_EQ(steps, 10);
  EXPECT_EQ(bar.Shown(), "0123456789");
  EXPECT_FALSE(bar.Step());
  // The same text again starts the slide again.
  bar.SetText("0123456789");
  EXPECT_TRUE(bar.Sliding());
}

// An empty message clears the bar at once, whether the text still slides
// or has come to rest: a text left standing would tell of a state that has
// ended (the login's "OK" after the session).
TEST(ScrollingText, AnEmptyMessageClearsTheBarAtOnce) {
  struct Case {
    const char* text;
    int stepsBefore;  // steps taken before the empty message
  };
  for (const Case& c : {Case{"OK", 0}, Case{"OK", 1}, Case{"OK", 2}, Case{"OK", 50}, Case{"Processing request", 5}}) {
    SCOPED_TRACE(std::string(c.text) + " after " + std::to_string(c.stepsBefore) + " steps");
    ScrollingText bar;
    bar.SetText(c.text);
    for (int i = 0; i < c.stepsBefore; ++i) bar.Step();
    bar.SetText("");
    EXPECT_TRUE(bar.Target().empty());
    EXPECT_TRUE(bar.Shown().empty());
    EXPECT_FALSE(bar.Sliding());
    EXPECT_FALSE(bar.Step());
  }
  ScrollingText idle;
  idle.SetText("");  // nothing shown: nothing changes
  EXPECT_TRUE(idle.Shown().empty());
  // A text after a clear slides in as usual.
  idle.SetText("Connecting...");
  EXPECT_EQ(idle.Target(), "Connecting...");
  EXPECT_TRUE(idle.Sliding());
}

TEST(ClientSettings, PerUserValuesAndDefaults) {
  vorn_test::TempFolder folder("brennick-settings");
  ClientSettings settings(folder.Path() + "/conf/brennick.reg");
  EXPECT_EQ(settings.LastUser(), "");
  EXPECT_EQ(settings.LastServer(), -1);
  EXPECT_EQ(settings.RefreshRate(), 10000u);
  // Without a "Directory", the servers file lives beside the settings.
  EXPECT_EQ(settings.ServersDirectory(), folder.Path() + "/conf");
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/conf"));

  settings.SaveLastLogin("admin", -1);
  EXPECT_EQ(settings.LastUser(), "admin");
  EXPECT_EQ(settings.LastServer(), -1);
  settings.SaveLastLogin("root", 2);
  EXPECT_EQ(settings.LastServer(), 2);
  settings.SaveRefreshRate(0);
  EXPECT_EQ(settings.RefreshRate(), 0u);

  vorn::platform::SettingsStore(settings.Path())
      .SetValue(kServersKey, "Directory", vorn::platform::SettingsValue::String(folder.Path()));
  EXPECT_EQ(settings.ServersDirectory(), folder.Path());
  vorn::platform::SettingsStore(settings.Path())
      .SetValue(kServersKey, "Directory", vorn::platform::SettingsValue::String(folder.Path() + "/gone"));
  EXPECT_EQ(settings.ServersDirectory(), folder.Path() + "/conf");
}

TEST(ClientSettings, InitialServer) {
  struct Case {
    int32_t stored;
    int count;
    int index;
  };
  const Case cases[] = {{1, 3, 1}, {3, 3, 0}, {7, 3, 0}, {-1, 3, 0}, {0, 0, -1}, {-1, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(InitialServerIndex(c.stored, c.count), c.index) << c.stored << "/" << c.count;
}

}  // namespace
