// The rules of a project definition that the server and brennick's wizard
// share: new project names, Starting URLs and the ranges of the numbers.
#include <gtest/gtest.h>

#include <string>

#include "message/definition_rules.h"
#include "message/message_types.h"
#include "message/warning_text.h"

namespace {

using namespace vorn::message;

// Letters, digits, blanks inside and some signs are taken, up to 50 characters: 50 times n passes
// and 51 fails. Dots, slashes, wildcards, quotes and control characters are refused, as is a blank
// at either end.
TEST(DefinitionRules, NewProjectNamesCanNameFoldersFilesAndWebAddresses) {
  const struct {
    // A std::string and not a char pointer, so that the last case keeps its NUL: with the explicit
    // length 5 the name is n, u, l, NUL, x, whereas a pointer would stop at the acceptable name
    // nul.
    std::string name;
    bool taken;
  } cases[] = {
      {"Manual", true},
      {"Two words", true},
      {"site_2-old~(copy)+x=y@$&", true},
      {std::string(50, 'n'), true},
      {std::string(51, 'n'), false},
      {"\xC3\xA9t\xC3\xA9", true},  // letters of other scripts, in UTF-8
      {"", false},
      {"bad name!", false},
      {" lead", false},
      {"trail ", false},
      {"a.b", false},
      {"a/b", false},
      {"a\\b", false},
      {"50%", false},
      {"x#1", false},
      {"why?", false},
      {"a:b", false},
      {"a*b", false},
      {"a<b>", false},
      {"a|b", false},
      {"caret^", false},
      {"quote\"", false},
      {"tab\there", false},
      {std::string("nul\0x", 5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNewProjectName(c.name), c.taken) << c.name;
}

// The scheme may be in any case but must be http and must be written out. A port, if a colon
// announces one, lies in 1 to 65535, so 0, 65536 and an empty port fail. Brackets may enclose an
// IPv6 host and may not appear after it, and a user name before the host is refused.
TEST(DefinitionRules, OnlyAnHttpAddressOfAHostIsAStartingUrl) {
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"http://127.0.0.1:8930/docs/", true},
      {"http://www.example.com", true},
      {"HTTP://Example.COM/a?b=c", true},
      {"http://[::1]:8080/", true},
      {"http://host-name.example/x%20y.html", true},
      {"not a url at all", false},  // nothing is put in front of it
      {"www.example.com/docs/", false},
      {"http://", false},
      {"http:///nohost", false},
      {"http://exa mple.com/", false},
      {"http://example.com/a b", false},
      {"http://example.com:0/", false},
      {"http://example.com:65536/", false},
      {"http://example.com:/", false},
      {"http://user@example.com/", false},
      {"http://-bad.example/", false},
      {"http://[::1/", false},
      {"http://[::1]/docs/", true},
      {"http://[::1]", true},
      {"http://[::1]?q=1", true},
      {"http://[::1]:8080/a]b", false},  // a bracket past the host
      {"http://host/a[1].html", false},
      {"http://host/?x=[1]", false},
      {"http://host/#[x]", false},
      {"http://host/docs/\"", false},  // a quote past the host
      {"http://host/\"a\"", false},
      {"http://[::1]]/", false},
      {"http://[[::1]/", false},
      {"https://example.com/", false},
      {"ftp://example.com/", false},
      {"file:///some/folder", false},
      {"/some/folder", false},
      {"", false},
  };
  // The URL is streamed into the failure text, since the loop gives no other hint of which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(IsCrawlableStartUrl(c.url), c.accepted) << c.url;
}

TEST(DefinitionRules, TheFirstBrokenRuleNamesItsWarning) {
  // A definition that breaks no rule. Each case changes one thing in a copy of it, so the code
  // returned can be traced to that change.
  ProjectDefinition good;
  good.name = "Docs";
  good.rootUrl = "http://127.0.0.1/";
  // Retries need a value here because 0 is itself refused with WRNG_NO_ATTEMPTS, which would hide
  // what the other cases test.
  good.retries = kDefaultRetries;
  const struct {
    const char* what;
    // A plain function pointer is enough as the lambdas capture nothing; a case that needs a
    // captured value would not convert to it.
    void (*change)(ProjectDefinition&);
    // The name rule holds for new projects alone: Old.Name has a dot and would be refused as new,
    // yet passes with false here, so that a project made earlier can still be changed.
    bool newProject;
    // The warning code expected, or -1 when no rule is broken.
    int32_t code;
  } cases[] = {
      {"nothing broken", [](ProjectDefinition&) {}, true, -1},
      {"depth 0 and every limit 0 (no limit)", [](ProjectDefinition& v) { v.depth = v.maxFiles = v.maxMinutes = 0; },
       true, -1},
      {"the largest numbers", [](ProjectDefinition& v) {
         // These five numbers share one range, 0 to kNoUpperLimit with both ends taken; a value of
         // -1 in any of them gives WRNG_NUMBER_RANGE.
         v.depth = v.maxFiles = v.maxMinutes = v.maxMegabytes = v.minDiskLeft = kNoUpperLimit;
         // The highest number of attempts taken. The range is 1 to 30, so 0 and 31 are both
         // refused below.
         v.retries = 30;
       }, true, -1},
      {"a refused name", [](ProjectDefinition& v) { v.name = "bad name!"; }, true, WRNG_PROJECT_NAME},
      {"a project made before keeps its name", [](ProjectDefinition& v) { v.name = "Old.Name"; }, false, -1},
      {"no http address", [](ProjectDefinition& v) { v.rootUrl = "not a url at all"; }, true, WRNG_START_URL},
      {"no attempts", [](ProjectDefinition& v) { v.retries = 0; }, true, WRNG_NO_ATTEMPTS},
      {"31 attempts", [](ProjectDefinition& v) { v.retries = 31; }, true, WRNG_NO_ATTEMPTS},
      {"one attempt", [](ProjectDefinition& v) { v.retries = 1; }, true, -1},
      {"a negative depth", [](ProjectDefinition& v) { v.depth = -1; }, true, WRNG_NUMBER_RANGE},
      {"negative files", [](ProjectDefinition& v) { v.maxFiles = -5; }, true, WRNG_NUMBER_RANGE},
      {"negative minutes", [](ProjectDefinition& v) { v.maxMinutes = -1; }, true, WRNG_NUMBER_RANGE},
      {"negative megabytes", [](ProjectDefinition& v) { v.maxMegabytes = -1; }, true, WRNG_NUMBER_RANGE},
      {"negative disk space", [](ProjectDefinition& v) { v.minDiskLeft = -1; }, true, WRNG_NUMBER_RANGE},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case; changing the shared definition would carry one broken value into
    // the next case.
    ProjectDefinition values = good;
    c.change(values);
    EXPECT_EQ(BrokenDefinitionRule(values, c.newProject), c.code) << c.what;
  }
  // Each refusal has a text the clients show.
  for (const int32_t code :
       {WRNG_PROJECT_NAME, WRNG_NO_ATTEMPTS, WRNG_NUMBER_RANGE, WRNG_LOGIN_OR_PATTERN, WRNG_SEARCH_FIELDS}) {
    // A code without a text of its own gets the words Unknown error and its number, so finding
    // them here means that the text table lacks an entry.
    EXPECT_EQ(WarningCodeToText(code).find("Unknown error"), std::string::npos) << code;
  }
}

// The texts that become values of the project's files: what a file keeps
// as sent is taken, the rest refused by the rule of the page it was typed on.
TEST(DefinitionRules, TextsAreTakenOnlyAsTheFilesKeepThem) {
  using Change = void (*)(CDBDefinitionType&);
  const struct {
    const char* what;
    // Takes the whole message object and not just its values, because search fields are added
    // through AddField.
    Change change;
    int32_t code;
    // What the refusal reports besides the code. Texts are quoted back as they were sent, but a
    // refused password is named merely as the password, so its characters never reach the message.
    const char* detail;
  } cases[] = {
      {"nothing", [](CDBDefinitionType&) {}, -1, ""},
      {"blanks and quotes inside", [](CDBDefinitionType& d) {
         // Quotes and blanks in the middle of a text are kept by the files. The same characters at
         // an end are refused, as the cases below show.
         d.Values().password = "p a\"ss";
         d.Values().user = "a b";
         d.AddField(0, "Sub \"Title\" x", "*<h2> x*");
       }, -1, ""},
      {"a password ending in a blank", [](CDBDefinitionType& d) { d.Values().password = "secret "; },
       WRNG_LOGIN_OR_PATTERN, "the password"},
      {"a user beginning with a tab", [](CDBDefinitionType& d) { d.Values().user = "\tu"; }, WRNG_LOGIN_OR_PATTERN,
       "\"\tu\""},
      {"a pattern in quotes", [](CDBDefinitionType& d) { d.Values().include = "\"*.html\""; }, WRNG_LOGIN_OR_PATTERN,
       "\"\"*.html\"\""},
      {"a pattern with a bracket", [](CDBDefinitionType& d) { d.Values().exclude = "*[x]*"; }, WRNG_LOGIN_OR_PATTERN,
       "\"*[x]*\""},
      {"a user with a line break", [](CDBDefinitionType& d) { d.Values().user = "a\r\nb"; }, WRNG_LOGIN_OR_PATTERN,
       "\"a\r\nb\""},
      {"a password with a NUL", [](CDBDefinitionType& d) { d.Values().password = std::string("a\0b", 3); },
       WRNG_LOGIN_OR_PATTERN, "the password"},
      {"a field without a name", [](CDBDefinitionType& d) { d.AddField(0, "", "*"); }, WRNG_SEARCH_FIELDS,
       "a search field without a name"},
      {"a field name with a line break", [](CDBDefinitionType& d) { d.AddField(0, "F\nNAME=x", "*"); },
       WRNG_SEARCH_FIELDS, "the field name \"F\nNAME=x\""},
      {"a tag path ending in a blank", [](CDBDefinitionType& d) { d.AddField(0, "F", "* "); }, WRNG_SEARCH_FIELDS,
       "the tag path \"* \""},
      {"an empty tag path", [](CDBDefinitionType& d) { d.AddField(0, "F", ""); }, -1, ""},
      {"a field named as the server's", [](CDBDefinitionType& d) { d.AddField(0, "REFERENCES", "*"); },
       WRNG_SEARCH_FIELDS, "the field name \"REFERENCES\" is taken"},
      {"two fields of one name", [](CDBDefinitionType& d) {
         // Field names are compared without regard to case, so Text and tEXT collide. The report
         // carries the second one in its own spelling.
         d.AddField(0, "Text", "*");
         d.AddField(1, "tEXT", "*");
       }, WRNG_SEARCH_FIELDS, "the field name \"tEXT\" is taken"},
      {"as many fields as numbers are left", [](CDBDefinitionType& d) {
         // Fills the list to exactly kMaxSearchFields, 122 fields named F0 to F121. The index
         // equals the current count, so each field goes to the end.
         for (int i = 0; i < kMaxSearchFields; ++i) d.AddField(i, "F" + std::to_string(i), "*");
       }, -1, ""},
      {"one field more", [](CDBDefinitionType& d) {
         // The loop runs once more than the one above, to F122, which makes 123 fields and breaks
         // the limit.
         for (int i = 0; i <= kMaxSearchFields; ++i) d.AddField(i, "F" + std::to_string(i), "*");
       }, WRNG_SEARCH_FIELDS, "more than 122 search fields"},
  };
  // Every case starts from a new definition with a valid name and URL, so fields added by one case
  // do not count in the next.
  for (const auto& c : cases) {
    CDBDefinitionType definition(MSG_ADDB);
    definition.Values().name = "Docs";
    definition.Values().rootUrl = "http://127.0.0.1/";
    c.change(definition);
    std::string detail;
    EXPECT_EQ(BrokenTextRule(definition, &detail), c.code) << c.what;
    // When no rule is broken the detail must stay empty, so a caller may not expect text together
    // with -1.
    EXPECT_EQ(detail, c.detail) << c.what;
  }
}

}  // namespace
