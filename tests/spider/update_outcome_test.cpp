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
#include "server/strict_admin_client.h"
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
    for (const int silent : m_silent) ::close(silent);
  }
  uint16_t Port() const { return m_port; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
  void GoAwayAfter(int answers) { m_left.store(answers); }
  // The root links only pages 0..n-1 (the site shrank).
  void LinkOnly(int pages) { m_linked.store(pages); }
  // Only every k-th page is there; the others answer 404 (0: all there).
  void FindOnlyEvery(int k) { m_findEvery.store(k); }
  // Pages below n are never answered: the connection closes at once.
  void DropBelow(int page) { m_dropBelow.store(page); }
  // While held, a page (not the root) is answered only once let go.
  void Hold(bool on) { m_hold.store(on); }
  int HeldRequests() const { return m_held.load(); }
  // A fault of pages 3, 13, 23 and 33 (a tenth of the pages).
  enum Fault { kNoFault, k500, k403, k401, kNoAnswer, kRedirectLoop, kCutBody };
  void SetFault(Fault fault) { m_fault.store(fault); }

 private:
  std::string Answer(const std::string& path) const {
    std::string body;
    const int page = path.rfind("/p", 0) == 0 ? std::atoi(path.c_str() + 2) : -1;
    const int every = m_findEvery.load();
    if (page % 10 == 3) {
      const std::string again = "/p" + std::to_string(page) + ".html?again";
      switch (m_fault.load()) {
        case k500: return "HTTP/1.0 500 Internal Server Error\r\n\r\n";
        case k403: return "HTTP/1.0 403 Forbidden\r\n\r\n";
        case k401: return "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n";
        case kRedirectLoop:
          return "HTTP/1.0 302 Found\r\nLocation: " + (path == again ? again.substr(0, again.find('?')) : again) +
                 "\r\n\r\n";
        case kCutBody:
          return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000\r\n\r\n<html>word";
        default: break;
      }
    }
    if (path == "/") {
      for (int i = 0; i < m_linked.load(); ++i) body += "<a href=/p" + std::to_string(i) + ".html>page</a>\n";
    } else if (page >= 0 && (every <= 1 || page % every == 0)) {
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
      const int page = path.rfind("/p", 0) == 0 ? std::atoi(path.c_str() + 2) : -1;
      if (page % 10 == 3 && m_fault.load() == kNoAnswer) {
        m_silent.push_back(client);  // never answered, closed when the site ends
        continue;
      }
      const bool dropped = path.rfind("/p", 0) == 0 && std::atoi(path.c_str() + 2) < m_dropBelow.load();
      const std::string answer = dropped ? std::string() : Answer(path);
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
  std::atomic<int> m_linked{kPages};
  std::atomic<int> m_findEvery{0};
  std::atomic<int> m_dropBelow{0};
  std::atomic<bool> m_hold{false};
  std::atomic<int> m_held{0};
  std::atomic<Fault> m_fault{kNoFault};
  std::vector<int> m_silent;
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

  int Ended() {
    const std::string log = m_world.ProjectLog("site");
    return Occurrences(log, "Project 'site' was successfully updated") +
           Occurrences(log, "Update of project 'site' failed");
  }
  // Lines added to the project's spider definition.
  void AddToSpiderDefinition(const std::string& lines) {
    const std::string spd = m_cfg.substr(0, m_cfg.rfind('.')) + ".spd";
    ASSERT_TRUE(fs::exists(spd)) << spd;
    vorn_test::WriteFile(spd, vorn_test::ReadFile(spd) + "\n" + lines);
  }
  // The project made, the server started (with `environment`) and its
  // first update over.
  void FirstUpdate(const std::vector<std::string>& environment = {}) {
    CreateProject();
    ASSERT_TRUE(m_world.Start(environment)) << m_world.ServerLog();
    ASSERT_TRUE(vorn_test::WaitFor([&] { return (Ended() > 0 && RunsIdle()) || m_world.HasEnded(); },
                                   std::chrono::minutes(5)));
    ASSERT_TRUE(Finds("word39")) << m_world.ProjectLog("site");
  }
  // Asks for an update now and waits until it is over.
  void UpdateNow() {
    const int before = Ended();
    ASSERT_EQ(Admin({"update", "site"}), "OK\n");
    ASSERT_TRUE(vorn_test::WaitFor([&] { return (Ended() > before && RunsIdle()) || m_world.HasEnded(); },
                                   std::chrono::minutes(5)))
        << m_world.ProjectLog("site");
  }
  // The project log from the last update's end on.
  std::string LastEnd() {
    const std::string log = m_world.ProjectLog("site");
    size_t at = std::string::npos;
    for (const char* end : {"Project 'site' was successfully updated", "Update of project 'site' failed"}) {
      const size_t found = log.rfind(end);
      if (found != std::string::npos && (at == std::string::npos || found > at)) at = found;
    }
    return at == std::string::npos ? std::string() : log.substr(at);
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

// After a failed update a client that knows only the documented layout
// still reads the project list (the status a number, nothing more), and
// the failure is still shown after a restart of the server.
TEST_F(UpdateOutcomeTest, AStrictClientReadsTheListAndTheFailureOutlivesARestart) {
  FirstUpdate();
  m_site.GoAwayAfter(5);
  UpdateNow();
  const std::string before = Admin({"list"});
  ASSERT_NE(before.find("\tlast update failed at "), std::string::npos) << before;

  strict_admin::StrictClient client;
  std::vector<strict_admin::ProjectRow> rows;
  ASSERT_TRUE(client.ListProjects(m_world.AdminPort(), kAdminUser, kAdminPassword, &rows)) << client.Error();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "site");
  EXPECT_EQ(rows[0].stat, 1 << 1 | 1);  // running, index ok

  // What is checked is the restart; the stop only has to end the server
  // (under LeakSanitizer its exit check can itself crash when a thread is
  // still ending at exit, and then the status is 1).
  ASSERT_GE(m_world.Stop(), 0) << vorn_test::ReadFile(m_folder.Path() + "/tarvind.out");
  ASSERT_TRUE(m_world.Start()) << m_world.ServerLog();
  ASSERT_TRUE(vorn_test::WaitFor([&] { return RunsIdle() || m_world.HasEnded(); }));
  const std::string after = Admin({"list"});
  EXPECT_NE(after.find("\tlast update failed at "), std::string::npos) << after;
  EXPECT_NE(after.find(": The site could not be reached for "), std::string::npos) << after;
  EXPECT_TRUE(Finds("word39"));
}

// Pages the site did not answer are named: a large loss keeps the
// textbase, a small one is installed with a note.
TEST_F(UpdateOutcomeTest, LostPagesAreNeverACleanSuccess) {
  FirstUpdate();
  m_site.DropBelow(5);  // 5 of 41: too many to install
  UpdateNow();
  EXPECT_NE(LastEnd().find("Update of project 'site' failed: 5 of the 41 addresses tried could not be fetched ("),
            std::string::npos)
      << m_world.ProjectLog("site");
  EXPECT_TRUE(Finds("word0"));

  m_site.DropBelow(1);  // one page: installed, and said
  UpdateNow();
  const std::string log = m_world.ProjectLog("site");
  EXPECT_NE(LastEnd().find("Project 'site' was successfully updated"), std::string::npos) << log;
  EXPECT_NE(log.find("Warning: Update of project 'site' lost pages: 1 of the 41 addresses tried could not be "
                     "fetched ("),
            std::string::npos)
      << log;
  EXPECT_FALSE(Finds("word0"));
  EXPECT_TRUE(Finds("word39"));
  const std::string list = Admin({"list"});
  EXPECT_NE(list.find("\tlast update lost pages at "), std::string::npos) << list;
  EXPECT_NE(list.find(": 1 of the 41 addresses tried could not be fetched"), std::string::npos) << list;
}

// The acceptance of a shrink is offered for a clean shrink only, and
// takes only a crawl like the one warned about: a site that answers 404
// to nine pages in ten of those it links is refused, twice.
TEST_F(UpdateOutcomeTest, OnlyAShrinkCanBeAcceptedAndABrokenSiteNever) {
  FirstUpdate();
  m_site.LinkOnly(4);
  UpdateNow();
  EXPECT_NE(LastEnd().find("the crawl kept 5 page(s) where the textbase has 41; ask for an update now"),
            std::string::npos)
      << m_world.ProjectLog("site");

  // The site breaks before the update asked for after the warning.
  m_site.LinkOnly(kPages);
  m_site.FindOnlyEvery(10);
  for (int round = 0; round < 2; ++round) {
    UpdateNow();
    const std::string end = LastEnd();
    EXPECT_NE(end.find("failed: the crawl kept 5 page(s) where the textbase has 41; 36 of the 41 addresses it "
                       "links gave no page"),
              std::string::npos)
        << round << m_world.ProjectLog("site");
    EXPECT_EQ(end.find("ask for an update now"), std::string::npos) << round;
    EXPECT_TRUE(Finds("word39")) << round;
    // The pages the site removed are counted apart, in the log and the note.
    EXPECT_NE(m_world.ProjectLog("site").rfind("Update of project 'site': 36 of the 41 addresses tried answered 404 "
                                               "or 410 (pages the site removed); they are not indexed, and not "
                                               "counted as lost."),
              std::string::npos)
        << round;
    const std::string list = Admin({"list"});
    EXPECT_NE(list.find("; 36 of the 41 addresses tried answered 404 or 410 (pages the site removed)"),
              std::string::npos)
        << list;
  }

  // A real shrink: warned, then accepted when asked for.
  m_site.FindOnlyEvery(0);
  m_site.LinkOnly(4);
  UpdateNow();
  EXPECT_NE(LastEnd().find("ask for an update now"), std::string::npos) << m_world.ProjectLog("site");
  EXPECT_TRUE(Finds("word39"));
  UpdateNow();
  EXPECT_NE(LastEnd().find("Project 'site' was successfully updated"), std::string::npos)
      << m_world.ProjectLog("site");
  EXPECT_NE(m_world.ProjectLog("site").find("installed, as asked after the warning that the site shrank"),
            std::string::npos);
  EXPECT_FALSE(Finds("word39"));
  EXPECT_TRUE(Finds("word3"));
}

// Each fault of the table on a tenth of the pages (4 of 40): the update
// names the count and the cause, and the loss is too large to install, so
// the textbase serves on, the faulty pages' words with it.
TEST_F(UpdateOutcomeTest, EveryCauseOfALossIsNamedAndJudged) {
  const std::vector<std::string> quickMinutes = {"VORN_SPIDER_MINUTE_SECONDS=2"};
  CreateProject();
  // The page's time limit: one (two-second) minute, far above what any
  // page of the site takes, also on a loaded machine.
  AddToSpiderDefinition("[Internet Options]\nTimeout (minutes)=1\n");
  ASSERT_TRUE(m_world.Start(quickMinutes)) << m_world.ServerLog();
  ASSERT_TRUE(vorn_test::WaitFor([&] { return (Ended() > 0 && RunsIdle()) || m_world.HasEnded(); },
                                 std::chrono::minutes(5)));
  ASSERT_TRUE(Finds("word33")) << m_world.ProjectLog("site");
  const struct {
    Site::Fault fault;
    const char* loss;
  } rows[] = {
      {Site::k500, "4 of the 41 addresses tried could not be fetched (500 Internal server error: 4)"},
      {Site::k403, "4 of the 41 addresses tried could not be fetched (403 Forbidden: 4)"},
      {Site::k401, "4 of the 41 addresses tried could not be fetched (401 Access denied: 4)"},
      {Site::kNoAnswer, "4 of the 41 addresses tried could not be fetched (timed out: 4)"},
      // Each faulty page and the address it redirects to.
      {Site::kRedirectLoop, "8 of the 45 addresses tried could not be fetched (redirect loop: 8)"},
      {Site::kCutBody, "4 of the 41 addresses tried could not be fetched (answer cut short: 4)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.loss);
    m_site.SetFault(row.fault);
    UpdateNow();
    const std::string end = LastEnd();
    EXPECT_EQ(end.find("Update of project 'site' failed: " + std::string(row.loss) + "; the textbase serves on"), 0u)
        << m_world.ProjectLog("site").substr(0, 6000);
    EXPECT_EQ(end.find("no textbase"), std::string::npos);
    EXPECT_NE(m_world.ProjectLog("site").rfind("Warning: Update of project 'site' lost pages: " + std::string(row.loss)),
              std::string::npos);
    const std::string list = Admin({"list"});
    EXPECT_NE(list.find("\tlast update failed at "), std::string::npos) << list;
    EXPECT_NE(list.find(row.loss), std::string::npos) << list;
    EXPECT_TRUE(Finds("word33"));
    EXPECT_TRUE(Finds("word39"));
  }
  // The site whole again: a clean update, no note.
  m_site.SetFault(Site::kNoFault);
  UpdateNow();
  EXPECT_EQ(LastEnd().find("Project 'site' was successfully updated"), 0u) << m_world.ProjectLog("site");
  EXPECT_EQ(Admin({"list"}).find("last update"), std::string::npos);
}

// A first update that loses a tenth of the pages has no textbase to keep:
// it is installed, with the loss named.
TEST_F(UpdateOutcomeTest, AFirstUpdateThatLostPagesIsInstalledWithTheLossNamed) {
  m_site.SetFault(Site::k500);
  CreateProject();
  ASSERT_TRUE(m_world.Start()) << m_world.ServerLog();
  ASSERT_TRUE(vorn_test::WaitFor([&] { return (Ended() > 0 && RunsIdle()) || m_world.HasEnded(); },
                                 std::chrono::minutes(5)));
  EXPECT_EQ(LastEnd().find("Project 'site' was successfully updated"), 0u) << m_world.ProjectLog("site");
  EXPECT_TRUE(Finds("word39"));
  EXPECT_FALSE(Finds("word33"));
  const std::string list = Admin({"list"});
  EXPECT_NE(list.find("\tlast update lost pages at "), std::string::npos) << list;
  EXPECT_NE(list.find(": 4 of the 41 addresses tried could not be fetched (500 Internal server error: 4)"),
            std::string::npos)
      << list;
}

// A first update that fails says that there is no textbase yet, in lines
// that end once.
TEST_F(UpdateOutcomeTest, AFailedFirstUpdateSaysThereIsNoTextbaseYet) {
  m_site.DropBelow(kPages);
  CreateProject();
  ASSERT_TRUE(m_world.Start()) << m_world.ServerLog();
  ASSERT_TRUE(vorn_test::WaitFor([&] { return Ended() > 0 || m_world.HasEnded(); }, std::chrono::minutes(5)));
  const std::string log = m_world.ProjectLog("site");
  EXPECT_NE(log.find("Spidering failed: The site could not be reached for 40 of the 41 pages tried (nothing "
                     "answered: 40).\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Update of project 'site' failed: The site could not be reached for 40 of the 41 pages tried "
                     "(nothing answered: 40); the project has no textbase yet\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(".."), std::string::npos) << log;
  EXPECT_EQ(log.find("keeps its"), std::string::npos) << log;
}

// An administrator who lowers Max Files far below the textbase is told
// which limit cut the crawl, how far it got, and the two ways out; an
// update asked for after that installs the smaller crawl, also after a
// restart of the server, and the next updates install it as usual.
TEST_F(UpdateOutcomeTest, ACrawlCutSmallByALimitIsInstalledWhenAskedFor) {
  FirstUpdate();
  AddToSpiderDefinition("[Limitations]\nMax Files=10\nMax Threads=1\n");
  UpdateNow();
  EXPECT_EQ(LastEnd().find("Update of project 'site' failed: the crawl stopped at a limit (Max Files (10) reached; "),
            0u)
      << m_world.ProjectLog("site");
  EXPECT_NE(LastEnd().find(") and kept 10 page(s) where the textbase has 41; raise the limit in the project's spider "
                           "settings, or ask for an update now to install the smaller crawl"),
            std::string::npos)
      << LastEnd();
  EXPECT_NE(m_world.ProjectLog("site").find("Raise the limit in the project's spider settings, or ask for an update "
                                            "now"),
            std::string::npos);
  EXPECT_TRUE(Finds("word39"));

  // The warning outlives a restart.
  // What is checked is the restart; the stop only has to end the server
  // (under LeakSanitizer its exit check can itself crash when a thread is
  // still ending at exit, and then the status is 1).
  ASSERT_GE(m_world.Stop(), 0) << vorn_test::ReadFile(m_folder.Path() + "/tarvind.out");
  ASSERT_TRUE(m_world.Start()) << m_world.ServerLog();
  ASSERT_TRUE(vorn_test::WaitFor([&] { return RunsIdle() || m_world.HasEnded(); }));
  UpdateNow();
  EXPECT_EQ(LastEnd().find("Project 'site' was successfully updated"), 0u) << m_world.ProjectLog("site");
  EXPECT_NE(m_world.ProjectLog("site").find("and kept 10 page(s) where the textbase it replaces has 41; installed, as "
                                            "asked after the warning."),
            std::string::npos);
  EXPECT_FALSE(Finds("word39"));
  const std::string list = Admin({"list"});
  EXPECT_NE(list.find("\tlast update stopped at a limit at "), std::string::npos) << list;

  // The next update is measured against the smaller textbase.
  UpdateNow();
  EXPECT_EQ(LastEnd().find("Project 'site' was successfully updated"), 0u) << m_world.ProjectLog("site");

  // The other way out: the limit raised, the whole site comes back.
  const std::string spd = m_cfg.substr(0, m_cfg.rfind('.')) + ".spd";
  std::string definition = vorn_test::ReadFile(spd);
  definition.replace(definition.find("Max Files=10"), 12, "Max Files=0");
  vorn_test::WriteFile(spd, definition);
  UpdateNow();
  EXPECT_EQ(LastEnd().find("Project 'site' was successfully updated"), 0u) << m_world.ProjectLog("site");
  EXPECT_TRUE(Finds("word39"));
  EXPECT_EQ(Admin({"list"}).find("last update"), std::string::npos);
}

// The warning that the site shrank is read back after a restart: the
// update asked for after the restart accepts the crawl.
TEST_F(UpdateOutcomeTest, AShrinkWarnedBeforeARestartIsAcceptedAfterIt) {
  FirstUpdate();
  m_site.LinkOnly(4);
  UpdateNow();
  EXPECT_NE(LastEnd().find("ask for an update now"), std::string::npos) << m_world.ProjectLog("site");
  // What is checked is the restart; the stop only has to end the server
  // (under LeakSanitizer its exit check can itself crash when a thread is
  // still ending at exit, and then the status is 1).
  ASSERT_GE(m_world.Stop(), 0) << vorn_test::ReadFile(m_folder.Path() + "/tarvind.out");
  ASSERT_TRUE(m_world.Start()) << m_world.ServerLog();
  ASSERT_TRUE(vorn_test::WaitFor([&] { return RunsIdle() || m_world.HasEnded(); }));
  EXPECT_TRUE(Finds("word39"));
  UpdateNow();
  EXPECT_EQ(LastEnd().find("Project 'site' was successfully updated"), 0u) << m_world.ProjectLog("site");
  EXPECT_NE(m_world.ProjectLog("site").find("installed, as asked after the warning that the site shrank"),
            std::string::npos);
  EXPECT_FALSE(Finds("word39"));
}

// A stop of the server during a crawl is said as a stop: no shrink, no
// time-outs.
TEST_F(UpdateOutcomeTest, AStopDuringACrawlIsLoggedAsAStop) {
  FirstUpdate();
  m_site.Hold(true);
  const int before = m_site.HeldRequests();
  ASSERT_EQ(Admin({"update", "site"}), "OK\n");
  ASSERT_TRUE(vorn_test::WaitFor([&] { return m_site.HeldRequests() > before || m_world.HasEnded(); }));
  EXPECT_EQ(m_world.Stop(), 0);
  m_site.Hold(false);
  const std::string log = m_world.ProjectLog("site");
  EXPECT_EQ(Occurrences(log, "Spidering was stopped; the project keeps its textbase."), 1) << log;
  EXPECT_EQ(Occurrences(log, "The operation timed out"), 0) << log;
  EXPECT_EQ(Occurrences(log, "The crawl kept"), 0) << log;
  EXPECT_EQ(Occurrences(log, "the crawl kept"), 0) << log;
}

}  // namespace
