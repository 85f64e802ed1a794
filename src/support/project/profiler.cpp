/*
 * Times one operation and, when enabled and not set to eNoLog, appends a line with its name and
 * duration to "profiler.log". Start must run before Stop, which measures from the moment Start
 * stored.
 */
#include "support/project/profiler.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include "platform/file_system.h"
#include "platform/file_lock.h"

namespace {

// Keeps the line within Stop's 160 bytes: 99 for the name and 17 for the fixed text leave 44 for
// the number and the terminator.
constexpr std::size_t kMaxNameBytes = 99;

bool AppendToLog(const std::string& line) {
  vorn::platform::FileHandle file(vorn::platform::Files().Open("profiler.log", O_WRONLY | O_CREAT | O_APPEND, 0666));
  if (!file.IsOpen()) return false;
  // Other writers wait, so lines from several processes never interleave.
  vorn::platform::LockDescriptor(file.Fd(), vorn::platform::LockKind::Flock, vorn::platform::LockMode::Exclusive, true);
  return vorn::platform::WriteAll(file.Fd(), line);
}

}  // namespace

CProfiler::CProfiler(ELogOptions log_option) : m_logOption(log_option) {}

void CProfiler::Start(std::string_view name) {
  m_name.assign(name.empty() ? std::string_view("The operation")
                             : name.substr(0, kMaxNameBytes));
  m_start = std::chrono::steady_clock::now();
}

float CProfiler::Stop() {
  // Taken first, so time spent on logging is not counted. In milliseconds: 1500 is logged as "1.50
  // seconds".
  std::chrono::duration<float, std::milli> elapsed = std::chrono::steady_clock::now() - m_start;
  if (!m_enabled) return elapsed.count();
  char line[160];
  std::snprintf(line, sizeof line, "%s took %.2f seconds.\r\n", m_name.c_str(),
                static_cast<double>(elapsed.count()) / 1000.0);
  if (m_logOption != eNoLog && !AppendToLog(line)) return 0;
  return elapsed.count();
}
