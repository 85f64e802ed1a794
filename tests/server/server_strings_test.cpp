// The server's texts and their placeholders, filled without printf.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "search/query/query_budget.h"
#include "server/log/server_strings.h"
#include "server/pages/work_refusal.h"

namespace {

using vorn::tarvind::FormatText;
using vorn::tarvind::LoadText;

TEST(ServerStringsTest, PlaceholdersAreFilledInOrderFromTypedArguments) {
  struct Case {
    std::string format;
    std::string expected;
  };
  const std::string name = "Manual";
  const Case cases[] = {
      {FormatText("The project '%s' is being updated.", {name}), "The project 'Manual' is being updated."},
      {FormatText("%d of %d", {3, 10}), "3 of 10"},
      {FormatText("%ld|%lu|%u|%i", {-5, 6, 7, 8}), "-5|6|7|8"},
      {FormatText("f%03d_%s", {7, "term"}), "f007_term"},
      {FormatText("[%5s][%-4d][%05d]", {"ab", 12, -42}), "[   ab][12  ][-0042]"},
      {FormatText("100%% %s", {"done"}), "100% done"},
      {FormatText("%d and %s", {"12abc", 34}), "12 and 34"},  // text as number, number as text
      {FormatText("%s %s", {"one"}), "one "},                 // missing argument: empty
      {FormatText("%x %s %", {"a", "b"}), "%x a %"},          // unknown conversion stays
      {FormatText("%s", {"%d %s"}), "%d %s"},                 // arguments are never formats
  };
  for (const Case& c : cases) EXPECT_EQ(c.format, c.expected);
}

TEST(ServerStringsTest, TableTextsAreTheServersOwn) {
  EXPECT_EQ(LoadText(vorn::tarvind::IDS_SERVER_BUSY), "Server busy. Please try again later.");
  EXPECT_EQ(LoadText(vorn::tarvind::IDS_INVALID_QUERY_TYPE, {6}), "Invalid query type 6");
  EXPECT_EQ(LoadText(vorn::tarvind::IDS_USING_PORTS, {8001, 8002}),
            "Orvex Server is using port no.8001 for queries and port no.8002 for administration.");
  EXPECT_EQ(LoadText(vorn::tarvind::IDS_PM_ERROR_BASE + 3, {"P"}), "Project 'P' cannot be removed: there are active queries.");
  EXPECT_EQ(LoadText(9999), "");
  // Texts added on one side each keep their own number.
  EXPECT_NE(LoadText(vorn::tarvind::IDS_OUTCOME_NOT_KEPT), LoadText(vorn::tarvind::IDS_SEARCH_EXPIRED));
}

// A search refused by its work budget is answered with what ran out and the
// term to narrow: the term escaped for the gateway's HTML (as typed in the
// log's form), cut when long, and the numbers grouped by thousands.
TEST(ServerStringsTest, WorkRefusalTextsNameWhatRanOutAndTheTerm) {
  using vorn::search::QueryWorkBudget;
  using vorn::search::QueryWorkScope;
  using vorn::search::QueryWorkTerm;
  using vorn::tarvind::WorkRefusalText;

  QueryWorkBudget words(32'000, 3'000'000);
  {
    QueryWorkScope scope(words);
    const QueryWorkTerm term("<b>a*");
    vorn::search::QueryChargeExpansions(31'000, 0);
    vorn::search::QueryChargeExpansions(1'234, 0);
  }
  EXPECT_EQ(WorkRefusalText(words, false),
            "Search too broad: too many words match `<b>a*` (1,234 words; a search may take 32,000 for all of its "
            "wildcard terms together). Give more letters before the wildcard, or use fewer wildcard terms.");
  EXPECT_NE(WorkRefusalText(words, true).find("match `&lt;b&gt;a*` (1,234"), std::string::npos);

  // Refused before reading: the positions the search would have needed.
  const std::string longTerm = std::string(59, 'x') + "\xC3\xA9" + "tail*";  // cut inside the two-byte letter
  QueryWorkBudget places(32'000, 3'000'000);
  {
    QueryWorkScope scope(places);
    vorn::search::QueryChargePositions(500);
    EXPECT_FALSE(vorn::search::QueryFitsPositions(4'000'000, longTerm));
  }
  EXPECT_EQ(WorkRefusalText(places, false),
            "Search too broad: its words occur at too many places to compare (at least 4,000,500; a search may compare "
            "3,000,000), most of them the words that match `" + std::string(59, 'x') +
                "...`. Give more letters of that term, or join fewer terms by nearness (/w, /s, /p, ^, NEAR).");

  // Out of time, with no term being read: the text names none.
  QueryWorkBudget time(32'000, 1'000'000'000, std::chrono::milliseconds(0));
  {
    QueryWorkScope scope(time);
    for (int i = 0; i < 100'000'000 && !time.Exceeded(); ++i) vorn::search::QueryChargePositions(1);
  }
  ASSERT_TRUE(time.Exceeded());
  EXPECT_EQ(WorkRefusalText(time, true),
            "Search too broad: it takes longer than a search may (0 ms). Use longer words, or join fewer terms by "
            "nearness (/w, /s, /p, ^, NEAR).");
}

}  // namespace
