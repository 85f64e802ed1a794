// The limiter of what query-port clients cause in the log: the share each
// client gets in full, the bound over all clients, the table's cap, the
// summaries, and how a name a client sent is written into a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/log/client_errors.h"

namespace client_errors {
namespace {

using vorn::tarvind::AdmitLogMessage;
using vorn::tarvind::ClientErrorLimiter;
using vorn::tarvind::ClientErrors;
using vorn::tarvind::LoggedClientText;
using vorn::tarvind::ServingClient;

constexpr uint32_t kWarning = 2;
constexpr uint32_t kError = 3;

int Admitted(ClientErrorLimiter& limiter, const std::string& client, const std::string& project, int messages,
             uint32_t severity = kError) {
  int admitted = 0;
  for (int i = 0; i < messages; ++i) admitted += limiter.Admit(client, project, severity) ? 1 : 0;
  return admitted;
}

// What the summaries of a period count in all.
int Left(const std::vector<ClientErrorLimiter::Summary>& summaries) {
  int left = 0;
  for (const auto& summary : summaries) left += std::stoi(summary.text);
  return left;
}

TEST(ClientErrorLimiterTest, EachClientAndLogGetsAFewLinesAPeriodTheRestIsSummedUp) {
  ClientErrorLimiter limiter;
  EXPECT_EQ(Admitted(limiter, "10.0.0.1", "", 3, kWarning), 3);
  EXPECT_EQ(Admitted(limiter, "10.0.0.1", "", 9), 2);
  EXPECT_EQ(Admitted(limiter, "10.0.0.1", "Manual", 6, kWarning), 5);  // another log: a share of its own
  EXPECT_EQ(Admitted(limiter, "10.0.0.2", "", 1), 1);

  const auto summaries = limiter.EndPeriod(60);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0].project, "");
  EXPECT_EQ(summaries[0].severity, kError);
  EXPECT_EQ(summaries[0].text, "7 more error message(s) from query client 10.0.0.1 in the last minute were not logged.");
  EXPECT_EQ(summaries[1].project, "Manual");
  EXPECT_EQ(summaries[1].severity, kWarning);
  EXPECT_EQ(summaries[1].text,
            "1 more error message(s) from query client 10.0.0.1 in the last minute were not logged.");

  // A new period: a new share; a quiet period says nothing.
  EXPECT_EQ(Admitted(limiter, "10.0.0.1", "", 6), 5);
  const auto next = limiter.EndPeriod(2);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].text, "1 more error message(s) from query client 10.0.0.1 in the last 2 second(s) were not logged.");
  EXPECT_TRUE(limiter.EndPeriod(60).empty());
}

// Many clients: at most kFullPerPeriod lines in full over all of them, at
// most kMaxClients counted one by one, the rest together; nothing is lost
// from the counts, and the summaries stay as few as the table.
TEST(ClientErrorLimiterTest, ManyClientsCannotGrowTheTableOrTheLog) {
  ClientErrorLimiter limiter;
  const int clients = 1000;
  int admitted = 0;
  for (int c = 0; c < clients; ++c) admitted += Admitted(limiter, "client" + std::to_string(c), "", 3);
  EXPECT_EQ(admitted, static_cast<int>(ClientErrorLimiter::kFullPerPeriod));
  const auto summaries = limiter.EndPeriod(60);
  EXPECT_EQ(admitted + Left(summaries), 3 * clients);
  ASSERT_LE(summaries.size(), ClientErrorLimiter::kMaxClients + 1);
  EXPECT_EQ(summaries.back().text, std::to_string(3 * (clients - static_cast<int>(ClientErrorLimiter::kMaxClients))) +
                                       " more error message(s) from other query clients in the last minute were "
                                       "not logged.");
  // Summaries name the client escaped, as any text from outside.
  EXPECT_TRUE(limiter.Admit("a\nb", "", kError));
  for (int i = 0; i < 5; ++i) limiter.Admit("a\nb", "", kError);
  EXPECT_EQ(limiter.EndPeriod(60).at(0).text,
            "1 more error message(s) from query client a\\x0Ab in the last minute were not logged.");
}

// Only warnings and errors logged while a client is served are limited;
// the scope of the client ends with its object and restores an outer one.
TEST(ClientErrorLimiterTest, OnlyTheServedClientsWarningsAndErrorsCount) {
  ClientErrors().EndPeriod(60);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(AdmitLogMessage(kError, ""));  // no client served
  {
    const ServingClient outer("192.0.2.1");
    EXPECT_EQ(*ServingClient::Current(), "192.0.2.1");
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(AdmitLogMessage(1, ""));  // information lines
    int admitted = 0;
    for (int i = 0; i < 20; ++i) admitted += AdmitLogMessage(kError, "") ? 1 : 0;
    EXPECT_EQ(admitted, static_cast<int>(ClientErrorLimiter::kFullPerClient));
    {
      const ServingClient inner("192.0.2.2");
      EXPECT_TRUE(AdmitLogMessage(kError, ""));
    }
    EXPECT_EQ(*ServingClient::Current(), "192.0.2.1");
  }
  EXPECT_EQ(ServingClient::Current(), nullptr);
  EXPECT_TRUE(AdmitLogMessage(kError, ""));
  const auto summaries = ClientErrors().EndPeriod(60);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(std::stoi(summaries[0].text), 15);
}

TEST(LoggedClientTextTest, CutShortAndEscaped) {
  const struct {
    const char* name;
    std::string text;
    std::string logged;
  } cases[] = {
      {"plain", "Manual", "Manual"},
      {"long", std::string(3000, 'x'), std::string(64, 'x') + "... (3000 bytes)"},
      {"control bytes and backslash", std::string("a\nb\r\x1b\\\0c", 8), "a\\x0Ab\\x0D\\x1B\\\\\\x00c"},
      {"UTF-8 kept", "Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"},
      {"invalid UTF-8 escaped", "a\xc3(\xff\xed\xa0\x80", "a\\xC3(\\xFF\\xED\\xA0\\x80"},
      {"a character is never cut", std::string(63, 'x') + "\xc3\xa9",
       std::string(63, 'x') + "... (65 bytes)"},
      {"an escape is never cut", std::string(62, 'x') + "\x01", std::string(62, 'x') + "... (63 bytes)"},
      {"the bound counts what is written", std::string(40, '\x01'), [] {
         std::string out;
         for (int i = 0; i < 16; ++i) out += "\\x01";
         return out + "... (40 bytes)";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoggedClientText(c.text), c.logged);
  }
}

}  // namespace
}  // namespace client_errors
