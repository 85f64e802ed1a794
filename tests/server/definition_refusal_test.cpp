// Definitions that cannot work, sent with vornadmin to the real tarvind on
// loopback: each is refused with its reason, which vornadmin prints, and
// nothing of the project is written; a definition without RTTM takes five
// attempts instead of none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "admin_server_test.h"
#include "common/child_process.h"
#include "common/temp_folder.h"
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

}  // namespace
}  // namespace definition_refusal
