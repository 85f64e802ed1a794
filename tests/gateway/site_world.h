#pragma once
// A whole local search site in a temporary folder, as scripts/demo.sh sets it
// up: a settings store, a project over a folder of HTML pages (written by the
// vornproject tool), its search page exported by the form writer, the search
// server tarvind and lighttpd with the gateway programs in its CGI root, all
// on free loopback ports. Used by the end-to-end test, the browser test of
// the exported page and the gateway benchmark.
//
// Needs from the build's bin folder: tarvind, libindex.so, libSorvel.so,
// libCalvora.so, vornproject, Gallun, OrvexGetFrame; from the source tree:
// data/demo and data/web; on the machine: lighttpd.
#include "common/pgdoc.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.h"
#include "common/lighttpd.h"
#include "common/loopback_http.h"
#include "common/temp_folder.h"
#include "platform/settings_store.h"

namespace site_world {

using vorn_test::Child;
using vorn_test::Exchange;
using vorn_test::FindLighttpd;
using vorn_test::FreeLoopbackPort;
using vorn_test::Http;
using vorn_test::HttpAnswer;
using vorn_test::HttpGet;
using vorn_test::HttpPost;
using vorn_test::RunTool;
using vorn_test::WaitFor;

using vorn_test::ReadFile;
using vorn_test::WriteFile;

inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The text between `before` and the next `after`, searching from `from`
// (ASCII case ignored when `anyCase`); false when either is missing. `end`
// is set past `after`.
inline bool Between(const std::string& text, const std::string& before, const std::string& after, std::string& out,
                    size_t from = 0, size_t* end = nullptr, bool anyCase = false) {
  const std::string hay = anyCase ? Lower(text) : text;
  const size_t start = hay.find(anyCase ? Lower(before) : before, from);
  if (start == std::string::npos) return false;
  const size_t stop = hay.find(anyCase ? Lower(after) : after, start + before.size());
  if (stop == std::string::npos) return false;
  out = text.substr(start + before.size(), stop - start - before.size());
  if (end != nullptr) *end = stop + after.size();
  return true;
}

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Form encoding of one value.
inline std::string FormEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~' || c == '*') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}
inline std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += FormEncode(name) + "=" + FormEncode(value);
  }
  return body;
}

// The folder of the PostgreSQL manual's pages: VORN_PGDOC_DIR, else the cache
// of scripts/fetch-pgdoc.sh (fetched when missing). Empty, with the reason,
// when there is none.
inline std::string FindManual(std::string& reason) {
  return vorn_test::FindPgdoc(reason);
}

inline constexpr char kServerKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server";

class SiteWorld {
 public:
  // Sets the site up over the documents folder and starts both servers.
  // Ready() tells whether the project became searchable; Problem() why not.
  // A language names one of the shipped packs (registered as
  // scripts/register-languages.sh does); empty: the built-in rules.
  SiteWorld(const std::string& dir, const std::string& docs, const std::string& project,
            const std::string& language = {})
      : m_dir(dir), m_project(project), m_language(language), m_store(dir + "/registry.reg") {
    m_ready = Setup(docs);
  }
  ~SiteWorld() {
    m_lighttpd.Stop();
    m_tarvind.Stop();
  }
  SiteWorld(const SiteWorld&) = delete;
  SiteWorld& operator=(const SiteWorld&) = delete;

  bool Ready() const { return m_ready; }
  const std::string& Problem() const { return m_problem; }
  uint16_t HttpPort() const { return m_httpPort; }
  uint16_t QueryPort() const { return m_queryPort; }
  const std::string& Project() const { return m_project; }
  const std::string& Dir() const { return m_dir; }
  // The exported search page of the project.
  std::string SearchPage() const { return "/" + m_project + "/" + m_project + ".html"; }
  std::string Logs() const {
    return "--- tarvind.txt\n" + ReadFile(m_dir + "/log/tarvind.txt") + "--- tarvind.out\n" +
           ReadFile(m_dir + "/log/tarvind.out") + "--- lighttpd\n" + ReadFile(m_dir + "/log/lighttpd.out") +
           ReadFile(m_dir + "/log/lighttpd-error.log");
  }

  // A search of one text in field f000 through the gateway (form fields as
  // the exported search form sends them).
  HttpAnswer Search(const std::string& text, int titleCount = 10, int listType = 1) const {
    return HttpPost(m_httpPort, "/cgi-bin/Gallun.exe",
                    FormBody({{"qtype", "1"}, {"dbid", m_project}, {"resNo", "0"}, {"pageNo", "0"},
                              {"maxfieldno", "0"}, {"f000", text}, {"listType", std::to_string(listType)},
                              {"titleCount", std::to_string(titleCount)}}));
  }

 private:
  void SetText(const std::string& name, const std::string& value, const std::string& key = kServerKey) {
    m_store.SetValue(key, name, vorn::platform::SettingsValue::String(value));
  }
  void SetNumber(const std::string& name, uint32_t value, const std::string& key = kServerKey) {
    m_store.SetValue(key, name, vorn::platform::SettingsValue::Dword(value));
  }

  bool Fail(const std::string& problem) {
    m_problem = problem + "\n" + Logs();
    return false;
  }

