/*
 * Carries one indexing run's project, stop state and messages in a single process-wide object.
 * LoadProject comes before Execute, because Begin takes the project log's path from the loaded
 * configuration. Execute then runs the passes between Begin and End, and MapCurrentException turns
 * whatever they throw into a run code. Text from the passes goes through WriteMessage or
 * ShowStatus, which poll the stop event first and may throw instead of writing. m_messageLock
 * covers the log file and the last error; observer calls are made after it is released.
 */
#include "index/indexing_session.h"

#include <cstdarg>
#include <new>

#include "support/runtime/db_access.h"
#include "support/project/field_defs.h"
#include "support/project/index_request.h"
#include "support/runtime/log.h"
#include "support/handler/parse_file.h"
#include "support/project/project_cfg.h"
#include "support/runtime/trace.h"

namespace vorn::index {
namespace {
// The trace line of every indexer message.
constexpr const char* kTraceSource = "Indexing";
constexpr int kTraceLine = 163;
constexpr uint32_t kTraceMask = 256;
constexpr uint32_t kTraceLevel = 0;
// Notices carry at most this much text.
constexpr size_t kNoticeText = 1024;

// The shared log and the trace write one line each and add their own line
// end.
std::string_view WithoutLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // The result still points into the caller's text: "a\r\n" gives "a", and a text of line ends
  // alone gives an empty view.
  return text;
}
}  // namespace

IndexingSession& IndexingSession::Get() {
  static IndexingSession session;
  return session;
}

IndexingSession::IndexingSession() = default;

IndexingSession::~IndexingSession() {
  m_log.Close();
}

bool IndexingSession::TryMarkBusy() {
  bool expected = false;
  // The exchange succeeds only from false to true, so of two callers at once one gets true.
  // ClearBusy stores false without asking who set the mark, so a caller that got false here must
  // not call it.
  return m_busy.compare_exchange_strong(expected, true);
}

void IndexingSession::ClearBusy() { m_busy.store(false); }

bool IndexingSession::LoadProject(const std::string& cfg_path) {
  auto cfg = std::make_unique<CVornFileCFG>();
  // The document types of the configuration are read only with a file-type
  // object attached.
  cfg->SetIDX(new CVornFileIDX, 1);
  // Returning here leaves an earlier project in place, since the new objects stay in locals until
  // everything is loaded.
  if (!cfg->Load(cfg_path)) return false;
  auto ini = std::make_unique<CVornFileINI>();
  ini->Load(cfg->GetFileINI());
  auto access = std::make_unique<VornDBAccess>();
  access->SetFileName(cfg->GetAccessFile());
  m_cfg = std::move(cfg);
  m_ini = std::move(ini);
  m_access = std::move(access);
  return true;
}

void IndexingSession::UnloadProject() {
  // Pointers handed out by GetConfiguration, GetFieldDefinitions and GetAccess are dead after
  // this.
  m_access.reset();
  m_ini.reset();
  m_cfg.reset();
}

std::string IndexingSession::IndexName() const { return m_cfg ? m_cfg->GetIndexName() : std::string(); }

// ---- Stop ---------------------------------------------------------------------

void IndexingSession::OpenStopEvent(const std::string& cfg_path) {
  m_stopEvent = GetStopIndexingEvent(cfg_path, 1);
  // The session outlives a run. A mark left from a cancelled run would make the first CheckStop of
  // the next one throw without looking at the event.
  m_cancelled = false;
  m_parserStopAsked = false;
}

void IndexingSession::CloseStopEvent() { m_stopEvent.reset(); }

// Without an open event the answer is false. CloseStopEvent does not clear m_cancelled, so
// WasCancelled still answers after the event is gone.
bool IndexingSession::StopRequested() const { return m_stopEvent && m_stopEvent->IsSet(); }

void IndexingSession::CheckStop() {
  // Once a stop has been seen the event is not polled again; each later call goes straight to the
  // parser test or the throw.
  if (!m_cancelled) {
    if (!StopRequested()) return;
    m_cancelled = true;
    // The last argument skips the stop check. With m_cancelled already set, that check would throw
    // before this line was written.
    WriteMessage(vorn::textbase::kLevelNotice, "Indexing cancelled by user\n", true);
  }
  if (m_parser) {
    // Unwinding through a handler's frames is not ours to do: the parser ends
    // its document at its next check, and the scan throws after it returned.
    if (!m_parserStopAsked) {
      // Set before the call, so a message raised inside StopParsing would not ask a second time.
      m_parserStopAsked = true;
      m_parser->StopParsing("Indexing cancelled by user");
    }
    // The caller carries on as if nothing had happened, so a message sent during a parse is still
    // written after the stop was noticed.
    return;
  }
  throw IndexingStopped{};
}

// ---- Run ----------------------------------------------------------------------

