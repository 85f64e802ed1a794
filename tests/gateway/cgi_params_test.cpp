// Decoding of form bodies and reading of the CGI input.
#include "gateway/cgi_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>

namespace {

using vorn::gallun::ParamMap;

TEST(DecodeFormText, Table) {
  struct Case {
    const char* raw;
    std::string decoded;
  } cases[] = {
      {"a+b", "a b"},
      {"%41%62", "Ab"},
      {"%2B", "+"},          // an escaped plus stays a plus
      {"a+%2B+b", "a + b"},
      {"%e9", "\xe9"},       // either case
      {"%E9", "\xe9"},
      {"%G0", " "},          // G counts 16: 16 x 16 + 0 = 256 = 0 modulo 256, a NUL, made a blank
      {"%ZZ", "S"},          // Z counts 35: (16 x 35 + 35) modulo 256 = 0x53
      {"100%", "100%"},      // a % too close to the end stays
      {"5%+x", "5% x"},      // a % followed by a blank stays
      {"%%41", "%A"},        // decoding goes on after a lone %
      {"%4", "%4"},
      {"%0D%0Aline", "  line"},  // line breaks would shift the query port's lines
      {"a%00b", "a b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vorn::gallun::DecodeFormText(c.raw), c.decoded) << c.raw;
}

TEST(ParseQueryString, SplitsDecodesAndReplaces) {
  ParamMap params;
  vorn::gallun::ParseQueryString("qtype=1&f000=comput*+science&f001=a%3Db&noequals&dbid=x&dbid=y&=v&Q=upper&q=lower", params);
  const ParamMap expected = {
      {"qtype", "1"}, {"f000", "comput* science"}, {"f001", "a=b"}, {"", "v"},  // the later empty name wins
      {"dbid", "y"}, {"Q", "upper"}, {"q", "lower"},
  };
  EXPECT_EQ(params, expected);
}

TEST(ParseQueryString, EscapedSeparatorsDoNotSplit) {
  ParamMap params;
  vorn::gallun::ParseQueryString("f000=a%26b%3Dc&f001=", params);
  EXPECT_EQ(params, (ParamMap{{"f000", "a&b=c"}, {"f001", ""}}));
  params.clear();
  vorn::gallun::ParseQueryString("", params);
  EXPECT_EQ(params, (ParamMap{{"", ""}}));
}

TEST(LeadingNumber, Table) {
  const std::map<std::string, int> cases = {
      {"12", 12},      {"  7x", 7},   {"-3", -3},           {"+4", 4},           {"", 0},
      {"abc", 0},      {"- 3", 0},    {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"0254", 254},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(vorn::gallun::LeadingNumber(text), number) << text;
}

// A CGI source from a map of variables and a body.
vorn::gallun::CgiSource FakeSource(std::map<std::string, std::string> env, std::string body, size_t chunk = 1 << 20) {
  auto offset = std::make_shared<size_t>(0);
  auto data = std::make_shared<std::string>(std::move(body));
  vorn::gallun::CgiSource source;
  source.getenv = [env](const char* name, std::string& value) {
    const auto found = env.find(name);
    if (found == env.end()) return false;
    value = found->second;
    return true;
  };
  source.read = [offset, data, chunk](char* buffer, size_t size) {
    const size_t n = std::min({size, chunk, data->size() - *offset});
    data->copy(buffer, n, *offset);
    *offset += n;
    return n;
  };
  return source;
}

TEST(ReadCgiInput, MethodsAndTheirErrors) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string body;
    int result;
    ParamMap params;
  } cases[] = {
      {{}, "", vorn::gallun::kCgiNoMethod, {}},
      {{{"REQUEST_METHOD", "POST"}}, "a=1", vorn::gallun::kCgiNoContentLength, {}},
      {{{"REQUEST_METHOD", "GET"}}, "", vorn::gallun::kCgiNoQueryString, {}},
      {{{"REQUEST_METHOD", "get"}, {"QUERY_STRING", "a=1"}}, "", vorn::gallun::kCgiUnknownMethod, {}},
      // A HEAD is read as its GET.
      {{{"REQUEST_METHOD", "HEAD"}}, "", vorn::gallun::kCgiNoQueryString, {}},
      {{{"REQUEST_METHOD", "HEAD"}, {"QUERY_STRING", "a=1"}}, "ignored=1", vorn::gallun::kCgiInputOk, {{"a", "1"}}},
      {{{"REQUEST_METHOD", "head"}, {"QUERY_STRING", "a=1"}}, "", vorn::gallun::kCgiUnknownMethod, {}},
      {{{"REQUEST_METHOD", "PUT"}, {"QUERY_STRING", "a=1"}}, "a=1", vorn::gallun::kCgiUnknownMethod, {}},
      {{{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "a=1&b=2"}}, "ignored=1", vorn::gallun::kCgiInputOk,
       {{"a", "1"}, {"b", "2"}}},
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "3"}}, "a=12345", vorn::gallun::kCgiInputOk, {{"a", "1"}}},
      // A short body is read as far as it arrives.
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "100"}}, "a=1&b=2", vorn::gallun::kCgiInputOk,
       {{"a", "1"}, {"b", "2"}}},
      // Negative or unreadable lengths are an empty body.
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "-5"}}, "a=1", vorn::gallun::kCgiInputOk, {{"", ""}}},
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "x"}}, "a=1", vorn::gallun::kCgiInputOk, {{"", ""}}},
      // The body ends at its first zero byte.
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "7"}}, std::string("a=1\0b=2", 7), vorn::gallun::kCgiInputOk,
       {{"a", "1"}}},
  };
  for (const Case& c : cases) {
    ParamMap params;
    EXPECT_EQ(vorn::gallun::ReadCgiInput(FakeSource(c.env, c.body, 2), params), c.result) << c.body;
    const auto method = c.env.find("REQUEST_METHOD");
    EXPECT_EQ(vorn::gallun::IsHeadRequest(FakeSource(c.env, c.body, 2)),
              method != c.env.end() && method->second == "HEAD");
    if (c.result == vorn::gallun::kCgiInputOk) {
      EXPECT_EQ(params, c.params) << c.body;
    }
  }
}

