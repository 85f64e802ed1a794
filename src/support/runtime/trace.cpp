/*
 * Appends trace lines to a text file for callers whose category and level pass a filter. A
 * constructor fixes the filter and opens the file; after that, each call tests the filter, formats
 * one line with the time, source and line number, and appends it under a mutex. Tracing counts as
 * on only once the file has been opened, so the write step is never reached without a valid
 * descriptor.
 */
#include "support/runtime/trace.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "platform/error_text.h"
#include "platform/program_path.h"
#include "support/runtime/runtime_clock.h"
#include "support/util/registry.h"
#include "support/runtime/runtime_registry.h"
#include "support/runtime/runtime_single.h"
#include "support/runtime/runtime_text.h"
#include "platform/file_system.h"

namespace {
constexpr size_t kMaxPathLength = 260;
}  // namespace

VornTrace* VornTrace::Singleton::GetTheObject() {
  return vorn::support::ProcessSingle<VornTrace>::Get([] { return std::make_unique<VornTrace>(); });
}

VornTrace::VornTrace() {
  using vorn::support::ReadSetting;
  ReadSetting(CVornRegistry::TRACE_KEY, CVornRegistry::TRACE_LEVEL, m_level);
  // With no value stored the mask keeps its initial 0, which shares a bit with no category: the
  // file may be open and still receive nothing.
  ReadSetting(CVornRegistry::TRACE_KEY, CVornRegistry::TRACE_MODULE, m_module);
  std::string path;
  if (ReadSetting(CVornRegistry::TRACE_KEY, CVornRegistry::TRACE_FILE_PATH, path, kMaxPathLength)) Open(path);
}

VornTrace::VornTrace(bool on, const std::string& path, uint32_t level, uint32_t module)
    : m_level(level), m_module(module) {
  if (on) Open(path);
}

VornTrace::~VornTrace() {
  // The descriptor is still -1 when tracing was off or the open failed; then there is nothing to
  // close.
  if (m_fd >= 0) vorn::platform::Files().Close(m_fd);
}

void VornTrace::Open(const std::string& configured_path) {
  // Stored before the open is tried, so GetPath names the file even when opening it failed.
  m_path = configured_path.empty() ? vorn::platform::ProgramFolder() + "/default.txt" : configured_path;
  m_fd = vorn::support::OpenForAppend(m_path);
  if (m_fd < 0) {
    // Reported once; the program runs on without a trace.
    std::printf("Couldn't open source file: %s\n", vorn::platform::LastErrorText().c_str());
    std::fflush(stdout);
    return;
  }
  m_on = true;
}

// Needs an open descriptor and does not check for one; Trace calls it only after Wants has passed.
void VornTrace::WriteLine(const std::string& line) {
  // Appending descriptor + one write per line: lines stay whole even when
  // several processes trace into the same file; the mutex orders threads.
  std::lock_guard<std::mutex> guard(m_writeMutex);
  vorn::support::WriteAll(m_fd, line);
}

void VornTrace::Trace(const char* source, int line, uint32_t mask, uint32_t level, const char* text) {
  if (!Wants(mask, level)) return;
  WriteLine(vorn::support::Format("%s %s(%d): %s\n", vorn::support::FormatLogTime(vorn::support::Now()).c_str(),
                                  source ? source : "", line, text ? text : ""));
}

void VornTrace::TraceEx(const char* source, int line, uint32_t mask, uint32_t level, const char* format, ...) {
  if (!Wants(mask, level)) return;
  va_list args;
  va_start(args, format);
  const std::string text = vorn::support::FormatV(format, args);
  va_end(args);
  // The finished text goes through Trace's own "%s", so a percent sign that came from an argument
  // is not expanded a second time. Trace tests the filter again because it can also be called
  // directly.
  Trace(source, line, mask, level, text.c_str());
}