void IndexingSession::Begin() {
  {
    std::lock_guard<std::mutex> guard(m_messageLock);
    m_lastError.clear();
    m_log.Close();
    if (m_cfg) {
      const std::string log_path = m_cfg->GetFileLOG();
      if (!log_path.empty()) m_log.Open(log_path);
    }
  }
  // Called outside the lock, because an observer that writes a message would otherwise lock the
  // same non-recursive mutex twice.
  if (m_observer) m_observer->OnRunStarted();
}

void IndexingSession::End(int code) {
  // Comes before the log is closed, so messages the observer writes here still reach the project
  // log.
  if (m_observer) m_observer->OnRunEnded(code);
  std::lock_guard<std::mutex> guard(m_messageLock);
  m_log.Close();
}

int IndexingSession::MapCurrentException() {
  try {
    // Rethrows the exception being handled, so this method may be called only from within a catch
    // block; elsewhere the process would terminate.
    throw;
  } catch (const CIndexExitException& e) {
    return e.GetCode();
  } catch (const vorn::textbase::TextbaseFatal& e) {
    return e.RunCode();  // its message is written
  } catch (const IndexingStopped&) {
    return vorn::index::kRunStopped;
  } catch (const std::bad_alloc&) {
    // Skips the stop check, since an IndexingStopped thrown from here would leave Execute before
    // End had run.
    WriteMessage(vorn::textbase::kLevelFatal, "Not enough memory.\n", true);
    return vorn::index::kRunOutOfMemory;
  } catch (...) {
    WriteMessage(vorn::textbase::kLevelFatal, "An internal error has occured.\n", true);
    return vorn::index::kRunInternalError;
  }
}

// ---- Messages -----------------------------------------------------------------

void IndexingSession::WriteMessage(int level, std::string_view text, bool skip_stop_check) {
  // Precedes the test for empty text, so even an empty message notices a stop request.
  if (!skip_stop_check) CheckStop();
  if (text.empty()) return;
  const std::string line(WithoutLineEnds(text));
  {
    std::lock_guard<std::mutex> guard(m_messageLock);
    if (m_log.IsOpen()) {
      m_log.Write(text.data(), text.size());
      // Errors reach the file at once; the many progress lines of a large
      // run go out with the next status line, error or the end of the run.
      if (level >= vorn::textbase::kLevelError) m_log.Flush();
    }
    if (VornTrace* trace = VornTrace::GetTracer()) {
      trace->Trace(kTraceSource, kTraceLine, kTraceMask, kTraceLevel, line.c_str());
    }
    if (level >= vorn::textbase::kLevelError) {
      m_lastError = line;
      if (VornLog* log = VornLog::GetLog()) {
        log->WriteFormattedMessage(static_cast<uint32_t>(level), IndexName(), 1, line);
      }
    }
  }
  if (m_observer) m_observer->OnMessage(level, text.substr(0, kNoticeText));
}

void IndexingSession::WriteWarning(std::string_view text) {
  // This call takes and releases the message lock itself, so it must stay ahead of the lock below.
  // It can also throw on a stop, and then the shared log gets no warning.
  WriteMessage(vorn::textbase::kLevelNotice, text);
  const std::string line(WithoutLineEnds(text));
  std::lock_guard<std::mutex> guard(m_messageLock);
  if (VornLog* log = VornLog::GetLog()) {
    constexpr uint32_t kWarning = 2;
    log->WriteFormattedMessage(kWarning, "", 1, "Project '" + IndexName() + "': " + line);
    log->WriteFormattedMessage(kWarning, IndexName(), 1, line);
  }
}

std::string IndexingSession::LastErrorMessage() {
  std::lock_guard<std::mutex> guard(m_messageLock);
  return m_lastError;
}

void IndexingSession::WriteError(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  WriteMessage(vorn::textbase::kLevelError, buffer);
}

void IndexingSession::ShowStatus(std::string_view text) {
  CheckStop();
  {
    std::lock_guard<std::mutex> guard(m_messageLock);
    if (m_log.IsOpen()) {
      m_log.Write("\n" + std::string(text) + "\n");
      m_log.Flush();
    }
  }
  if (m_observer) m_observer->OnStatus(text.substr(0, kNoticeText));
}

void IndexingSession::ShowProgress(int value) {
  CheckStop();
  if (m_observer) m_observer->OnProgress(value);
}

void IndexingSession::OutOfMemory() {
  // Skips the stop check so that a pending stop cannot replace this failure's run code with that
  // of a cancelled run.
  WriteMessage(vorn::textbase::kLevelFatal, "Not enough memory.", true);
  throw CIndexExitException(vorn::index::kRunFatal);
}

void IndexingSession::WriteFailed() {
  WriteMessage(vorn::textbase::kLevelFatal, "Write failed - disk may be full.\n", true);
  throw CIndexExitException(vorn::index::kRunFatal);
}

}  // namespace vorn::index
