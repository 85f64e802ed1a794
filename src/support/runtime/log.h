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
// Bounds, since much of what is logged comes from outside (project names
// and queries from clients, URLs and texts from crawled sites):
//   - a message is cut to kMaxMessageBytes, with the number of bytes left
//     out said at the cut;
//   - control bytes are written "\xHH"; a line break inside a message
//     starts a continuation line that begins with a tab, so no text can
//     forge a line of its own;
//   - a one-line message that repeats the one before it in the same file is
//     not written again: "The message above was repeated N more time(s)." is
//     written when another message comes, and at the latest "SummarySeconds"
//     (under the log key; 60 when missing or 0, at most 3600) after the
//     message was written, by a timer thread of the log that sleeps until a
//     count is due (made with the first repeat; no repeats, no thread), and
//     when the log closes;
//   - a file that would grow past "MaxFileSize" kilobytes (under the log key;
//     10240 when missing or 0, at least 64) is rotated: "<name>.txt" becomes
//     "<name>.txt.1", the older ones move up to "KeepFiles" (2 when
//     missing; 0 keeps none, at most 9) and the oldest is dropped. Writers in
//     other processes see the rotation (the file is locked while it turns).
//
// Thread safety: every write holds the log's lock (the lock argument of the
// write calls is accepted for the callers' sake, the map of open files is
// always guarded).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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
  // Explicit folder and threshold (0 stands for 4), for tools and tests;
  // the default bounds unless given (bytes, kept files, seconds a repeat
  // count may wait).
  VornLog(const std::string& folder, uint32_t threshold, uint64_t max_file_bytes = kDefaultMaxFileBytes,
          uint32_t keep_files = kDefaultKeepFiles, uint32_t summary_seconds = kRepeatSummarySeconds);
  ~VornLog();  // says the counts not said yet, closes every file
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

  bool Wants(uint32_t severity) const { return !m_folder.empty() && severity >= m_threshold; }
  const std::string& GetFolder() const { return m_folder; }
  uint32_t GetThreshold() const { return m_threshold; }
  // The file a project's messages go to.
  std::string FilePath(const std::string& project) const;

  static const char* SeverityWord(uint32_t severity);

  // The text of a message as it is written: cut, control bytes escaped,
  // inner line breaks turned into continuation lines (line ends at its very
  // end stay).
  static std::string BoundedText(const std::string& text);

  uint64_t GetMaxFileBytes() const { return m_maxFileBytes; }
  uint32_t GetKeepFiles() const { return m_keepFiles; }
  // How long a repeat count waits at most; also the period over which the
  // server sums up what it leaves out of the log.
  uint32_t GetSummarySeconds() const { return m_summarySeconds; }

  // How many files' open failures are said on standard output at most.
  static constexpr size_t kMaxFailuresSaid = 16;
  static constexpr size_t kMaxMessageBytes = 2048;
  static constexpr uint32_t kRepeatSummarySeconds = 60;
  static constexpr uint32_t kMaxSummarySeconds = 3600;
  static constexpr uint64_t kDefaultMaxFileBytes = 10240 * 1024;
  static constexpr uint64_t kMinMaxFileBytes = 64 * 1024;
  static constexpr uint32_t kDefaultKeepFiles = 2;
  static constexpr uint32_t kMaxKeepFiles = 9;

 private:
  struct OpenLog {
    std::string project;  // case kept
    int fd = -1;
    std::string last;     // the last message written (severity word and text)
    uint32_t repeats = 0;  // of `last`, not written yet
    int64_t lastWritten = 0;
    std::chrono::steady_clock::time_point repeatsDue;  // when the count is said at the latest
  };
  OpenLog* OpenFile(const std::string& project);  // needs m_mutex
  void CloseFile(OpenLog& file);                  // needs m_mutex
  void Append(OpenLog& file, std::time_t now, const std::string& message);  // needs m_mutex
  void SayRepeats(OpenLog& file, std::time_t now);                          // needs m_mutex
  void Rotate(OpenLog& file);                                                // needs m_mutex
  void CountRepeat(OpenLog& file, std::time_t now);                          // needs m_mutex
  void SayDueRepeats();  // the timer thread


  std::string m_folder;
  uint32_t m_threshold = 4;
  uint64_t m_maxFileBytes = kDefaultMaxFileBytes;
  uint32_t m_keepFiles = kDefaultKeepFiles;
  uint32_t m_summarySeconds = kRepeatSummarySeconds;
  static constexpr size_t kMaxOpenFiles = 32;

  std::mutex m_mutex;
  // Open files in the order they were opened. Short, so a scan is as quick
  // as a look-up.
  std::vector<OpenLog> m_files;
  std::set<std::string> m_failuresSaid;  // files whose open failure was said (bounded)
  // The timer thread that says repeat counts when they are due; it waits on
  // m_timerWake under m_mutex.
  std::thread m_timer;
  std::condition_variable m_timerWake;
  bool m_timerStop = false;  // guarded by m_mutex
};