  bool Setup(const std::string& docs) {
    namespace fs = std::filesystem;
    const std::string bin = VORN_BIN_DIR;
    const std::string source = VORN_SOURCE_DIR;
    const std::string lighttpd = FindLighttpd();
    if (lighttpd.empty()) return Fail("lighttpd is not installed");
    for (const char* folder : {"db", "tmp", "html", "cgi-bin", "log"}) fs::create_directories(m_dir + "/" + folder);
    std::error_code error;
    fs::create_directory_symlink(docs, m_dir + "/html/docs", error);
    fs::create_symlink(bin + "/Gallun", m_dir + "/cgi-bin/Gallun.exe", error);
    fs::create_symlink(bin + "/OrvexGetFrame", m_dir + "/cgi-bin/OrvexGetFrame.exe", error);
    fs::create_directories(m_dir + "/html/orvex");
    fs::create_directory_symlink(source + "/data/web/WebThemes", m_dir + "/html/orvex/WebThemes", error);

    m_httpPort = FreeLoopbackPort();
    m_queryPort = FreeLoopbackPort();
    const uint16_t adminPort = FreeLoopbackPort();
    SetText("hostname", "127.0.0.1");
    SetText("ListenAddress", "127.0.0.1");
    SetNumber("QueryPort", m_queryPort);
    SetNumber("AdminPort", adminPort);
    SetNumber("ShowDebugMessages", 0);
    SetText("DBRoot", m_dir + "/db");
    SetText("TmpRoot", m_dir + "/tmp");
    SetText("HTMLDir", m_dir + "/html");
    SetText("HTMLRoot", "");
    SetText("CGIRoot", "/cgi-bin");
    SetText("Data", source + "/data/web");
    const std::string log = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Info\\Log";
    SetText("LogFilePath", m_dir + "/log", log);
    SetNumber("Level", 1, log);
    const std::string html = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Divezov Uzoro\\HTML";
    SetText("Path", bin + "/libSorvel.so", html);
    SetText("Filters", "*.html;*.htm", html);

    const std::string languages = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Languages\\";
    for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
             {"Default", "default.lng"}, {"English", "default.lng"}, {"UTF-8", "utf8.lng"}}) {
      SetText("Path", source + "/data/languages/" + file, languages + name);
    }

    const std::vector<std::string> env = {"VORN_REGISTRY=" + m_store.Path()};
    const std::string projectDir = m_dir + "/db/" + m_project;
    std::string cfg;
    std::vector<std::string> create = {bin + "/vornproject", "create", projectDir, m_project, docs, "--url", "/docs"};
    if (!m_language.empty()) create.insert(create.end(), {"--language", m_language});
    const int created = RunTool(create, env, &cfg);
    while (!cfg.empty() && (cfg.back() == '\n' || cfg.back() == '\r')) cfg.pop_back();
    if (created != 0 || !fs::exists(cfg)) return Fail("vornproject create failed: " + cfg);
    std::string written;
    if (RunTool({bin + "/vornproject", "form", cfg}, env, &written) != 0)
      return Fail("vornproject form failed: " + written);
    if (RunTool({bin + "/vornproject", "startup", "*" + cfg}, env) != 0) return Fail("vornproject startup failed");

    const auto fill = [&](std::string text) {
      const std::vector<std::pair<std::string, std::string>> values = {
          {"@HTTP_PORT@", std::to_string(m_httpPort)}, {"@HTML_ROOT@", m_dir + "/html"},
          {"@CGI_ROOT@", m_dir + "/cgi-bin"}, {"@LOG_DIR@", m_dir + "/log"}, {"@REGISTRY@", m_store.Path()}};
      for (const auto& [from, to] : values) text = ReplaceAll(text, from, to);
      return text;
    };
    WriteFile(m_dir + "/lighttpd.conf", fill(ReadFile(source + "/data/demo/lighttpd.conf.in")));

    if (!m_tarvind.Start({bin + "/tarvind"}, {env[0], "VORN_TICK_SECONDS=1"}, m_dir + "/log/tarvind.out"))
      return Fail("tarvind did not start");
    if (!m_lighttpd.Start({lighttpd, "-D", "-f", m_dir + "/lighttpd.conf"}, {}, m_dir + "/log/lighttpd.out"))
      return Fail("lighttpd did not start");
    const std::string loaded = "Project '" + m_project + "' was successfully loaded";
    const bool up = WaitFor(
        [&] {
          return ReadFile(m_dir + "/log/tarvind.txt").find(loaded) != std::string::npos || !m_tarvind.Running() ||
                 !m_lighttpd.Running();
        },
        std::chrono::minutes(10));
    if (!up || !m_tarvind.Running()) return Fail("the project did not become searchable");
    if (!WaitFor([&] { return HttpGet(m_httpPort, SearchPage()).status == 200 || !m_lighttpd.Running(); }) ||
        !m_lighttpd.Running())
      return Fail("lighttpd does not answer");
    return true;
  }

  std::string m_dir;
  std::string m_project;
  std::string m_language;
  vorn::platform::SettingsStore m_store;
  uint16_t m_httpPort = 0;
  uint16_t m_queryPort = 0;
  Child m_tarvind;
  Child m_lighttpd;
  bool m_ready = false;
  std::string m_problem;
};

}  // namespace site_world
