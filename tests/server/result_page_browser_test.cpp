// The answer pages in a real browser: the PostgreSQL manual indexed by the
// real tarvind, a result page, the highlighted document its first link
// leads to, and the wildcard-expansion page, each loaded by headless
// Chromium (one browser for the suite) through a small loopback web gateway
// of this test. Every request
// the browser makes must succeed and the pages must log nothing to the
// console; a screenshot of each page is saved under the build folder
// (browser-screenshots/) for inspection.
//
// The manual comes from VORN_PGDOC_DIR, else from the cache that
// scripts/fetch-pgdoc.sh fills (fetching it when missing); without it the
// test is skipped. Chromium (Debian's "chromium") is installed by
// scripts/setup.sh.
#include "common/chromium.h"
#include "common/pgdoc.h"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/html_pages_project.h"
#include "server_process.h"

namespace {

namespace fs = std::filesystem;
using server_test::ReadFile;
using server_test::WaitFor;
using server_test::WriteFile;
using vorn_test::BrowserPage;

constexpr char kProject[] = "Manual";

std::string FindManual(std::string& reason) {
  return vorn_test::FindPgdoc(reason);
}

std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A loopback web server standing in for the web server and the gateway:
// "/cgi-bin/Gallun.exe?..." is sent to the query port as the gateway sends
// query types 1, 3 and 4; "/manual/..." serves the manual's own files (the
// documents' base address points there). Every request is recorded with its
// status.
class TestGateway {
 public:
  TestGateway(uint16_t queryPort, std::string manual) : m_queryPort(queryPort), m_manual(std::move(manual)) {
    m_listen = vorn_test::ListenLoopback(16, &m_port);
    if (m_listen >= 0) m_thread = std::thread([this] { Loop(); });
  }
  ~TestGateway() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) ::close(m_listen);
  }

  uint16_t Port() const { return m_port; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::vector<std::pair<std::string, int>> TakeRequests() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return std::exchange(m_requests, {});
  }

 private:
  void Loop() {
    while (!m_stop) {
      pollfd poller{m_listen, POLLIN, 0};
      if (::poll(&poller, 1, 100) <= 0) continue;
      const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Serve(fd);
      ::close(fd);
    }
  }

  void Serve(int fd) {
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
    const size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const size_t space = line.find(' ');
    const std::string target = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    int status = 200;
    std::string type = "text/html";
    std::string body;
    if (target.rfind("/cgi-bin/Gallun.exe?", 0) == 0) {
      body = AskServer(target.substr(target.find('?') + 1));
      if (body.empty()) status = 502;
    } else if (target.rfind("/manual/", 0) == 0 && target.find("..") == std::string::npos) {
      const std::string file = m_manual + "/" + Decode(target.substr(8, target.find('?') - 8));
      if (fs::is_regular_file(file)) {
        body = ReadFile(file);
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".css") == 0) type = "text/css";
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) type = "image/png";
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".svg") == 0) type = "image/svg+xml";
      } else {
        status = 404;
      }
    } else {
      status = 404;
    }
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_requests.emplace_back(target, status);
    }
    const std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Failed") +
                             "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    const std::string answer = head + body;
    size_t sent = 0;
    while (sent < answer.size()) {
      const ssize_t put = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) break;
      sent += static_cast<size_t>(put);
    }
    ::shutdown(fd, SHUT_WR);
  }

  // The query-port lines of a gateway request (query types 1, 3 and 4).
  std::string AskServer(const std::string& query) {
    std::map<std::string, std::string> parameters;
    size_t start = 0;
    while (start <= query.size()) {
      const size_t end = query.find('&', start);
      const std::string piece = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const size_t equals = piece.find('=');
      if (equals != std::string::npos) parameters[Decode(piece.substr(0, equals))] = Decode(piece.substr(equals + 1));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    const std::string type = parameters["qtype"];
    std::vector<std::string> lines = {type,          parameters["dbid"],     parameters["resNo"],
                                      parameters["pageNo"], parameters["listType"], parameters["titleCount"]};
    if (type == "1") {
      const int maxField = std::stoi(parameters["maxfieldno"]);
      lines.push_back(parameters["maxfieldno"]);
      for (int i = 0; i <= maxField; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d", i);
        lines.push_back(parameters[name]);
      }
    } else if (type == "3") {
      lines.push_back(parameters["docNo"]);
    } else if (type != "4") {
      return {};
    }
    return server_test::Ask(m_queryPort, lines);
  }

  uint16_t m_queryPort;
  std::string m_manual;
  int m_listen = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::pair<std::string, int>> m_requests;
};

// A project over the manual: "All Fields", Title (with a dictionary) and
// Body, open to wildcards, the shipped page templates beside its
// configuration, its documents addressed through the test gateway; updated
// every day, so it is indexed at the server's first tick.
std::string WriteManualProject(const std::string& folder, const std::string& manual, const std::string& manualURL) {
  vorn_test::HtmlPagesProject project;
  project.name = kProject;
  project.pages = manual;
  project.titleRules |= FIELDRULE_DICTIONARY;
  project.pagesUrl = manualURL;
  project.templates = true;
  return vorn_test::WriteHtmlPagesProject(folder, project);
}

