#pragma once
// How the textbase writers report. They never write a log themselves: every
// message goes to a MessageSink that the indexer's run control provides (it
// forwards to the project log, the trace and the shared log). A condition
// that must end the run is written to the sink and then thrown as
// TextbaseFatal, which carries the run code for the run control.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn::textbase {

// Message levels of the indexer.
inline constexpr int kLevelInformation = 1;
inline constexpr int kLevelNotice = 2;
inline constexpr int kLevelError = 3;
inline constexpr int kLevelFatal = 4;

// Run codes that the writers throw (the run control maps them unchanged).
inline constexpr int kRunCodeFatal = 1;
inline constexpr int kRunCodeSorterCreate = 65332;
inline constexpr int kRunCodeSorterPut = 43981;
inline constexpr int kRunCodeSorterDrain = 56506;
inline constexpr int kRunCodeNoSorterMemory = 65535;

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // A message at a level (1 information .. 4 fatal). Texts carry their own
  // line ends, as the indexer's messages always have.
  virtual void Message(int level, std::string_view text) = 0;
  // A status line (the title of a step).
  virtual void Status(std::string_view text) { (void)text; }
  // A progress value (percent or count).
  virtual void Progress(int value) { (void)value; }
};

// A sink that drops everything (for callers that do not care).
MessageSink& NullMessageSink();

// Thrown after a fatal message has been written to the sink. what() is that
// message; the catcher must not write it again.
class TextbaseFatal : public std::runtime_error {
 public:
  TextbaseFatal(int run_code, const std::string& text) : std::runtime_error(text), m_runCode(run_code) {}
  int RunCode() const { return m_runCode; }

 private:
  int m_runCode;
};

// A fatal write failure: the disk (full, or failing), never the document
// being indexed, is at fault. Path() is the file that could not be written.
class DiskWriteFailed : public TextbaseFatal {
 public:
  DiskWriteFailed(int run_code, const std::string& text, std::string path)
      : TextbaseFatal(run_code, text), m_path(std::move(path)) {}
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes `text` at `level` and throws TextbaseFatal(run_code, text).
[[noreturn]] void Fatal(MessageSink& sink, int level, const std::string& text, int run_code = kRunCodeFatal);

// The one message of every failed write: "Write failed - disk may be full.",
// at level 4, run code 1. `detail` (path and system error) follows on a
// second line when given. Thrown as DiskWriteFailed.
[[noreturn]] void WriteFailed(MessageSink& sink, const std::string& detail = {});
// The same for a known file and errno: "<path>: <error>" follows, then the
// disk that holds the file with the space left on it, so that the run's
// last message names the disk. `run_code` as the caller's pass needs it.
[[noreturn]] void WriteFailedAt(MessageSink& sink, const std::string& path, int error,
                                int run_code = kRunCodeFatal);

}  // namespace vorn::textbase
