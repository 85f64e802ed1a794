#pragma once
// The operator's log: one text file per project, "<project>.txt" in the
// folder named by "LogFilePath" under the settings key "Orvex Info\Log".
//
// A line is "<local date> <local time> <severity word>: <text>\n", written
// whole and flushed. Severities: 1 and 5 "Information", 2 "Warning", 3 "Error",
// 4 "Fatal Error"; other numbers get an empty word. Messages below the
// threshold (the server settings' log level when the log is made, 4 when that
// is 0) are dropped; without a log folder nothing is written.
//
// The file name is the project name with every "/" turned into "_", so that
// no name leads out of the log folder; an empty project name stands for the
// running program's own log (its file name without extension).
//
// Thread safety: every write holds the log's lock (the lock argument of the
// write calls is accepted for the callers' sake, the map of open files is
// always guarded).
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class VornLog {
 public:
  // Holder of the process's one log; made on first use; null once the
  // process is ending and the log has been closed.
  class Singleton {
   public:
    static VornLog* GetTheObject();
  };
  static VornLog* GetLog() { return Singleton::GetTheObject(); }

  // Reads "LogFilePath" now and the threshold from the process's server settings.
  VornLog();
  // Explicit folder and threshold (0 stands for 4), for tools and tests.
  VornLog(const std::string& folder, uint32_t threshold);
  ~VornLog();  // closes every file
  VornLog(const VornLog&) = delete;
  VornLog& operator=(const VornLog&) = delete;

  // printf-style, then as WriteFormattedMessage (formats nothing when the
  // message would be dropped).
  void WriteMessage(uint32_t severity, const std::string& project, int lock, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  // Writes text as it stands (no format) to the project's file. A file that
  // cannot be opened is reported on standard output ("Couldn't open file: "
  // with its path and the reason), once per file and for at most
  // kMaxFailuresSaid files, and the message is dropped. At most
  // kMaxOpenFiles files are
  // kept open; the oldest are closed to make room.
  void WriteFormattedMessage(uint32_t severity, const std::string& project, int lock, const std::string& text);

  bool Wants(uint32_t severity) const { return !folder_.empty() && severity >= threshold_; }
  const std::string& GetFolder() const { return folder_; }
  uint32_t GetThreshold() const { return threshold_; }
  // The file a project's messages go to.
  std::string FilePath(const std::string& project) const;

  static const char* SeverityWord(uint32_t severity);

  // How many files' open failures are said on standard output at most.
  static constexpr size_t kMaxFailuresSaid = 16;

 private:
  int OpenFile(const std::string& project);  // needs mutex_

  std::string folder_;
  uint32_t threshold_ = 4;
  static constexpr size_t kMaxOpenFiles = 32;

  std::mutex mutex_;
  // Open files in the order they were opened: project name (case kept) and
  // descriptor. Short, so a scan is as quick as a look-up.
  std::vector<std::pair<std::string, int>> files_;
  std::set<std::string> failuresSaid_;  // files whose open failure was said (bounded)
};
