/*
 * Checks how OrvexConfig loads its values from the settings store, derives URLs and folders from
 * them, writes changes back and finds a project's configuration file. Each test fills the scratch
 * store first and builds the object afterwards, since the object keeps the values it read.
 * Write-back is tested with two objects that hold the same old values, and in a forked child that
 * ends normally. The Stored helpers read the store directly, past any object.
 */
#include "support/runtime/server_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/util/registry.h"
#include "support/runtime_test_util.h"

namespace {

class ServerSettingsTest : public runtime_test::ScratchTest {
 protected:
  static uint32_t StoredNumber(const std::string& key, const std::string& name) {
    // A value missing from the store leaves this marker in place, so a test can tell "not stored"
    // from a stored 0.
    uint32_t value = 0xDEADBEEF;
    GetVornValue(key, name, value);
    return value;
  }
  static std::string StoredString(const std::string& name) {
    std::string value = "<missing>";
    GetVornValue(CVornRegistry::ORVEX_SERVER, name, value, 260);
    return value;
  }
};

// The URL is the CGI root followed by "/Gallun.exe", so an empty root leaves just that.
TEST_F(ServerSettingsTest, DefaultsWithAnEmptyStore) {
  OrvexConfig config;
  EXPECT_EQ(config.GetDBRoot(), "");
  EXPECT_EQ(config.GetAdminPort(), 0u);
  EXPECT_EQ(config.GetMaxWildExpansions(), 200u);
  EXPECT_EQ(config.IsStandalone(), 1);
  EXPECT_EQ(config.RunAsService(), 0);
  EXPECT_EQ(config.GetGallunURL(), "/Gallun.exe");
  EXPECT_EQ(config.GetSpyLevel(), 0u);
}

TEST_F(ServerSettingsTest, ReadsEveryValue) {
  const std::string& key = CVornRegistry::ORVEX_SERVER;
  SetVornValue(key, CVornRegistry::DBROOT, "/srv/vorn/db");
  SetVornValue(key, CVornRegistry::TMPROOT, "/srv/vorn/tmp");
  SetVornValue(key, CVornRegistry::HTMLROOT, "http://localhost/vorn");
  SetVornValue(key, CVornRegistry::CGIROOT, "/cgi-bin");
  SetVornValue(key, CVornRegistry::HTMLDIR, "/srv/vorn/html");
  SetVornValue(key, CVornRegistry::APPDATA_DIR, "/usr/share/vorn");
  SetVornValue(key, CVornRegistry::WEBTHEMES_DIR, "/usr/share/vorn/themes");
  SetVornValue(key, CVornRegistry::DEFLANG, "English");
  SetVornValue(key, CVornRegistry::DEFRTL, 1u);
  SetVornValue(key, CVornRegistry::ADMIN_PORT, 7001u);
  SetVornValue(key, CVornRegistry::QUERY_PORT, 7002u);
  SetVornValue(key, CVornRegistry::DEFDUMP, 6u);
  SetVornValue(key, CVornRegistry::MAX_THREADS, 12u);
  SetVornValue(key, CVornRegistry::MAX_SPIDER_THREADS, 4u);
  // A missing value would give the default of 200, so this shows that the default depends on
  // presence and not on the value being 0.
  SetVornValue(key, CVornRegistry::MAX_WILD_EXPANSIONS, 0u);  // present and 0 stays 0
  SetVornValue(key, CVornRegistry::MAX_WAIT, 20u);
  SetVornValue(key, CVornRegistry::HTTP_TIMEOUT, 3u);
  SetVornValue(key, CVornRegistry::SERVICE, 1u);
  SetVornValue(key, CVornRegistry::QUENDAL, 0u);
  // The spy level is stored under the log key, apart from the server's other values.
  SetVornValue(CVornRegistry::LOG_KEY, CVornRegistry::DEFSPYLEVEL, 3u);

  OrvexConfig config;
  EXPECT_EQ(config.GetDBRoot(), "/srv/vorn/db");
  EXPECT_EQ(config.GetTempRoot(), "/srv/vorn/tmp");
  EXPECT_EQ(config.GetHTMLRoot(), "http://localhost/vorn");
  EXPECT_EQ(config.GetHTMLDir(), "/srv/vorn/html");
  EXPECT_EQ(config.GetDefaultLang(), "English");
  // Derived from the application data folder stored above: "/usr/share/vorn" plus "/To Database".
  // The URLs below are built from the CGI root in the same way.
  EXPECT_EQ(config.GetDBDataDir(), "/usr/share/vorn/To Database");
  EXPECT_EQ(config.GetHTMLDataDir(), "/usr/share/vorn/To HTML Root");
  EXPECT_EQ(config.GetWebThemes(), "/usr/share/vorn/themes/*.*");
  EXPECT_EQ(config.GetGallunURL(), "/cgi-bin/Gallun.exe");
  EXPECT_EQ(config.GetDictionaryURL(), "/cgi-bin/Dictionary.exe");
  EXPECT_EQ(config.GetOrvexGetFrameURL(), "/cgi-bin/OrvexGetFrame.exe");
  EXPECT_EQ(config.GetDefaultRTL(), 1u);
  EXPECT_EQ(config.GetAdminPort(), 7001u);
  EXPECT_EQ(config.GetQueryPort(), 7002u);
  EXPECT_EQ(config.GetDefaultDump(), 6u);
  EXPECT_EQ(config.GetMaxThreads(), 12u);
  EXPECT_EQ(config.GetMaxSpiderThreads(), 4u);
  EXPECT_EQ(config.GetMaxWildExpansions(), 0u);
  EXPECT_EQ(config.GetMaxWaitSec(), 20u);
  EXPECT_EQ(config.GetHttpTimeout(), 3u);
  EXPECT_EQ(config.RunAsService(), 1);
  EXPECT_EQ(config.IsStandalone(), 0);
  EXPECT_EQ(config.GetSpyLevel(), 3u);

  // A copy has to carry the derived URLs as well as the plain values.
  OrvexConfig copy(config);
  EXPECT_EQ(copy.GetGallunURL(), "/cgi-bin/Gallun.exe");
  EXPECT_EQ(copy.GetMaxWaitSec(), 20u);
}

TEST_F(ServerSettingsTest, SpyLevelAndCgiRootSetters) {
  OrvexConfig config;
  // Pairs of the level given and the level kept: 1 and 4 stay, while 0, 5 and the largest 32-bit
  // number fall back to 1.
  const std::pair<uint32_t, uint32_t> levels[] = {{0, 1}, {1, 1}, {4, 4}, {5, 1}, {0xFFFFFFFF, 1}};
  for (const auto& [given, stored] : levels) {
    config.SetSpyLevel(given);
    EXPECT_EQ(config.GetSpyLevel(), stored) << given;
  }
  // Setting the root has to rebuild the three URLs derived from it; otherwise they would still
  // start with the old one.
  config.SetCGIRoot("http://host/cgi");
  EXPECT_EQ(config.GetCGIRoot(), "http://host/cgi");
  EXPECT_EQ(config.GetGallunURL(), "http://host/cgi/Gallun.exe");
  EXPECT_EQ(config.GetDictionaryURL(), "http://host/cgi/Dictionary.exe");
  EXPECT_EQ(config.GetOrvexGetFrameURL(), "http://host/cgi/OrvexGetFrame.exe");
}

// Two processes read the same settings, each changes something else, and
// both write back: neither loses the other's change, and nothing unchanged is
// written.
TEST_F(ServerSettingsTest, WriteBackKeepsTheOtherProcessesChanges) {
  const std::string& key = CVornRegistry::ORVEX_SERVER;
  SetVornValue(key, CVornRegistry::ADMIN_PORT, 7001u);
  SetVornValue(key, CVornRegistry::QUERY_PORT, 7002u);
  SetVornValue(key, CVornRegistry::MAX_THREADS, 10u);

  // Both objects load before any change, so each holds 10 threads and the old ports. An object
  // that wrote back everything it holds would undo the 25 stored below and the other object's
  // port.
  OrvexConfig first;
  OrvexConfig second;
  first.SetAdminPort(8001);
  first.SetSpyLevel(2);
  second.SetQueryPort(8002);
  // A third party edits the store meanwhile.
  SetVornValue(key, CVornRegistry::MAX_THREADS, 25u);
  SetVornValue(key, CVornRegistry::DBROOT, "/moved/db");

  EXPECT_EQ(first.WriteChangedValues(), 1);
  EXPECT_EQ(second.WriteChangedValues(), 1);
  EXPECT_EQ(StoredNumber(key, CVornRegistry::ADMIN_PORT), 8001u);
  EXPECT_EQ(StoredNumber(key, CVornRegistry::QUERY_PORT), 8002u);
  EXPECT_EQ(StoredNumber(key, CVornRegistry::MAX_THREADS), 25u);
  EXPECT_EQ(StoredString(CVornRegistry::DBROOT), "/moved/db");
  EXPECT_EQ(StoredNumber(CVornRegistry::LOG_KEY, CVornRegistry::DEFSPYLEVEL), 2u);
  // Never-set values are not created.
  EXPECT_EQ(StoredString(CVornRegistry::CGIROOT), "<missing>");
  // The marker from StoredNumber: nothing was stored under this name.
  EXPECT_EQ(StoredNumber(key, CVornRegistry::MAX_WAIT), 0xDEADBEEFu);

  // Written values are no longer marked: a later write-back leaves the store.
  SetVornValue(key, CVornRegistry::ADMIN_PORT, 9001u);
  // Returns 1 although nothing is left to write. The object still holds 8001, and the 9001 in the
  // store survives only because the port is no longer marked as changed.
  EXPECT_EQ(first.WriteChangedValues(), 1);
  EXPECT_EQ(StoredNumber(key, CVornRegistry::ADMIN_PORT), 9001u);
}

// The process's own object writes its changed values when the process ends.
TEST_F(ServerSettingsTest, ProcessObjectWritesBackAtExit) {
  const std::string& key = CVornRegistry::ORVEX_SERVER;
  SetVornValue(key, CVornRegistry::MAX_THREADS, 10u);
  SetVornValue(key, CVornRegistry::QUERY_PORT, 7002u);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // A failed expectation in the child would not reach the parent's test result, so the child
  // reports through its exit code. The failure path uses _exit, which skips the exit handlers and
  // with them the write-back.
  if (child == 0) {
    OrvexConfig* config = OrvexConfig::GetOrvexConfig();
    if (config == nullptr || config != OrvexConfig::Singleton::GetTheObject() || config->GetMaxThreads() != 10u)
      ::_exit(1);
    config->SetMaxWaitSec(15);
    // Stored after the object loaded 7002. The object never changed this value, so its write-back
    // must leave 7777 alone.
    SetVornValue(key, CVornRegistry::QUERY_PORT, 7777u);  // someone else's edit
    std::exit(0);  // runs the process-end write-back
  }
  int status = 0;
  // The child writes back while it exits, so the store may be read only after the wait has
  // returned.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(StoredNumber(key, CVornRegistry::MAX_WAIT), 15u);
  EXPECT_EQ(StoredNumber(key, CVornRegistry::QUERY_PORT), 7777u);
  EXPECT_EQ(StoredNumber(key, CVornRegistry::MAX_THREADS), 10u);
}

TEST_F(ServerSettingsTest, ConfigurationFileOfAProject) {
  SetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::DBROOT, folder_);
  // The extension matches in any case, and the first matching file in name order wins: "a.CFG"
  // comes before "b.cfg". "0.txt" would sort ahead of both but has the wrong extension.
  std::filesystem::create_directories(Path("alpha/sub.cfg"));  // a folder, not a file
  runtime_test::WriteFile(Path("alpha/b.cfg"), "");
  runtime_test::WriteFile(Path("alpha/a.CFG"), "");
  runtime_test::WriteFile(Path("alpha/0.txt"), "");
  std::filesystem::create_directories(Path("empty"));
  runtime_test::WriteFile(Path("secret.cfg"), "");
  OrvexConfig config;

  struct Case {
    std::string name;
    int result;
    std::string path;
  };
  // A name ending in the extension succeeds without a file of that name having been created here.
  // Empty names, absolute paths and names with "." or ".." steps are refused.
  const Case cases[] = {
      {"alpha", 1, Path("alpha/a.CFG")},
      {"Other.CfG", 1, "Other.CfG"},  // a configuration name is the path itself
      {"empty", 0, ""},
      {"missing", 0, ""},
      {"", 0, ""},
      {".", 0, ""},
      {"..", 0, ""},
      {"../alpha", 0, ""},
      {"alpha/..", 0, ""},
      {"x/../../secret.cfg", 0, ""},
      {"/etc/passwd.cfg", 0, ""},
  };
  for (const Case& c : cases) {
    // Starts out filled, so the failing cases prove that the path is cleared and not just left
    // alone.
    std::string path = "stale";
    EXPECT_EQ(config.GetCfgNameByDBName(c.name, path), c.result) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
}

}  // namespace
