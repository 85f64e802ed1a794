#pragma once
// Times one operation at a time and can append the result to
// "profiler.log" in the current folder, as "<name> took <s> seconds.\r\n".
// Not thread-safe; the log file itself is appended under an exclusive flock,
// so several processes may share it.
#include <chrono>
#include <string>
#include <string_view>

class CProfiler {
 public:
  enum ELogOptions { eNoLog = 0, eLogToFile = 1 };

  explicit CProfiler(ELogOptions log_option = eNoLog);

  // Notes the time and the operation's name (at most 99 bytes kept; "The
  // operation" when empty).
  void Start(std::string_view name = {});
  // Milliseconds since Start. When enabled and logging, appends the line to
  // "profiler.log" (created when missing); returns 0 when that file cannot
  // be opened or written.
  float Stop();

  void Enable(int enabled) { m_enabled = enabled; }
  int IsEnabled() const { return m_enabled; }
  const std::string& GetName() const { return m_name; }

 private:
  int m_enabled = 1;
  std::chrono::steady_clock::time_point m_start;
  std::string m_name = "The operation";
  ELogOptions m_logOption;
};
