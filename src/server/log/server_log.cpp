/*
 * Hands one already formatted text to the trace, to a project's log, or to both, each behind its
 * own test of whether such a line is wanted.
 */
#include "server/log/server_log.h"

#include "server/log/client_errors.h"
#include "support/runtime/log.h"
#include "support/runtime/trace.h"

namespace vorn::tarvind {

void ServerTrace(const char* source, int line, const std::string& text, uint32_t level) {
  VornTrace* tracer = VornTrace::GetTracer();
  if (tracer != nullptr && tracer->Wants(kServerTraceMask, level)) {
    tracer->Trace(source, line, kServerTraceMask, level, text.c_str());
  }
}

void ServerLog(uint32_t severity, const std::string& project, const std::string& text) {
  VornLog* log = VornLog::GetLog();
  // A message the log does not want returns here, before AdmitLogMessage is asked about it.
  if (log == nullptr || !log->Wants(severity)) return;
  // What a query-port client causes has its bounded share of the log.
  if (!AdmitLogMessage(severity, project)) return;
  log->WriteFormattedMessage(severity, project, 1, text);
}

void TraceAndLog(const char* source, int line, uint32_t severity, const std::string& project,
                 const std::string& text) {
  ServerTrace(source, line, text);
  ServerLog(severity, project, text);
}

}  // namespace vorn::tarvind
