#pragma once
// The indexer's session: one per process, alive while the library is loaded.
// It carries every message of a run to the project log file, the trace and
// (errors and worse) the shared log, watches the project's stop event, and
// turns what the passes throw into run codes.
//
// Messages have a level: 1 information, 2 notice, 3 error, 4 fatal. The
// project log file is flushed at every error, status line and run end.
//
// Stop requests: every message, status line and progress value first checks
// the stop event. When it is signalled, "Indexing cancelled by user" is
// written once and the check throws vorn::index::IndexingStopped, which
// unwinds the run (the run control then releases access and the busy mark).
// While a document handler is parsing (SetParser), the check never throws
// through the handler's frames: it asks the parser to stop instead, and the
// input scan throws once the parse has returned.
//
// Threads: the run's thread calls everything; the access-renewal thread of a
// run calls only WriteMessage with skip_stop_check set. Message writing is
// guarded by a mutex.
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "index/index_exit.h"
#include "index/textbase/messages.h"
#include "platform/named_event.h"
#include "platform/file_system.h"

class CVornFileCFG;
class CVornFileINI;
class VornDBAccess;
class VornParseFile;

namespace vorn::index {

// Receives the notices of a run, in place of a notify window. None is set by
// DoIndexing; tests and tools may set one. Called on the run's thread (and,
// for OnMessage, on the renewal thread), never while a message lock is held
// by the caller.
class IndexingObserver {
 public:
  virtual ~IndexingObserver() = default;
  virtual void OnRunStarted() {}
  // The run code (100 when stopped).
  virtual void OnRunEnded(int /*code*/) {}
  // At most 1024 characters of the text.
  virtual void OnMessage(int /*level*/, std::string_view /*text*/) {}
  virtual void OnStatus(std::string_view /*text*/) {}
  virtual void OnProgress(int /*value*/) {}
};

class IndexingSession {
 public:
  // The process's session, made on first use.
  static IndexingSession& Get();

  IndexingSession();
  ~IndexingSession();
  IndexingSession(const IndexingSession&) = delete;
  IndexingSession& operator=(const IndexingSession&) = delete;

  // ---- Busy mark: one run per process. TryMarkBusy sets it atomically and
  // says whether this caller set it.
  bool TryMarkBusy();
  void ClearBusy();
  bool IsBusy() const { return m_busy.load(); }

  void SetNonInteractive(bool on) { m_nonInteractive = on; }
  bool IsNonInteractive() const { return m_nonInteractive; }

  void SetObserver(IndexingObserver* observer) { m_observer = observer; }

  // ---- The project of the run. LoadProject loads the configuration (with
  // its document types), its field definitions and binds the access object
  // to its access file; false when the configuration cannot be loaded.
  bool LoadProject(const std::string& cfg_path);
  void UnloadProject();
  CVornFileCFG* GetConfiguration() const { return m_cfg.get(); }
  CVornFileINI* GetFieldDefinitions() const { return m_ini.get(); }
  VornDBAccess* GetAccess() const { return m_access.get(); }
  // The configuration's index name; empty without a configuration.
  std::string IndexName() const;

  // ---- The stop event of the project (its configuration file name +
  // ":stop"), created or opened for the run.
  void OpenStopEvent(const std::string& cfg_path);
  void CloseStopEvent();
  const vorn::platform::EventHandle& StopEvent() const { return m_stopEvent; }
  // Polls the event; never throws.
  bool StopRequested() const;
  // See the file comment.
  void CheckStop();
  bool WasCancelled() const { return m_cancelled; }
  // The parser that is running a document (null when none).
  void SetParser(VornParseFile* parser) { m_parser = parser; }

  // ---- Running the passes. Begin opens the project log, End closes it;
  // Execute runs `passes` between them and maps exceptions to run codes:
  // CIndexExitException and TextbaseFatal give their code, IndexingStopped
  // 100, an allocation failure 2 ("Not enough memory."), anything else 3
  // ("An internal error has occured.").
  template <typename Passes>
  int Execute(Passes&& passes);

  // ---- Messages
  void WriteMessage(int level, std::string_view text, bool skip_stop_check = false);
  // A warning about a run that still succeeds: the project log file at
  // level 2, and the shared log (the server's own file, naming the project,
  // and the project's) as a warning, whatever the level of errors.
  void WriteWarning(std::string_view text);
  // The last message of error level or above (one line), for the report
  // of a failed run; empty when there was none.
  std::string LastErrorMessage();
  // A printf-formatted error line (level 3, at most 2047 characters).
  void WriteError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void ShowStatus(std::string_view text);
  void ShowProgress(int value);
  // "Not enough memory." at level 4, then CIndexExitException(1).
  [[noreturn]] void OutOfMemory();
  // "Write failed - disk may be full." at level 4, then CIndexExitException(1).
  [[noreturn]] void WriteFailed();

  // The session as the textbase writers' message sink.
  vorn::textbase::MessageSink& Sink() { return m_sink; }

 private:
  class SinkAdapter final : public vorn::textbase::MessageSink {
   public:
    explicit SinkAdapter(IndexingSession& session) : m_session(session) {}
    void Message(int level, std::string_view text) override { m_session.WriteMessage(level, text); }
    void Status(std::string_view text) override { m_session.ShowStatus(text); }
    void Progress(int value) override { m_session.ShowProgress(value); }

   private:
    IndexingSession& m_session;
  };

  void Begin();
  void End(int code);
  int MapCurrentException();

  std::atomic<bool> m_busy{false};
  bool m_nonInteractive = false;
  IndexingObserver* m_observer = nullptr;
  std::unique_ptr<CVornFileCFG> m_cfg;
  std::unique_ptr<CVornFileINI> m_ini;
  std::unique_ptr<VornDBAccess> m_access;
  vorn::platform::EventHandle m_stopEvent;
  std::atomic<bool> m_cancelled{false};
  VornParseFile* m_parser = nullptr;
  bool m_parserStopAsked = false;
  std::mutex m_messageLock;  // the log file, the last error and the observer's message calls
  std::string m_lastError;
  vorn::platform::FileWriter m_log;
  SinkAdapter m_sink{*this};
};

template <typename Passes>
int IndexingSession::Execute(Passes&& passes) {
  Begin();
  int code = vorn::index::kRunInternalError;
  try {
    code = passes();
  } catch (...) {
    code = MapCurrentException();
  }
  End(code);
  return code;
}

}  // namespace vorn::index
