#pragma once
// lighttpd on a free loopback port for tests and benchmarks: the caller
// gives the configuration's own lines (document root, modules, CGI), this
// adds the port, the address, the log files and starts it.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "common/child_process.h"
#include "common/loopback_http.h"

namespace vorn_test {

// lighttpd's path; empty when it is not installed.
inline std::string FindLighttpd() {
  for (const char* path : {"/usr/sbin/lighttpd", "/usr/bin/lighttpd", "/usr/local/sbin/lighttpd"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

class LighttpdServer {
 public:
  LighttpdServer() = default;
  ~LighttpdServer() { Stop(); }
  LighttpdServer(const LighttpdServer&) = delete;
  LighttpdServer& operator=(const LighttpdServer&) = delete;

  // Writes "<dir>/lighttpd.conf" (the port, 127.0.0.1, the error log
  // "<dir>/lighttpd-error.log", then `settings`), starts lighttpd and waits
  // (bounded) until `probe` answers with any status. False, with the
  // reason in Problem(), when it does not.
  bool Start(const std::string& dir, const std::string& settings, const std::string& probe = "/") {
    const std::string program = FindLighttpd();
    if (program.empty()) return Fail("lighttpd is not installed (scripts/setup.sh installs it)");
    m_port = FreeLoopbackPort();
    m_dir = dir;
    std::ofstream(dir + "/lighttpd.conf") << "server.port = " << m_port << "\n"
                                          << "server.bind = \"127.0.0.1\"\n"
                                          << "server.errorlog = \"" << dir << "/lighttpd-error.log\"\n"
                                          << settings << "\n";
    if (!m_child.Start({program, "-D", "-f", dir + "/lighttpd.conf"}, {}, dir + "/lighttpd.out"))
      return Fail("lighttpd did not start");
    if (!WaitFor([&] { return HttpGet(m_port, probe).status != 0 || !m_child.Running(); }) ||
        !m_child.Running())
      return Fail("lighttpd does not answer: " + Logs());
    return true;
  }
  void Stop() { m_child.Stop(); }
  bool Running() { return m_child.Running(); }

  uint16_t Port() const { return m_port; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  const std::string& Problem() const { return m_problem; }
  std::string Logs() const { return Read(m_dir + "/lighttpd.out") + Read(m_dir + "/lighttpd-error.log"); }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Fail(const std::string& problem) {
    m_problem = problem;
    return false;
  }

  Child m_child;
  uint16_t m_port = 0;
  std::string m_dir;
  std::string m_problem;
};

}  // namespace vorn_test
