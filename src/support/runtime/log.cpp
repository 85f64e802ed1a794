#include "support/runtime/log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "platform/error_text.h"
#include "support/util/registry.h"
#include "support/runtime/runtime_clock.h"
#include "support/runtime/runtime_registry.h"
#include "support/runtime/runtime_single.h"
#include "support/runtime/runtime_text.h"
#include "support/runtime/server_settings.h"
#include "platform/file_system.h"

namespace {
constexpr size_t kMaxPathLength = 260;
}

VornLog* VornLog::Singleton::GetTheObject() {
  return vorn::support::ProcessSingle<VornLog>::Get([] {
    // Made first so they outlive the log (their teardown runs after its).
    OrvexConfig::GetOrvexConfig();
    return std::make_unique<VornLog>();
  });
}

VornLog::VornLog() {
  vorn::support::ReadSetting(CVornRegistry::LOG_KEY, CVornRegistry::LOG_FILE_PATH, folder_, kMaxPathLength);
  const OrvexConfig* config = OrvexConfig::GetOrvexConfig();
  const uint32_t level = config ? config->GetSpyLevel() : 0;
  threshold_ = level == 0 ? 4 : level;
}

VornLog::VornLog(const std::string& folder, uint32_t threshold)
    : folder_(folder), threshold_(threshold == 0 ? 4 : threshold) {}

VornLog::~VornLog() {
  for (const auto& [name, fd] : files_) vorn::platform::Files().Close(fd);
}

const char* VornLog::SeverityWord(uint32_t severity) {
  switch (severity) {
    case 1:
    case 5:
      return "Information";
    case 2:
      return "Warning";
    case 3:
      return "Error";
    case 4:
      return "Fatal Error";
    default:
      return "";
  }
}

std::string VornLog::FilePath(const std::string& project) const {
  std::string name = project.empty() ? vorn::support::ProgramStem() : project;
  for (char& c : name)
    if (c == '/') c = '_';
  return folder_ + "/" + name + ".txt";
}

int VornLog::OpenFile(const std::string& project) {
  for (const auto& [name, open] : files_)
    if (name == project) return open;
  const int fd = vorn::support::OpenForAppend(FilePath(project));
  if (fd < 0) {
    // Said once per file, for a bounded number of files, so that logs that
    // can't be written (a full disk, a read-only folder, many projects) can't
    // flood standard output.
    const std::string path = FilePath(project);
    if (failuresSaid_.size() < kMaxFailuresSaid && failuresSaid_.insert(path).second) {
      std::printf("Couldn't open file: %s: %s\n", path.c_str(), vorn::platform::LastErrorText().c_str());
      std::fflush(stdout);
    }
    return -1;
  }
  // Every file stays open for quick appends, but never more than a bounded
  // number: the oldest others are closed (and opened again when written).
  while (files_.size() >= kMaxOpenFiles) {
    vorn::platform::Files().Close(files_.front().second);
    files_.erase(files_.begin());
  }
  files_.emplace_back(project, fd);
  return fd;
}

void VornLog::WriteMessage(uint32_t severity, const std::string& project, int lock, const char* format, ...) {
  if (!Wants(severity)) return;
  va_list args;
  va_start(args, format);
  const std::string text = vorn::support::FormatV(format, args);
  va_end(args);
  WriteFormattedMessage(severity, project, lock, text);
}

void VornLog::WriteFormattedMessage(uint32_t severity, const std::string& project, int /*lock*/,
                                    const std::string& text) {
  if (!Wants(severity)) return;
  std::string line = vorn::support::FormatLogTime(vorn::support::Now());
  line += ' ';
  line += SeverityWord(severity);
  line += ": ";
  line += text;
  line += '\n';
  std::lock_guard<std::mutex> guard(mutex_);
  const int fd = OpenFile(project);
  if (fd >= 0) vorn::support::WriteAll(fd, line);
}
