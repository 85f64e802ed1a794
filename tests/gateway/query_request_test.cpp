// The lines sent to the query port per query type, and the parameter
// defaults.
#include "gateway/query_request.h"

#include <gtest/gtest.h>

namespace {

using vorn::gallun::ParamMap;

// A request without qtype is refused, while one with it is accepted even when dbid and resNo are
// missing; those two have no default and stay empty.
TEST(ReadRequestParams, DefaultsOnlyForMissingValues) {
  vorn::gallun::RequestParams r;
  EXPECT_FALSE(vorn::gallun::ReadRequestParams({{"dbid", "x"}}, r));
  ASSERT_TRUE(vorn::gallun::ReadRequestParams({{"qtype", "1"}}, r));
  EXPECT_EQ(r.dbid, "");
  EXPECT_EQ(r.resNo, "");
  EXPECT_EQ(r.pageNo, "0");
  EXPECT_EQ(r.listType, "1");
  EXPECT_EQ(r.titleCount, "20");
  // A value that was sent but is empty counts as received, so pageNo goes from the "0" of the read
  // before to "" instead of back to its default.
  ASSERT_TRUE(vorn::gallun::ReadRequestParams({{"qtype", "1"}, {"pageNo", ""}, {"listType", "3"}}, r));
  EXPECT_EQ(r.pageNo, "");
  EXPECT_EQ(r.listType, "3");
}

// One row of the table below: the text is compared only when ok is true, and a null text checks
// just that the request is accepted.
struct RequestCase {
  const char* name;
  ParamMap params;
  bool ok;
  const char* text;
};

TEST(BuildQueryRequest, Table) {
  // Only f001 is filled, so with maxfieldno 2 the fields 0 to 2 give an empty line, "fox" and an
  // empty line. With maxfieldno 0 only the empty field 0 is left, and the search is refused.
  const ParamMap search = {{"qtype", "1"}, {"dbid", "docs"}, {"resNo", "0"}, {"maxfieldno", "2"}, {"f001", "fox"}};
  // The map is taken by value, so each case changes its own copy and the calls can be nested.
  auto with = [](ParamMap p, const std::string& name, const std::string& value) {
    p[name] = value;
    return p;
  };
  auto without = [](ParamMap p, const std::string& name) {
    p.erase(name);
    return p;
  };
  // The toolbarURL appears in no expected text, and the docNo line is expected for types 3 and 5
  // but not for type 4.
  const ParamMap link = {{"qtype", "3"},    {"dbid", "docs"},       {"resNo", "7"},   {"pageNo", "1"},
                         {"listType", "2"}, {"titleCount", "10"}, {"docNo", "12"}, {"toolbarURL", ""}};
  const RequestCase cases[] = {
      {"search: defaults, missing fields as empty lines", search, true, "1\ndocs\n0\n0\n1\n20\n2\n\nfox\n\n"},
      {"search: maxfieldno as received", with(search, "maxfieldno", " 1x"), true, "1\ndocs\n0\n0\n1\n20\n 1x\n\nfox\n"},
      {"search: maxfieldno 0 leaves field 1 out", with(search, "maxfieldno", "0"), false, ""},
      {"search: no field text", with(search, "f001", ""), false, ""},
      {"search: negative maxfieldno", with(search, "maxfieldno", "-1"), false, ""},
      {"search: maxfieldno 254", with(with(search, "maxfieldno", "254"), "f254", "last"), true, nullptr},
      {"search: maxfieldno 255", with(search, "maxfieldno", "255"), false, ""},
      {"search: no maxfieldno", without(search, "maxfieldno"), false, ""},
      {"search: no resNo", without(search, "resNo"), false, ""},
      {"search: no dbid", without(search, "dbid"), false, ""},
      {"search: empty pageNo", with(search, "pageNo", ""), false, ""},
      {"document", link, true, "3\ndocs\n7\n1\n2\n10\n12\n"},
      {"document without docNo", without(link, "docNo"), false, ""},
      {"file-name search", with(link, "qtype", "5"), true, "5\ndocs\n7\n1\n2\n10\n12\n"},
      {"list page", with(with(link, "qtype", "4"), "maxfieldno", "-1"), true, "4\ndocs\n7\n1\n2\n10\n"},
      {"dictionary page", {{"qtype", "10"}, {"dbid", "docs"}, {"fieldNo", "2"}, {"pageSize", "50"}, {"pageNo", "3"}},
       true, "10\ndocs\n2\n50\n3\n"},
      {"dictionary page, default page", {{"qtype", "10"}, {"dbid", "docs"}, {"fieldNo", "2"}, {"pageSize", "50"}},
       true, "10\ndocs\n2\n50\n0\n"},
      {"dictionary word", {{"qtype", "11"}, {"dbid", "docs"}, {"fieldNo", "0"}, {"pageSize", "20"}, {"word", "fox"}},
       true, "11\ndocs\n0\n20\nfox\n"},
      {"dictionary word missing", {{"qtype", "11"}, {"dbid", "docs"}, {"fieldNo", "0"}, {"pageSize", "20"}}, false, ""},
      {"type 2", with(search, "qtype", "2"), false, ""},
      {"type 6 is never sent", with(search, "qtype", "6"), false, ""},
  };
  for (const RequestCase& c : cases) {
    vorn::gallun::RequestParams r;
    // Reading succeeds for refused cases too, since each has a qtype; the refusal must come from
    // BuildQueryRequest.
    ASSERT_TRUE(vorn::gallun::ReadRequestParams(c.params, r)) << c.name;
    std::string text;
    EXPECT_EQ(vorn::gallun::BuildQueryRequest(vorn::gallun::LeadingNumber(r.qtype), r, c.params, text), c.ok) << c.name;
    if (c.ok && c.text != nullptr) {
      EXPECT_EQ(text, c.text) << c.name;
    }
  }
}

TEST(BuildQueryRequest, HighestFieldNumberSendsEveryLine) {
  ParamMap params = {{"qtype", "1"}, {"dbid", "d"}, {"resNo", "0"}, {"maxfieldno", "254"}, {"f254", "last"}};
  vorn::gallun::RequestParams r;
  ASSERT_TRUE(vorn::gallun::ReadRequestParams(params, r));
  std::string text;
  ASSERT_TRUE(vorn::gallun::BuildQueryRequest(1, r, params, text));
  // Fields 0 to 253 are missing and give 254 empty lines, then field 254 gives "last": 255 field
  // lines after the seven leading ones.
  EXPECT_EQ(text, "1\nd\n0\n0\n1\n20\n254\n" + std::string(254, '\n') + "last\n");
}

}  // namespace
