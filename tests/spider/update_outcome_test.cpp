// Updates through the real search server of a site served by a web server
// of the test's own: a site that goes away during the update fails it, the
// previous textbase goes on answering, and the status (as vornadmin shows
// it) says that the last update failed and why.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "common/child_process.h"
#include "common/loopback_http.h"
#include "server/server_process.h"
#include "spider_test_util.h"
#include "support/util/signature.h"

namespace {

namespace fs = std::filesystem;

constexpr char kAdminUser[] = "admin";
constexpr char kAdminPassword[] = "s3cret";
constexpr int kPages = 40;

// A small site: the root links to kPages pages, page i holds the word
// "wordi" and "common". GoAwayAfter(n) shuts the listening socket after n
// more answers, so that further connections are refused.
class Site {
 public:
  Site() {
    m_fd = vorn_test::ListenLoopback(64, &m_port);
    if (m_fd >= 0) m_thread = std::thread([this] { Serve(); });
  }
  ~Site() {
    m_stop.store(true);
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
  }
  uint16_t Port() const { return m_port; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
  void GoAwayAfter(int answers) { m_left.store(answers); }
  // While held, a page (not the root) is answered only once let go.
  void Hold(bool on) { m_hold.store(on); }
  int HeldRequests() const { return m_held.load(); }

 private:
  static std::string Answer(const std::string& path) {
    std::string body;
    if (path == "/") {
      for (int i = 0; i < kPages; ++i) body += "<a href=/p" + std::to_string(i) + ".html>page</a>\n";
    } else if (path.rfind("/p", 0) == 0) {
      body = "<html><title>Page</title><body>word" + std::to_string(std::atoi(path.c_str() + 2)) +
             " common</body></html>";
    } else {
      return "HTTP/1.0 404 Not Found\r\n\r\n";
    }
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
  }

  void Serve() {
    while (!m_stop.load()) {
      const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      const std::string path = vorn_test::ReadRequestTarget(client);
      if (path != "/" && m_hold.load()) {
        m_held.fetch_add(1);
        while (m_hold.load() && !m_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      const std::string answer = Answer(path);
      ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
      if (m_left.load() > 0 && m_left.fetch_sub(1) == 1) {
        ::shutdown(m_fd, SHUT_RDWR);
        return;
      }
    }
  }

  int m_fd = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_left{0};
  std::atomic<bool> m_hold{false};
  std::atomic<int> m_held{0};
  std::thread m_thread;
};

class UpdateOutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spider_test::TestSettingsFolder();
    ASSERT_FALSE(m_folder.Path().empty());
    ASSERT_NE(m_site.Port(), 0);
    m_world.SetNumber("Orvex Server\\Users", kAdminUser, signature32(kAdminPassword).GetValue());
  }

  std::vector<std::string> Environment() const {
    return {"VORN_REGISTRY=" + m_folder.File("registry.reg"), std::string("VORN_ADMIN_USER=") + kAdminUser,
            std::string("VORN_ADMIN_PASSWORD=") + kAdminPassword};
  }
  std::string Admin(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {std::string(VORN_BIN_DIR) + "/vornadmin"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    vorn_test::RunTool(argv, Environment(), &output);
    return output;
  }
  // A project "site" that crawls the site, on the start-up list to run.
  void CreateProject() {
    const std::string bin = VORN_BIN_DIR;
    std::string cfg;
    ASSERT_EQ(vorn_test::RunTool({bin + "/vornproject", "create", m_folder.File("db/site"), "site",
                                  m_folder.File("tmp/spider/site"), "--spider", m_site.Url()},
                                 Environment(), &cfg),
              0)
        << cfg;
    while (!cfg.empty() && cfg.back() == '\n') cfg.pop_back();
    m_cfg = cfg;
    ASSERT_EQ(vorn_test::RunTool({bin + "/vornproject", "startup", "*" + cfg}, Environment()), 0);
  }
  std::string m_cfg;
  int Occurrences(const std::string& text, const std::string& part) { return spider_test::Count(text, part); }
  // The project is listed as running, with no update under way.
  bool RunsIdle() { return Admin({"list"}).find("site\trunning\t") != std::string::npos; }
  bool Finds(const std::string& word) {
    return m_world.Ask({"1", "site", "0", "0", "1", "10", "0", word}).find("Matching item") != std::string::npos;
  }

  vorn_test::TempFolder m_folder{"spider-update-outcome"};
  server_test::ServerWorld m_world{m_folder.Path()};
  Site m_site;
};

TEST_F(UpdateOutcomeTest, ASiteThatGoesAwayDuringTheUpdateLeavesThePreviousTextbaseAndSaysSo) {
  CreateProject();
  ASSERT_TRUE(m_world.Start()) << m_world.ServerLog();
  const auto loaded = [&] { return Occurrences(m_world.ServerLog(), "Project 'site' was successfully loaded"); };
  const auto failed = [&] { return Occurrences(m_world.ServerLog(), "Update of project 'site' failed"); };
  ASSERT_TRUE(vorn_test::WaitFor([&] { return loaded() > 0 || failed() > 0 || m_world.HasEnded(); },
                                 std::chrono::minutes(5)));
  ASSERT_EQ(loaded(), 1) << m_world.ServerLog() << m_world.ProjectLog("site");
  ASSERT_TRUE(Finds("word39"));
  // The update over (it ends just after the load is logged): another is taken.
  ASSERT_TRUE(vorn_test::WaitFor([&] { return RunsIdle(); }));
  EXPECT_EQ(Admin({"list"}).find("last update"), std::string::npos);

  // The site goes away after the root and four pages of the next update.
  m_site.GoAwayAfter(5);
  EXPECT_EQ(Admin({"update", "site"}), "OK\n");
  ASSERT_TRUE(vorn_test::WaitFor([&] { return failed() > 0 || m_world.HasEnded(); }, std::chrono::minutes(5)))
      << m_world.ProjectLog("site");
  const std::string log = m_world.ProjectLog("site");
  EXPECT_EQ(Occurrences(log, "Spidering failed: The site could not be reached for "), 1) << log;
  EXPECT_EQ(Occurrences(log, "Project 'site' was successfully updated"), 1) << log;
  // The previous textbase answers, all of it, once the update is over.
  ASSERT_TRUE(vorn_test::WaitFor([&] { return RunsIdle(); })) << Admin({"list"});
  EXPECT_TRUE(Finds("word39"));
  EXPECT_TRUE(Finds("word0"));
  const std::string list = Admin({"list"});
  EXPECT_NE(list.find("site\trunning\tindex ok\t"), std::string::npos) << list;
  EXPECT_NE(list.find("\tlast update failed at "), std::string::npos) << list;
  EXPECT_NE(list.find(": The site could not be reached for "), std::string::npos) << list;
}

// A server killed during an update: the next start says so, runs the
// update again at once, and leaves neither the update's mark nor the
// temporary file of a write that the kill cut short.
TEST_F(UpdateOutcomeTest, AnUpdateCutShortByAKillRunsAgainAtTheNextStart) {
  CreateProject();
  ASSERT_FALSE(m_cfg.empty());
  ASSERT_TRUE(m_world.Start()) << m_world.ServerLog();
  const auto updated = [&] { return Occurrences(m_world.ServerLog(), "Project 'site' was successfully updated"); };
  // The first update over: the project runs and no longer updates (a
  // request for another is refused until then).
  ASSERT_TRUE(vorn_test::WaitFor([&] { return RunsIdle() || m_world.HasEnded(); }, std::chrono::minutes(5)))
      << m_world.ServerLog();
  EXPECT_EQ(updated(), 1);
  // The second update is under way: its mark is there and the spider waits
  // for a page.
  m_site.Hold(true);
  EXPECT_EQ(Admin({"update", "site"}), "OK\n");
  ASSERT_TRUE(vorn_test::WaitFor([&] { return m_site.HeldRequests() > 0 || m_world.HasEnded(); },
                                 std::chrono::minutes(2)));
  ASSERT_TRUE(fs::exists(m_cfg + ".update-running"));
  m_world.Kill();
  // What a write cut short by the kill leaves: a temporary file of a
  // process that has ended.
  std::string pid;
  ASSERT_EQ(vorn_test::RunTool({"/bin/sh", "-c", "echo $$"}, {}, &pid), 0);
  const std::string leftover = m_cfg + ".tmp-" + std::to_string(std::atoi(pid.c_str())) + "-1";
  vorn_test::WriteFile(leftover, "[half written");
  m_site.Hold(false);

  ASSERT_TRUE(m_world.Start()) << m_world.ServerLog();
  const auto done = [&] {
    return updated() + Occurrences(m_world.ServerLog(), "Update of project 'site' failed");
  };
  // The update run again is over (its outcome is logged before the
  // project is loaded, and the load before the update's end).
  ASSERT_TRUE(vorn_test::WaitFor([&] { return (done() > 1 && RunsIdle()) || m_world.HasEnded(); },
                                 std::chrono::minutes(5)))
      << m_world.ServerLog();
  const std::string log = m_world.ProjectLog("site");
  EXPECT_EQ(Occurrences(log, "The last update of project 'site' was interrupted (the server ended during it); it runs "
                             "again now."),
            1)
      << log;
  EXPECT_EQ(Occurrences(log, "Removed '" + leftover + "', left by a process that ended during a write."), 1) << log;
  EXPECT_EQ(updated(), 2) << m_world.ServerLog();
  EXPECT_TRUE(Finds("word39"));
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(m_cfg + ".update-running"));
}

}  // namespace
