#pragma once
// Headless Chromium for the browser checks of generated pages. One browser
// serves many pages: it is started once (for a test suite) with its
// DevTools protocol on a socket given to it as descriptors 3 and 4
// (--remote-debugging-pipe: JSON messages, each ended by a NUL byte). It
// opens one page (tab) and loads each test page in it, with no cache and no
// cookies carried over, up to its load event; then reads it (its DOM and
// what it logged) and pictures it when asked. Every wait has a generous
// bound and ends with the reason when it runs out. Chromium (Debian's
// "chromium") is installed by scripts/setup.sh.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/chromium_json.h"
#include "common/temp_folder.h"

extern char** environ;

namespace vorn_test {

// The first "chromium" on PATH; empty when there is none.
inline std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty() && ::access((folder + "/chromium").c_str(), X_OK) == 0) return folder + "/chromium";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

// Standard base64 to bytes (the screenshots come so); stops at the first
// character that is not base64.
inline std::string DecodeBase64(const std::string& text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    if (value < 0) break;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// What to do with a page besides loading it.
struct PageOptions {
  // A PNG file to write the page's picture to; none when empty.
  std::string screenshot;
  // A JavaScript expression that the page's own scripts make true after
  // its load event (an answer they fetch, a frame they fill); the page is
  // read once it is true. Empty: the load event is enough.
  std::string readyWhen;
};

// A page as the browser left it.
struct BrowserPage {
  // Loaded (and ready, when asked) and read; else the reason in `problem`.
  bool loaded = false;
  std::string problem;
  // The document (its doctype, then the outer HTML of its root element).
  std::string dom;
  // What the page logged: console calls, uncaught exceptions, the
  // browser's own messages about it (failed loads, blocked requests).
  std::vector<std::string> console;
};

class HeadlessBrowser {
 public:
  // Bound of every step (start, a page's load, a command's answer).
  static constexpr std::chrono::seconds kStepLimit{120};

  HeadlessBrowser() = default;
  ~HeadlessBrowser() { Stop(); }
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  // Starts `chromium` with its profile and log under `work` (removed when
  // the browser ends if `removeWork`), and waits until it answers; false,
  // with the reason in Problem(), when it does not.
  bool Start(const std::string& chromium, const std::string& work, bool removeWork = false) {
    if (removeWork) m_removeFolder = work;
    m_log = work + "/chromium.log";
    const std::string profile = work + "/chromium-profile";
    std::filesystem::create_directories(profile);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return Fail("socketpair failed");
    // The browser's end away from 3 and 4, so that giving it those numbers
    // cannot close one end under the other.
    const int theirs = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    m_socket = ends[0];
    if (theirs < 0) return Fail("no descriptor for the browser");
    std::vector<std::string> args = {chromium,
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile,
                                     "--enable-logging=stderr",
                                     "--v=0",
                                     "--window-size=1200,900",
                                     "--remote-debugging-pipe",
                                     "about:blank"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);  // the browser reads commands here
    posix_spawn_file_actions_adddup2(&actions, theirs, 4);  // and writes answers and events here
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // its helpers end with it
    posix_spawnattr_setpgroup(&attributes, 0);
    const int failed = ::posix_spawn(&m_pid, chromium.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(theirs);
    if (failed != 0) {
      m_pid = -1;
      return Fail("cannot run " + chromium);
    }
    m_reader = std::thread([this] { Read(); });
    std::string problem;
    Call("Browser.getVersion", "{}", "", problem);
    if (!problem.empty()) return Fail("the browser does not answer: " + problem);
    return OpenPage();
  }

  const std::string& Problem() const { return m_problem; }
  // The browser's own log (its standard output and error).
  std::string Log() const { return ReadFile(m_log); }

  // Loads `url` in the browser's page, waits for its load event (and for
  // options.readyWhen), reads it and pictures it when asked.
  BrowserPage Load(const std::string& url, const PageOptions& options = {}) {
    BrowserPage page;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_events.clear();  // what the page before left
    }
    // No cookie and no cached file is carried over from the page before.
    Call("Network.clearBrowserCookies", "{}", m_session, page.problem);
    if (page.problem.empty()) Visit(url, options, m_session, page);
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      page.console = ConsoleOf(m_events);
    }
    if (!page.problem.empty()) page.problem = url + ": " + page.problem;
    return page;
  }

  // What a visitor does on the page that Load left. Each step is bounded
  // by kStepLimit; on failure `problem` holds the reason.

  // The value of a JavaScript expression, evaluated in the window's top
  // document (as the browser's own tools do: the page's sandbox does not
  // apply to it).
  JsonValue Evaluate(const std::string& expression, std::string& problem) {
    const JsonValue answer =
        Call("Runtime.evaluate", "{\"expression\":" + JsonQuote(expression) + ",\"returnByValue\":true}", m_session,
             problem);
    if (problem.empty() && answer["result"].Has("exceptionDetails")) {
      problem = expression + ": " + answer["result"]["exceptionDetails"]["exception"]["description"].Text();
    }
    return answer["result"]["result"]["value"];
  }

  // Waits until a JavaScript expression is true, checked by the page after
  // each of its tasks (an error counts as false).
  bool WaitUntilTrue(const std::string& expression, std::string& problem) {
    return WaitUntilTrue(expression, problem, m_session);
  }

  // A left click at a point of the window (CSS pixels from its top left),
  // made as the visitor's mouse makes it: the page sees a click of the
  // user's own.
  bool Click(double x, double y, std::string& problem) {
    for (const char* type : {"mousePressed", "mouseReleased"}) {
      const std::string event = std::string("{\"type\":\"") + type + "\",\"x\":" + std::to_string(x) +
                                ",\"y\":" + std::to_string(y) + ",\"button\":\"left\",\"buttons\":1,\"clickCount\":1}";
      Call("Input.dispatchMouseEvent", event, m_session, problem);
      if (!problem.empty()) return false;
    }
    return true;
  }

  // Waits until the window's top frame has gone to a URL that holds `part`
  // (the navigation has committed).
  bool WaitForTopNavigation(const std::string& part, std::string& problem) {
    return WaitUntil(
        [&] {
          for (const JsonValue& event : m_events) {
            const JsonValue& frame = event["params"]["frame"];
            if (event["method"].Text() == "Page.frameNavigated" && !frame.Has("parentId") &&
                frame["url"].Text().find(part) != std::string::npos) {
              return true;
            }
          }
          return false;
        },
        problem);
  }

  // What the page (its frames too) has logged since it was loaded, one
  // line per message (as BrowserPage::console).
  std::vector<std::string> Console() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return ConsoleOf(m_events);
  }

  // Waits until the page has logged a line that holds `part`, past its
  // first `skip` lines; every line logged since the page was loaded.
  std::vector<std::string> WaitForConsole(const std::string& part, size_t skip, std::string& problem) {
    std::vector<std::string> lines;
    WaitUntil(
        [&] {
          lines = ConsoleOf(m_events);
          for (size_t i = skip; i < lines.size(); ++i) {
            if (lines[i].find(part) != std::string::npos) return true;
          }
          return false;
        },
        problem);
    return lines;
  }

 private:
  // Opens the page the tests load their pages in (one renderer for all:
  // starting one is most of the time of a fresh page) and turns on the
  // events they read.
  bool OpenPage() {
    std::string problem;
    const std::string target =
        Call("Target.createTarget", "{\"url\":\"about:blank\"}", "", problem)["result"]["targetId"].Text();
    if (problem.empty()) {
      const std::string attach = "{\"targetId\":" + JsonQuote(target) + ",\"flatten\":true}";
      const std::string session = Call("Target.attachToTarget", attach, "", problem)["result"]["sessionId"].Text();
      std::lock_guard<std::mutex> guard(m_mutex);
      m_session = session;
    }
    for (const char* method : {"Page.enable", "Runtime.enable", "Log.enable", "Network.enable"}) {
      if (problem.empty()) Call(method, "{}", m_session, problem);
    }
    if (problem.empty()) Call("Page.setLifecycleEventsEnabled", "{\"enabled\":true}", m_session, problem);
    if (problem.empty()) Call("Network.setCacheDisabled", "{\"cacheDisabled\":true}", m_session, problem);
    if (!problem.empty()) return Fail("cannot open a page: " + problem);
    return true;
  }

  void Visit(const std::string& url, const PageOptions& options, const std::string& session, BrowserPage& page) {
    std::string& problem = page.problem;
    const JsonValue navigated = Call("Page.navigate", "{\"url\":" + JsonQuote(url) + "}", session, problem);
    if (!problem.empty()) return;
    if (!navigated["result"]["errorText"].Text().empty()) {
      problem = "navigation failed: " + navigated["result"]["errorText"].Text();
      return;
    }
    const std::string frame = navigated["result"]["frameId"].Text();
    const std::string loader = navigated["result"]["loaderId"].Text();
    // The load event of the very document the navigation made.
    if (!WaitUntil(
            [&] {
              for (const JsonValue& event : m_events) {
                const JsonValue& params = event["params"];
                if (event["method"].Text() == "Page.lifecycleEvent" && params["name"].Text() == "load" &&
                    params["frameId"].Text() == frame && (loader.empty() || params["loaderId"].Text() == loader)) {
                  return true;
                }
              }
              return false;
            },
            problem)) {
      problem = "no load event: " + problem;
      return;
    }
    if (!options.readyWhen.empty() && !WaitUntilTrue(options.readyWhen, problem, session)) {
      problem = "never ready: " + problem;
      return;
    }
    const std::string read =
        "(document.doctype ? new XMLSerializer().serializeToString(document.doctype) + '\\n' : '')"
        " + document.documentElement.outerHTML";
    const JsonValue dom =
        Call("Runtime.evaluate", "{\"expression\":" + JsonQuote(read) + ",\"returnByValue\":true}", session, problem);
    if (!problem.empty()) return;
    page.dom = dom["result"]["result"]["value"].Text();
    if (!options.screenshot.empty()) {
      const JsonValue shot = Call("Page.captureScreenshot", "{\"format\":\"png\"}", session, problem);
      if (!problem.empty()) return;
      std::ofstream(options.screenshot, std::ios::binary) << DecodeBase64(shot["result"]["data"].Text());
    }
    page.loaded = true;
  }

  bool WaitUntilTrue(const std::string& expression, std::string& problem, const std::string& session) {
    const std::string wait =
        "new Promise(function (ready) { (function check() {"
        " var done = false; try { done = !!(" +
        expression +
        "); } catch (e) {}"
        " if (done) ready(true); else setTimeout(check, 10); })(); })";
    const JsonValue answer = Call(
        "Runtime.evaluate", "{\"expression\":" + JsonQuote(wait) + ",\"awaitPromise\":true,\"returnByValue\":true}",
        session, problem);
    if (problem.empty() && answer["result"]["result"]["value"].Bool()) return true;
    problem = "(" + expression + ") never became true: " + problem + answer["result"]["exceptionDetails"]["text"].Text();
    return false;
  }

  // Sends a command (to a page when `session` is set) and waits for its
  // answer; the reason in `problem` when there is none or it is an error.
  JsonValue Call(const std::string& method, const std::string& params, const std::string& session,
                 std::string& problem) {
    int id = 0;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      id = ++m_lastId;
      m_answers[id];  // awaited
    }
    std::string message =
        "{\"id\":" + std::to_string(id) + ",\"method\":" + JsonQuote(method) + ",\"params\":" + params;
    if (!session.empty()) message += ",\"sessionId\":" + JsonQuote(session);
    message += '}';
    message += '\0';
    if (!Send(message)) {
      problem = method + ": the browser is gone";
      return {};
    }
    const bool answered = WaitUntil([&] { return m_answers[id].has_value(); }, problem);
    JsonValue answer;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      if (answered) answer = std::move(*m_answers[id]);
      m_answers.erase(id);
    }
    if (!problem.empty()) {
      problem = method + ": " + problem;
    } else if (answer.Has("error")) {
      problem = method + ": " + answer["error"]["message"].Text();
    }
    return answer;
  }

  // Waits (at most kStepLimit) until `done`, run under the lock, is true;
  // false, with the reason in `problem`, when the time ran out or the
  // browser went away.
  template <typename Done>
  bool WaitUntil(Done done, std::string& problem, std::chrono::seconds bound = kStepLimit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto limit = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (m_closed) {
        problem = "the browser closed its end; its log:\n" + Log();
        return false;
      }
      if (m_changed.wait_until(lock, limit) == std::cv_status::timeout && !done()) {
        problem = "no answer within " + std::to_string(bound.count()) + " s";
        return false;
      }
    }
    return true;
  }

  bool Send(const std::string& message) {
    std::lock_guard<std::mutex> guard(m_sending);
    size_t sent = 0;
    while (sent < message.size()) {
      const ssize_t put = ::send(m_socket, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      sent += static_cast<size_t>(put);
    }
    return true;
  }

  // The reader: answers by their id, the events of the page.
  void Read() {
    std::string pending;
    char buffer[65536];
    while (true) {
      const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // Only the new bytes are searched for the end of a message (a
      // screenshot comes in many reads).
      const size_t searched = pending.size();
      pending.append(buffer, static_cast<size_t>(got));
      size_t start = 0;
      for (size_t end = pending.find('\0', searched); end != std::string::npos; end = pending.find('\0', start)) {
        JsonValue message;
        JsonValue::Parse(pending.substr(start, end - start), message);
        start = end + 1;
        std::lock_guard<std::mutex> guard(m_mutex);
        if (message.Has("id")) {
          const auto awaited = m_answers.find(static_cast<int>(message["id"].Number()));
          if (awaited != m_answers.end()) awaited->second = std::move(message);
        } else if (!m_session.empty() && message["sessionId"].Text() == m_session) {
          m_events.push_back(std::move(message));
        }
        m_changed.notify_all();
      }
      pending.erase(0, start);
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    m_closed = true;
    m_changed.notify_all();
  }

  // A page's log, one line per message, from its events.
  static std::vector<std::string> ConsoleOf(const std::deque<JsonValue>& events) {
    std::vector<std::string> lines;
    for (const JsonValue& event : events) {
      const std::string method = event["method"].Text();
      const JsonValue& params = event["params"];
      if (method == "Runtime.consoleAPICalled") {
        std::string line = "console." + params["type"].Text() + ":";
        for (size_t i = 0; i < params["args"].Size(); ++i) {
          const JsonValue& arg = params["args"][i];
          line += " " + (arg.Has("value") ? arg["value"].Text() : arg["description"].Text());
        }
        lines.push_back(line);
      } else if (method == "Runtime.exceptionThrown") {
        const JsonValue& details = params["exceptionDetails"];
        lines.push_back("exception: " + details["text"].Text() + " " + details["exception"]["description"].Text() +
                        " (" + details["url"].Text() + ":" + details["lineNumber"].Text() + ")");
      } else if (method == "Log.entryAdded") {
        const JsonValue& entry = params["entry"];
        // The browser asks for the site's icon by itself; the page did not.
        const std::string url = entry["url"].Text();
        if (url.size() >= 12 && url.compare(url.size() - 12, 12, "/favicon.ico") == 0) continue;
        lines.push_back("log " + entry["level"].Text() + " (" + entry["source"].Text() + "): " + entry["text"].Text() +
                        " " + entry["url"].Text());
      }
    }
    return lines;
  }

  // Asks the browser to close, then ends what is left of its process group.
  void Stop() {
    if (m_pid > 0) {
      std::string ignored;
      Send("{\"id\":0,\"method\":\"Browser.close\",\"params\":{}}" + std::string(1, '\0'));
      WaitUntil([&] { return m_closed; }, ignored, std::chrono::seconds(30));
      ::kill(-m_pid, SIGKILL);  // helpers left behind, or the browser itself when it hung
      ::waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
    if (m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
    if (m_reader.joinable()) m_reader.join();
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    if (!m_removeFolder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(m_removeFolder, ignored);
      m_removeFolder.clear();
    }
  }

  bool Fail(const std::string& problem) {
    m_problem = problem;
    return false;
  }

  std::string m_log;
  std::string m_problem;
  std::string m_removeFolder;
  pid_t m_pid = -1;
  int m_socket = -1;
  std::thread m_reader;
  std::mutex m_sending;
  std::mutex m_mutex;  // guards what follows
  std::condition_variable m_changed;
  int m_lastId = 0;
  std::map<int, std::optional<JsonValue>> m_answers;
  std::string m_session;  // the page's
  std::deque<JsonValue> m_events;  // the page's, since its last Load
  bool m_closed = false;
};

// Finds Chromium and starts it in a temporary folder of its own, removed
// when it ends; null, with the reason in `problem`, when Chromium is not
// installed (the reason then starts with "chromium is not installed") or
// does not start.
inline std::unique_ptr<HeadlessBrowser> StartHeadlessBrowser(std::string& problem) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) {
    problem = "chromium is not installed (scripts/setup.sh installs it)";
    return nullptr;
  }
  const std::string work = MakeTempFolder("chromium");
  if (work.empty()) {
    problem = "no temporary folder for chromium";
    return nullptr;
  }
  auto browser = std::make_unique<HeadlessBrowser>();
  if (!browser->Start(chromium, work, true)) {
    problem = "chromium did not start: " + browser->Problem();
    return nullptr;
  }
  return browser;
}

}  // namespace vorn_test
