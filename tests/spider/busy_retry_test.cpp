// The pause before asking a busy site again: its Retry-After within the
// bound, else a doubling back-off, never less than a second.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/wait.h"
#include "spider/busy_retry.h"
#include "spider/open_downloads.h"

namespace vorn::spider {
namespace {

TEST(BusyRetryTest, ThePauseFollowsRetryAfterWithinItsBoundsElseDoubles) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const std::time_t now = 784111777;
  const struct {
    const char* name;
    int retry;
    std::string retryAfter;
    int seconds;
  } cases[] = {
      {"no header, first retry", 0, "", 1},
      {"no header, second retry", 1, "", 2},
      {"no header, fourth retry", 3, "", 8},
      {"no header, far retry stays bounded", 40, "", kBusyWaitMaxSeconds},
      {"seconds", 0, "5", 5},
      {"zero is not the same second", 2, "0", 1},
      {"above the bound", 0, "3600", kBusyWaitMaxSeconds},
      {"huge number", 0, "99999999999999999999999", kBusyWaitMaxSeconds},
      {"IMF date", 0, "Sun, 06 Nov 1994 08:49:49 GMT", 12},
      {"RFC 850 date", 0, "Sunday, 06-Nov-94 08:49:47 GMT", 10},
      {"asctime date", 0, "Sun Nov  6 08:49:44 1994", 7},
      {"date in the past", 0, "Sun, 06 Nov 1994 08:00:00 GMT", 1},
      {"date far ahead", 0, "Mon, 07 Nov 1994 08:49:37 GMT", kBusyWaitMaxSeconds},
      {"negative number is no value", 1, "-5", 2},
      {"junk is no value", 2, "soon, please", 4},
      {"number with a fraction is no value", 0, "1.5", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(BusyPauseSeconds(c.retry, c.retryAfter, now), c.seconds) << c.name;
}

// A page's pauses, one answer after another, until it is given up: at most
// kBusyRetries pauses, and never past kBusyWaitTotalSeconds in all, the
// pause about to be taken included.
TEST(BusyRetryTest, APageIsGivenUpBeforeItsPausesPassTheirBounds) {
  const std::time_t now = 784111777;
  const auto pauses = [&](const std::string& retryAfter) {
    std::vector<int> taken;
    int retries = 0;
    int waited = 0;
    for (int pause; (pause = NextBusyPause(retries, waited, retryAfter, now)) != 0 && taken.size() < 10;) {
      taken.push_back(pause);
      ++retries;
      waited += pause;
    }
    return taken;
  };
  EXPECT_EQ(pauses(""), (std::vector<int>{1, 2, 4, 8}));
  EXPECT_EQ(pauses("1"), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(pauses("30"), (std::vector<int>{30, 30}));
  EXPECT_EQ(pauses("3600"), (std::vector<int>{30, 30}));
  EXPECT_EQ(pauses("20"), (std::vector<int>{20, 20, 20}));
  EXPECT_EQ(pauses("21"), (std::vector<int>{21, 21}));
  EXPECT_EQ(NextBusyPause(1, 59, "1", now), 1);
  EXPECT_EQ(NextBusyPause(1, 60, "1", now), 0);
}

TEST(BusyRetryTest, OnlyTheBusyStatusesAreBusy) {
  for (int status : {429, 502, 503, 504}) EXPECT_TRUE(IsBusyStatus(status)) << status;
  for (int status : {0, 200, 404, 409, 500, 501, 505}) EXPECT_FALSE(IsBusyStatus(status)) << status;
}

// A pause between two attempts ends when the downloads are cancelled (a
// stop), however long it was to be; after that no pause waits at all.
TEST(BusyRetryTest, CancellingTheDownloadsEndsAPause) {
  OpenDownloads downloads;
  std::atomic<int> result{-1};
  std::thread paused([&] { result.store(downloads.Pause(std::chrono::hours(1)) ? 1 : 0); });
  // Whether the pause has begun or not: cancelling ends it.
  downloads.CancelAll();
  EXPECT_TRUE(vorn_test::WaitFor([&] { return result.load() != -1; }));
  paused.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(downloads.Pause(std::chrono::hours(1)));
  downloads.Clear();
  EXPECT_TRUE(downloads.Pause(std::chrono::milliseconds(1)));
}

// A download's time limit never ends it before its minutes: the count-down
// that may come right after it began is not one of them.
TEST(BusyRetryTest, ATimeLimitGivesADownloadAtLeastItsMinutes) {
  for (int32_t minutes : {1, 2, 5}) {
    OpenDownloads downloads;
    CancelFlag flag{false};
    downloads.Register(&flag, minutes);
    for (int32_t i = 0; i < minutes; ++i) {
      downloads.CountDown();
      EXPECT_FALSE(flag.load()) << minutes << " minute(s), count-down " << i + 1;
    }
    downloads.CountDown();
    EXPECT_TRUE(flag.load()) << minutes;
    EXPECT_EQ(downloads.Count(), 0u);
  }
}

}  // namespace
}  // namespace vorn::spider
