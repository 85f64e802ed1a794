// The server's texts and their placeholders, filled without printf.
#include <gtest/gtest.h>

#include "server/server_strings.h"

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
}

}  // namespace
