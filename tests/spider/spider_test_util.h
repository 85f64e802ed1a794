#pragma once
// What the crawl tests share: a settings store with a log folder for the
// whole test program (the log is made once per process), the fixture site
// served by lighttpd, and a spider run on a definition written by the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/lighttpd.h"
#include "common/scoped_env.h"
#include "common/temp_folder.h"
#include "platform/settings_store.h"
#include "spider/vorn_spider.h"

namespace spider_test {

inline constexpr char kLogKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Info\\Log";

// The folder of the process's settings store and log ("<folder>/log").
inline const std::string& TestSettingsFolder() {
  static const std::string folder = [] {
    const std::string dir = vorn_test::MakeTempFolder("spider-settings-store");
    ::setenv("VORN_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    std::filesystem::create_directories(dir + "/log");
    vorn::platform::SettingsStore store(dir + "/registry.reg");
    store.SetValue(kLogKey, "LogFilePath", vorn::platform::SettingsValue::String(dir + "/log"));
    store.SetValue(kLogKey, "Level", vorn::platform::SettingsValue::Dword(1));
    return dir;
  }();
  return folder;
}

// The log of one log source name.
inline std::string LogText(const std::string& source) {
  return vorn_test::ReadFile(TestSettingsFolder() + "/log/" + source + ".txt");
}

// A log source name of the running test.
inline std::string TestSource(const std::string& suffix = "") {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "_" + info->name() + suffix;
}

inline int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The fixture site (tests/spider/fixtures/site) on a loopback port: CGI
// scripts under /cgi/, a Basic-auth area /secret/ (user "reader",
// password "open sesame").
class FixtureSite {
 public:
  static constexpr char kUser[] = "reader";
  static constexpr char kPassword[] = "open sesame";

  bool Start() {
    if (m_folder.Path().empty()) return false;
    const std::string root = std::string(VORN_SOURCE_DIR) + "/tests/spider/fixtures/site";
    vorn_test::WriteFile(m_folder.File("users"), std::string(kUser) + ":" + kPassword + "\n");
    const std::string settings =
        "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_cgi\")\n"
        "server.document-root = \"" + root + "\"\n"
        "index-file.names = (\"index.html\")\n"
        "auth.backend = \"plain\"\n"
        "auth.backend.plain.userfile = \"" + m_folder.File("users") + "\"\n"
        "auth.require = (\"/secret/\" => (\"method\" => \"basic\", \"realm\" => \"fixture\", "
        "\"require\" => \"valid-user\"))\n"
        "$HTTP[\"url\"] =~ \"^/cgi/\" { cgi.assign = (\".cgi\" => \"/bin/sh\") }\n"
        "mimetype.assign = (\".html\" => \"text/html\", \".gif\" => \"image/gif\", \".txt\" => \"text/plain\")\n";
    return m_server.Start(m_folder.Path(), settings, "/robots.txt");
  }
  const std::string& Problem() const { return m_server.Problem(); }
  std::string Url(const std::string& path = "/") const { return m_server.Url() + path; }
  uint16_t Port() const { return m_server.Port(); }

 private:
  vorn_test::TempFolder m_folder{"spider-site"};
  vorn_test::LighttpdServer m_server;
};

// A suite over the fixture site served by lighttpd on loopback: the site is
// started once for the suite (its tests are skipped, with the reason, when
// it cannot start), and each test gets a scratch folder and spider minutes
// of one second.
class FixtureSiteTest : public ::testing::Test {
 protected:
  explicit FixtureSiteTest(const char* folder) : m_folder(folder) {}

  static void SetUpTestSuite() {
    TestSettingsFolder();
    s_site = std::make_unique<FixtureSite>();
    if (!s_site->Start()) {
      s_problem = s_site->Problem();
      s_site.reset();
    }
  }
  static void TearDownTestSuite() { s_site.reset(); }

  void SetUp() override {
    if (!s_site) GTEST_SKIP() << s_problem;
    ASSERT_FALSE(m_folder.Path().empty());
  }

  static inline std::unique_ptr<FixtureSite> s_site;
  static inline std::string s_problem;
  vorn_test::TempFolder m_folder;
  vorn_test::ScopedEnv m_minute{"VORN_SPIDER_MINUTE_SECONDS", "1"};
};

}  // namespace spider_test