// A form larger than any search can use is refused before a byte of it is
// read; one at the limit is read whole.
TEST(ReadCgiInput, FormOverTheLimitIsRefusedUnread) {
  const size_t limit = vorn::gallun::kMaxPostBody;
  const std::string atLimit = "f000=" + std::string(limit - 5, 'x');
  struct Case {
    std::map<std::string, std::string> env;
    int result;
  } cases[] = {
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", std::to_string(limit + 1)}}, vorn::gallun::kCgiTooLarge},
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "2147483647"}}, vorn::gallun::kCgiTooLarge},
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "99999999999999"}}, vorn::gallun::kCgiTooLarge},
      {{{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", atLimit + "x"}}, vorn::gallun::kCgiTooLarge},
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", std::to_string(limit)}}, vorn::gallun::kCgiInputOk},
      {{{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", atLimit}}, vorn::gallun::kCgiInputOk},
  };
  for (const Case& c : cases) {
    size_t read = 0;
    vorn::gallun::CgiSource source = FakeSource(c.env, atLimit + "&f001=late");
    const auto inner = source.read;
    source.read = [&read, inner](char* buffer, size_t size) {
      const size_t n = inner(buffer, size);
      read += n;
      return n;
    };
    ParamMap params;
    EXPECT_EQ(vorn::gallun::ReadCgiInput(source, params), c.result) << c.env.begin()->second;
    if (c.result == vorn::gallun::kCgiTooLarge) {
      EXPECT_EQ(read, 0u);
      EXPECT_TRUE(params.empty());
    } else {
      EXPECT_EQ(params["f000"].size(), limit - 5);
      EXPECT_EQ(params.count("f001"), 0u);  // past the stated length
    }
  }
}

// Values and ticked boxes beyond what a search can use.
TEST(FormWithinLimits, ValuesAndTickedBoxes) {
  std::string why;
  ParamMap form = {{"f000", std::string(vorn::gallun::kMaxFormValue, '(')}, {"chkno", "5000"}};
  for (size_t i = 0; i < vorn::gallun::kMaxTickedBoxes; ++i) form["chk" + std::to_string(i)] = "f000_a*_ab";
  form["chk99999"] = "";  // an empty box is no ticked box
  EXPECT_TRUE(vorn::gallun::FormWithinLimits(form, &why)) << why;

  ParamMap boxes = form;
  boxes["chk4999"] = "f000_a*_ac";
  EXPECT_FALSE(vorn::gallun::FormWithinLimits(boxes, &why));
  EXPECT_EQ(why, "the form has 1025 ticked words; a search takes at most 256 words a field, and 1024 in all");

  for (const char* name : {"f000", "chk3", "dbid", ""}) {
    ParamMap value = form;
    value[name] = std::string(vorn::gallun::kMaxFormValue + 1, 'a');
    EXPECT_FALSE(vorn::gallun::FormWithinLimits(value, &why)) << name;
    EXPECT_NE(why.find("has 16385 bytes; a search reads at most 2048 bytes of a field"), std::string::npos) << why;
  }
}

TEST(Escaping, HTMLAndPercent) {
  EXPECT_EQ(vorn::gallun::EscapeHTML("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
  EXPECT_EQ(vorn::gallun::PercentEncode("a b&c=d/~_.-\xe9"), "a%20b%26c%3Dd%2F~_.-%E9");
}

}  // namespace