std::string Unescape(std::string text) {
  for (size_t at = text.find("&amp;"); at != std::string::npos; at = text.find("&amp;", at + 1)) text.erase(at + 1, 4);
  return text;
}

// The hit anchors of a shown document as the browser built it: each
// element named "HLN<n>" (an A element, or inside a link a SPAN with that
// ID) must begin with the highlighted hit. Their count; the first anchor
// that does not, in `fault`.
int AnchorsOnTheirHits(const std::string& dom, std::string& fault) {
  int anchors = 0;
  std::set<std::string> seen;
  for (size_t at = dom.find("=\"HLN"); at != std::string::npos; at = dom.find("=\"HLN", at + 1)) {
    const bool named = at >= 4 && (dom.compare(at - 4, 4, "name") == 0 || dom.compare(at - 2, 2, "id") == 0);
    const size_t end = dom.find("\">", at);
    // An "A" element that is never ended is opened again by the browser
    // after the elements it crossed; the first one is the one "#HLN<n>"
    // leads to.
    if (!named || end == std::string::npos || !seen.insert(dom.substr(at + 2, end - at - 2)).second) continue;
    ++anchors;
    if (dom.compare(end + 2, 18, "<font color=\"RED\">") != 0) {
      if (fault.empty()) fault = dom.substr(at > 200 ? at - 200 : 0, 400);
    }
  }
  return anchors;
}

// The target of the page's first link that starts with `start` and holds
// `holding`; empty when there is none.
std::string LinkTarget(const std::string& page, const std::string& start, const std::string& holding = "") {
  const std::string opening = "href=\"" + start;
  for (size_t at = page.find(opening); at != std::string::npos; at = page.find(opening, at + 1)) {
    const size_t from = at + 6;  // after href="
    const size_t end = page.find('"', from);
    if (end == std::string::npos) break;
    const std::string target = page.substr(from, end - from);
    if (target.find(holding) != std::string::npos) return target;
  }
  return {};
}

class ResultPageBrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_browser = vorn_test::StartHeadlessBrowser(s_problem); }
  static void TearDownTestSuite() { s_browser.reset(); }

  void SetUp() override {
    std::string reason;
    m_manual = FindManual(reason);
    if (m_manual.empty()) GTEST_SKIP() << "Skipped: " << reason;
    ASSERT_NE(s_browser, nullptr) << s_problem;
    m_dir = server_test::MakeTempFolder("result-browser");
    ASSERT_FALSE(m_dir.empty());
    m_shots = std::string(VORN_BIN_DIR) + "/../browser-screenshots";
    fs::create_directories(m_shots);
  }
  void TearDown() override {
    m_gateway.reset();
    m_world.reset();
    if (!m_dir.empty()) fs::remove_all(m_dir);
  }

  // Loads a page: its screenshot and its DOM once it has loaded. Every
  // request the browser made must have succeeded and the console must
  // have stayed empty.
  std::string Load(const std::string& url, const std::string& screenshot) {
    const std::string shot = m_shots + "/" + screenshot;
    fs::remove(shot);
    const BrowserPage loaded = s_browser->Load(url, {shot, ""});
    EXPECT_TRUE(loaded.loaded) << loaded.problem;
    EXPECT_TRUE(fs::exists(shot) && fs::file_size(shot) > 1000) << shot;
    EXPECT_EQ(loaded.console, std::vector<std::string>{}) << url;
    m_requests = m_gateway->TakeRequests();
    for (const auto& [target, status] : m_requests) {
      if (target == "/favicon.ico" || status == 200) continue;
      ADD_FAILURE() << target << " answered " << status;
    }
    return loaded.dom;
  }

  static inline std::unique_ptr<vorn_test::HeadlessBrowser> s_browser;
  static inline std::string s_problem;
  std::string m_manual;
  std::string m_dir;
  std::string m_shots;
  std::unique_ptr<server_test::ServerWorld> m_world;
  std::unique_ptr<TestGateway> m_gateway;
  // The requests of the last Load, with their statuses.
  std::vector<std::pair<std::string, int>> m_requests;
};

