// Definitions that cannot work, sent with vornadmin to the real tarvind on
// loopback: each is refused with its reason, which vornadmin prints, and
// nothing of the project is written; a definition without RTTM takes five
// attempts instead of none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "admin/logic/wizard_rules.h"
#include "admin_server_test.h"
#include "common/child_process.h"
#include "common/temp_folder.h"
#include "message/definition_rules.h"
#include "message/warning_text.h"
#include "server_process.h"

namespace definition_refusal {
namespace {

using namespace vorn::message;

class DefinitionRefusalTest : public server_test::AdminServerTest {
 protected:
  DefinitionRefusalTest() : AdminServerTest("definition-refusal", "Unused") {}

  // vornadmin with the test's administrator; its exit status, all it printed
  // in `output`.
  int Vornadmin(const std::vector<std::string>& command, std::string* output) {
    std::vector<std::string> argv = {std::string(VORN_BIN_DIR) + "/vornadmin", "-p",
                                     std::to_string(m_world->AdminPort())};
    argv.insert(argv.end(), command.begin(), command.end());
    const std::vector<std::string> env = {"VORN_REGISTRY=" + m_dir + "/registry.reg",
                                          std::string("VORN_ADMIN_USER=") + server_test::kAdminUser,
                                          std::string("VORN_ADMIN_PASSWORD=") + server_test::kAdminPassword};
    return vorn_test::RunTool(argv, env, output);
  }
  int Add(const std::string& definition, std::string* output) {
    const std::string path = m_dir + "/project.definition";
    vorn_test::WriteFile(path, definition);
    return Vornadmin({"add", path}, output);
  }
};

// The demo's check of VORN_DEMO_PROJECT, as scripts/demo.sh holds it, run
// on `name`: whether the demo goes on with it.
bool DemoTakes(const std::string& name) {
  std::ifstream file(std::string(VORN_SOURCE_DIR) + "/scripts/demo.sh");
  std::stringstream text;
  text << file.rdbuf();
  const std::string script = text.str();
  const size_t begin = script.find("if [ -z \"$project\" ]");
  const size_t end = script.find("\nfi\n", begin);
  if (begin == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "the demo's name check was not found";
    return false;
  }
  const std::string check = script.substr(begin, end + 4 - begin);
  std::string output;
  return vorn_test::RunTool({"/bin/bash", "-c", "project=$1\n" + check, "demo-check", name}, {}, &output) == 0;
}

TEST_F(DefinitionRefusalTest, DefinitionsThatCannotWorkAreRefusedWithTheirReason) {
  const std::string db = ConfigureProjectFolders();
  Start();
  const std::string url = "URLN=http://127.0.0.1:9/docs/\n";
  const struct {
    const char* what;
    std::string name;
    std::string lines;
    int32_t code;
  } cases[] = {
      {"no attempts", "NoTries", url + "RTTM=0\n", WRNG_NO_ATTEMPTS},
      {"too many attempts", "ManyTries", url + "RTTM=31\n", WRNG_NO_ATTEMPTS},
      {"a name that is no web address", "bad name!", url, WRNG_PROJECT_NAME},
      {"a name with a per cent sign", "50%", url, WRNG_PROJECT_NAME},
      {"any text as the Starting URL", "NoUrl", "URLN=not a url at all\n", WRNG_START_URL},
      {"a URL without its scheme", "NoScheme", "URLN=www.example.com/docs/\n", WRNG_START_URL},
      {"an https site", "Secure", "URLN=https://127.0.0.1/\n", WRNG_START_URL},
      {"a negative depth", "Deep", url + "DDPT=-1\n", WRNG_NUMBER_RANGE},
      {"a negative file limit", "Files", url + "FLRS=-20\n", WRNG_NUMBER_RANGE},
      {"a user name with a bracket", "Login", url + "NAME=a]b\n", WRNG_LOGIN_OR_PATTERN},
      {"a pattern ending in a quote", "Quoted", url + "NRTR=*.zip\"\n", WRNG_LOGIN_OR_PATTERN},
      {"a field named as the server's", "Named", url + "[Field1]\nFNAM=References\nFTAG=*\n", WRNG_SEARCH_FIELDS},
      {"two fields of one name", "Twice", url + "[Field1]\nFNAM=Text\nFTAG=*\n[Field2]\nFNAM=TEXT\nFTAG=*\n",
       WRNG_SEARCH_FIELDS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output;
    EXPECT_NE(Add("[Project]\nDBNM=" + c.name + "\n" + c.lines, &output), 0);
    EXPECT_NE(output.find(WarningCodeToText(c.code)), std::string::npos) << output;
    EXPECT_NE(output.find("(code " + std::to_string(c.code) + ")"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(db + "/" + c.name)) << c.name;
  }
  std::string listed;
  ASSERT_EQ(Vornadmin({"list"}, &listed), 0) << listed;
  for (const auto& c : cases) EXPECT_EQ(listed.find(c.name), std::string::npos) << listed;

  // Without RTTM the definition takes five attempts; depth 0 and a file
  // limit far above the wizard's old 1000 are taken as sent.
  std::string output;
  ASSERT_EQ(Add("[Project]\nDBNM=Two words\n" + url + "FLRS=20000\n", &output), 0) << output;
  ASSERT_EQ(Vornadmin({"info", "Two words"}, &output), 0) << output;
  EXPECT_NE(output.find("\nRTTM=5\n"), std::string::npos) << output;
  EXPECT_NE(output.find("\nDDPT=0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("\nFLRS=20000\n"), std::string::npos) << output;
}

// One rule for a project's name and its Starting URL, with one text: what
// brennick's wizard lets through the server takes and the demo may use, and
// what one refuses, the other refuses with the same words. The server is
// asked by vornadmin, as an administrator asks it.
TEST_F(DefinitionRefusalTest, TheNameAndUrlRuleIsOneRuleWithOneTextEverywhere) {
  const std::string db = ConfigureProjectFolders();
  Start();
  const std::string nameText = WarningCodeToText(WRNG_PROJECT_NAME);
  const std::string url = "http://127.0.0.1:9/docs/";
  const struct {
    std::string name;
    bool taken;  // by the rule: the wizard and the server
    bool demo;   // by the demo's check, which takes a part of what the server takes
  } names[] = {
      {"Manual", true, true},
      {"with_under-score", true, true},
      {"-lead-dash", true, true},
      {std::string(50, 'n'), true, true},
      {std::string(51, 'n'), false, false},
      {"Two words", true, false},
      {"x~@$&()+=y", true, false},
      {"\xC3\xA9t\xC3\xA9", true, false},  // letters of other scripts
      {"a/b", false, false},
      {"..", false, false},
      {"a.b", false, false},
      {"v1.0", false, false},
      {"bad name!", false, false},
      {"50%", false, false},
      {"x#1", false, false},
      {"a\\b", false, false},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(IsNewProjectName(c.name), c.taken);
    EXPECT_EQ(vorn::brennick::ProjectNameError(c.name, {}), c.taken ? "" : nameText);
    EXPECT_EQ(DemoTakes(c.name), c.demo);
    std::string output;
    const int status = Add("[Project]\nDBNM=" + c.name + "\nURLN=" + url + "\n", &output);
    if (c.taken) {
      EXPECT_EQ(status, 0) << output;
      EXPECT_TRUE(std::filesystem::exists(db + "/" + c.name));
    } else {
      EXPECT_NE(status, 0);
      EXPECT_NE(output.find(nameText + " (code 16)"), std::string::npos) << output;
    }
  }
  // The demo never takes a name the server refuses, whatever the name.
  for (const char* name : {"", ".", ".hidden", "a b", "a\tb", "a;b", "$(id)", "x y!"}) {
    EXPECT_FALSE(DemoTakes(name) && !IsNewProjectName(name)) << name;
  }

  const std::string urlText = WarningCodeToText(WRNG_START_URL);
  const struct {
    const char* url;
    bool taken;
  } urls[] = {
      {"http://[::1]:8080/", true},
      {"http://[::1]/docs/index.html", true},
      {"http://[0:0:0:0:0:0:0:1]:65535/a?b=c", true},
      {"http://127.0.0.1:9/docs/", true},
      {"http://[::1/", false},
      {"http://[]/", false},
      {"http://[::1]x/", false},
      {"http://[::1]:0/", false},
      {"http://[::1]:8080/a]b", false},
      {"http://host/a[1].html", false},
      {"http://host/docs/\"", false},
      {"http://host/a b", false},
      {"https://[::1]/", false},
  };
  int n = 0;
  for (const auto& c : urls) {
    SCOPED_TRACE(c.url);
    ASSERT_EQ(IsCrawlableStartUrl(c.url), c.taken);
    EXPECT_EQ(vorn::brennick::StartUrlError(c.url), c.taken ? "" : urlText);
    const std::string name = "Url" + std::to_string(++n);
    std::string output;
    const int status = Add("[Project]\nDBNM=" + name + "\nURLN=" + c.url + "\n", &output);
    if (c.taken) {
      ASSERT_EQ(status, 0) << output;
      ASSERT_EQ(Vornadmin({"info", name}, &output), 0) << output;
      EXPECT_NE(output.find("\nURLN=" + std::string(c.url) + "\n"), std::string::npos) << output;
    } else {
      EXPECT_NE(status, 0);
      EXPECT_NE(output.find(urlText + " (code 15)"), std::string::npos) << output;
      EXPECT_FALSE(std::filesystem::exists(db + "/" + name));
    }
  }
}

}  // namespace
}  // namespace definition_refusal
