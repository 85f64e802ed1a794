#pragma once
// How the server writes its trace lines and log messages: one text, already
// formatted, goes to the trace and, with a severity, to a project's log (an
// empty project name is the server's own log).
#include <cstdint>
#include <string>

namespace vorn::tarvind {

// Trace category of the search server.
inline constexpr uint32_t kServerTraceMask = 0x10;

// Log severities.
inline constexpr uint32_t kInformation = 1;
inline constexpr uint32_t kWarning = 2;
inline constexpr uint32_t kError = 3;
inline constexpr uint32_t kFatalError = 4;

// One trace line (level 1 unless given).
void ServerTrace(const char* source, int line, const std::string& text, uint32_t level = 1);
// One log message of `project` ("" for the server's log). Warnings and
// errors logged while the thread serves a query-port client are limited
// per client (client_errors.h).
void ServerLog(uint32_t severity, const std::string& project, const std::string& text);
// Trace and log together.
void TraceAndLog(const char* source, int line, uint32_t severity, const std::string& project,
                 const std::string& text);

}  // namespace vorn::tarvind

#define TARVIND_TRACE(text) ::vorn::tarvind::ServerTrace(__FILE_NAME__, __LINE__, (text))
#define TARVIND_TRACE_AND_LOG(severity, project, text) \
  ::vorn::tarvind::TraceAndLog(__FILE_NAME__, __LINE__, (severity), (project), (text))