TEST_F(ResultPageBrowserTest, ResultPageDocumentAndWildcardPageLoadWithoutErrors) {
  m_world = std::make_unique<server_test::ServerWorld>(m_dir);
  m_world->SetText("Orvex Server", "CGIRoot", "/cgi-bin");
  m_gateway = std::make_unique<TestGateway>(m_world->QueryPort(), m_manual);
  ASSERT_NE(m_gateway->Port(), 0);
  const std::string cfg = WriteManualProject(m_dir + "/project", m_manual, m_gateway->Base() + "/manual");
  m_world->SetStartupList({"*" + cfg});
  ASSERT_TRUE(m_world->Start()) << ReadFile(m_dir + "/tarvind.out");
  const std::vector<std::string> probe = {"1", kProject, "0", "0", "1", "10", "0", "vacuum"};
  ASSERT_TRUE(WaitFor([&] { return m_world->Ask(probe).find("Matching items found") != std::string::npos; },
                      std::chrono::seconds(600)))
      << m_world->ServerLog() << m_world->ProjectLog(kProject);

  // The result page: passages with their hits, links to the documents and
  // to the other pages.
  const std::string search = m_gateway->Base() +
                             "/cgi-bin/Gallun.exe?qtype=1&dbid=Manual&resNo=0&pageNo=0&listType=3&titleCount=10"
                             "&maxfieldno=0&f000=vacuum+analyze";
  const std::string page = Load(search, "result-page.png");
  EXPECT_NE(page.find("Matching items found, Items 1 to 10 displayed:"), std::string::npos) << page;
  EXPECT_NE(page.find("<span class=\"highlight\">"), std::string::npos) << page;
  EXPECT_NE(page.find("qtype=4&amp;dbid=Manual"), std::string::npos) << page;
  const std::string link = LinkTarget(page, "/cgi-bin/Gallun.exe?qtype=3");
  ASSERT_FALSE(link.empty()) << page;

  // The document its first link leads to: hits marked and anchored, the
  // manual's own style sheet loaded from the document's address.
  const std::string document = Load(m_gateway->Base() + Unescape(link), "highlighted-document.png");
  std::string fault;
  EXPECT_GT(AnchorsOnTheirHits(document, fault), 0) << document;
  EXPECT_EQ(fault, "");
  EXPECT_NE(document.find("name=\"documentform\""), std::string::npos) << document;
  // The BASE element opens the head, ahead of the page's "<link
  // rel=stylesheet href=stylesheet.css>": the style sheet comes from the
  // manual's folder, not the gateway's.
  const size_t base = document.find("<base href=\"" + m_gateway->Base() + "/manual/");
  const size_t sheet = document.find("stylesheet.css");
  EXPECT_NE(base, std::string::npos) << document;
  EXPECT_LT(base, sheet) << document;
  bool styled = false;
  for (const auto& [target, status] : m_requests) {
    EXPECT_NE(target, "/cgi-bin/stylesheet.css");
    if (target == "/manual/stylesheet.css" && status == 200) styled = true;
  }
  EXPECT_TRUE(styled) << "the highlighted page did not load its style sheet";

  // Documents of a search whose hits are often the first words of links:
  // every anchor, in a link or not, begins with its hit. The list's
  // documents in turn, until one with a hit in a link has been seen.
  const std::string creates = Load(m_gateway->Base() +
                                       "/cgi-bin/Gallun.exe?qtype=1&dbid=Manual&resNo=0&pageNo=0&listType=1"
                                       "&titleCount=10&maxfieldno=0&f000=create",
                                   "result-page-create.png");
  const std::string createLink = Unescape(LinkTarget(creates, "/cgi-bin/Gallun.exe?qtype=3"));
  const size_t docNo = createLink.find("&docNo=0&");
  ASSERT_NE(docNo, std::string::npos) << creates;
  bool inLink = false;
  for (int n = 0; n < 10 && !inLink; ++n) {
    const std::string shown = Load(m_gateway->Base() + createLink.substr(0, docNo) + "&docNo=" + std::to_string(n) +
                                       createLink.substr(docNo + 8),
                                   "highlighted-create.png");
    fault.clear();
    EXPECT_GT(AnchorsOnTheirHits(shown, fault), 0) << shown;
    EXPECT_EQ(fault, "") << "document " << n;
    inLink = shown.find("<span id=\"HLN") != std::string::npos;
  }
  EXPECT_TRUE(inLink);

  // The second page of the list, through its page link.
  const std::string next = LinkTarget(page, "/cgi-bin/Gallun.exe?qtype=4", "pageNo=1");
  ASSERT_FALSE(next.empty()) << page;
  const std::string second = Load(m_gateway->Base() + Unescape(next), "result-page-2.png");
  EXPECT_NE(second.find("Items 11 to 20 displayed:"), std::string::npos) << second;

  // The wildcard-expansion page: its script writes the boxes into the form.
  const std::string wildcard = Load(m_gateway->Base() +
                                        "/cgi-bin/Gallun.exe?qtype=1&dbid=Manual&resNo=0&pageNo=0&listType=1"
                                        "&titleCount=10&maxfieldno=0&f000=vacu*+an%3Fly%3Fe",
                                    "wildcard-page.png");
  for (const char* part : {"name=\"chk0\"", "name=\"chkno\"", "name=\"f000\" value=\"vacu*_&amp;A&amp; an?ly?e_&amp;A&amp;\"",
                           "name=\"dbid\" value=\"Manual\"", "name=\"qtype\" value=\"6\"", "value=\"Toggle\""}) {
    EXPECT_NE(wildcard.find(part), std::string::npos) << part << "\n" << wildcard;
  }
  EXPECT_EQ(m_world->Stop(), 0);
}

}  // namespace
