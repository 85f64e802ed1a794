#pragma once
// The developer trace: one text file per process (or shared by several),
// switched on by the settings key "Orvex Info\Trace".
//
// Settings read once, when the object is made: "Level" and "Module" (numbers,
// 0 when missing) and "TraceFilePath" (string). Without "TraceFilePath" the
// trace is off; an empty path means "default.txt" in the running program's
// folder. A line is written when the caller's category mask shares a bit with
// "Module" and its level is at least "Level":
//     "<local date> <local time> <source>(<line>): <text>\n"
// Each line reaches the file whole, in one write, so lines of several threads
// (or processes sharing the file) never tear or interleave.
#include <cstdint>
#include <mutex>
#include <string>

class VornTrace {
 public:
  // Holder of the process's one trace. GetTheObject creates it on first use
  // (reading the settings store) and returns null only once the library is
  // unloading and the trace has been closed.
  class Singleton {
   public:
    static VornTrace* GetTheObject();
  };
  static VornTrace* GetTracer() { return Singleton::GetTheObject(); }

  // Reads the settings store now. Tools and tests may make their own; the
  // process's trace is the one GetTheObject gives.
  VornTrace();
  // Explicit settings: on when `on`; an empty path means "default.txt" in the
  // program's folder, as in the store.
  VornTrace(bool on, const std::string& path, uint32_t level, uint32_t module);
  ~VornTrace();
  VornTrace(const VornTrace&) = delete;
  VornTrace& operator=(const VornTrace&) = delete;

  // Writes one line when tracing is on and mask/level pass (see above).
  void Trace(const char* source, int line, uint32_t mask, uint32_t level, const char* text);
  // printf-style, then as Trace. Formats nothing when the line would be dropped.
  void TraceEx(const char* source, int line, uint32_t mask, uint32_t level, const char* format, ...)
      __attribute__((format(printf, 6, 7)));

  // Whether a call with this mask and level would write.
  bool Wants(uint32_t mask, uint32_t level) const { return m_on && (mask & m_module) != 0 && level >= m_level; }
  bool IsOn() const { return m_on; }
  const std::string& GetPath() const { return m_path; }

 private:
  void Open(const std::string& configured_path);
  void WriteLine(const std::string& line);

  std::string m_path;
  int m_fd = -1;
  bool m_on = false;
  uint32_t m_level = 0;
  uint32_t m_module = 0;
  std::mutex m_writeMutex;
};

// Traces through the process's trace, with this source file's name and line;
// safe to use while the library unloads (then it does nothing).
#define VORN_TRACE(mask, level, ...)                                                  \
  do {                                                                                \
    if (VornTrace* vorn_tracer_ = VornTrace::GetTracer();                            \
        vorn_tracer_ && vorn_tracer_->Wants((mask), (level)))                         \
      vorn_tracer_->TraceEx(__FILE_NAME__, __LINE__, (mask), (level), __VA_ARGS__);  \
  } while (0)
