#include "support/project/profiler.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxNameBytes = 99;

bool AppendToLog(const std::string& line) {
  int fd = ::open("profiler.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // Other writers wait, so lines from several processes never interleave.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return ok;
}

}  // namespace

CProfiler::CProfiler(ELogOptions log_option) : m_log_option(log_option) {}

void CProfiler::Start(std::string_view name) {
  m_name.assign(name.empty() ? std::string_view("The operation")
                             : name.substr(0, kMaxNameBytes));
  m_start = std::chrono::steady_clock::now();
}

float CProfiler::Stop() {
  std::chrono::duration<float, std::milli> elapsed = std::chrono::steady_clock::now() - m_start;
  if (!m_enabled) return elapsed.count();
  char line[160];
  std::snprintf(line, sizeof line, "%s took %.2f seconds.\r\n", m_name.c_str(),
                static_cast<double>(elapsed.count()) / 1000.0);
  if (m_log_option != eNoLog && !AppendToLog(line)) return 0;
  return elapsed.count();
}
