/*
 * Pins the results of the string helpers by comparing literal inputs with literal outputs, edge
 * cases included. Some helpers also change what the caller passes in: ReadFileName moves the
 * cursor, so its calls must stay in list order. The date test switches the time zone of the whole
 * process and puts it back at the end.
 */
#include "support/util/string_utils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

TEST(StringUtils, Quoting) {
  EXPECT_EQ(QuoteString("a b", " ,"), "\"a b\"");
  EXPECT_EQ(QuoteString("ab", " ,"), "ab");
  EXPECT_EQ(QuoteString("ab", '\''), "'ab'");
  EXPECT_EQ(QuoteString("ab", '<', '>'), "<ab>");

  EXPECT_EQ(StripQuotes("\"ab\""), "ab");
  EXPECT_EQ(StripQuotes("\"\""), "");
  EXPECT_EQ(StripQuotes("\""), "\"");
  EXPECT_EQ(StripQuotes("\"ab"), "\"ab");
  EXPECT_EQ(StripQuotes("'ab'", '\''), "ab");
}

TEST(StringUtils, ReadFileNameWalksAList) {
  // One entry and its comma are consumed per call, so the gap between the two commas reads as an
  // empty name rather than being skipped.
  const char* list = "\"a b\",c,,d";
  const char* cursor = list;
  EXPECT_EQ(ReadFileName(cursor), "a b");
  EXPECT_EQ(ReadFileName(cursor), "c");
  EXPECT_EQ(ReadFileName(cursor), "");
  EXPECT_EQ(ReadFileName(cursor), "d");
  EXPECT_EQ(*cursor, '\0');
  EXPECT_EQ(ReadFileName(cursor), "");

  // An empty result alone does not mean progress: here the cursor stays put, so a loop running
  // until the terminator would spin.
  const char* unclosed = "\"open,x";
  const char* before = unclosed;
  EXPECT_EQ(ReadFileName(unclosed), "");
  EXPECT_EQ(unclosed, before);

  const char* none = nullptr;
  EXPECT_EQ(ReadFileName(none), "");
}

TEST(StringUtils, SmallEdits) {
  EXPECT_EQ(ReverseFind("a/b/c", "/"), 3);
  EXPECT_EQ(ReverseFind("abcabc", "bc"), 4);
  EXPECT_EQ(ReverseFind("abc", "x"), -1);
  EXPECT_EQ(ReverseFind("abc", ""), -1);

  std::string text = "abcdef";
  EXPECT_EQ(TruncateString(text, 10), "abcdef");
  EXPECT_EQ(TruncateString(text, 3), "abc");

  std::string path = "a\\b\\c";
  EXPECT_EQ(ReplaceChar(path, '\\', '/'), "a/b/c");
  std::string name = "a:b*c?d";
  EXPECT_EQ(ReplaceOneOfChars(name, ":*?", '_'), "a_b_c_d");

  std::string out;
  SmartStrncopy(out, "  a \t\r\n b  c ", 100);
  EXPECT_EQ(out, " a b c ");
  SmartStrncopy(out, "a   b   c", 3);
  EXPECT_EQ(out, "a b");

  EXPECT_EQ(NumToCString(-42), "-42");
  EXPECT_EQ(NumToCString(4000000000LL), "4000000000");
  EXPECT_EQ(GetErrorMessage(ENOENT), "No such file or directory");
  EXPECT_EQ(static_cast<unsigned char>(DICTIONARY_NOBREAKSPACE), 0xA0);
}

TEST(StringUtils, DatesInLocalTime) {
  const char* old = std::getenv("TZ");
  // Copied because the setenv call below may invalidate the string getenv returned.
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  std::string out;
  const std::time_t t = 1704164700;  // 2024-01-02 03:05 UTC
  GetDateString(t, out);
  EXPECT_EQ(out, "01/02/2024");
  GetDateTimeString(t, out);
  EXPECT_EQ(out, "01/02/2024  03:05");
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
