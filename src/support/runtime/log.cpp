#include "support/runtime/log.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <system_error>

#include "platform/error_text.h"
#include "platform/file_lock.h"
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
  vorn::support::ReadSetting(CVornRegistry::LOG_KEY, CVornRegistry::LOG_FILE_PATH, m_folder, kMaxPathLength);
  const OrvexConfig* config = OrvexConfig::GetOrvexConfig();
  const uint32_t level = config ? config->GetSpyLevel() : 0;
  m_threshold = level == 0 ? 4 : level;
  uint32_t kilobytes = 0;
  if (vorn::support::ReadSetting(CVornRegistry::LOG_KEY, CVornRegistry::LOG_MAX_FILE_SIZE, kilobytes) &&
      kilobytes != 0) {
    m_maxFileBytes = std::max<uint64_t>(uint64_t{kilobytes} * 1024, kMinMaxFileBytes);
  }
  uint32_t keep = 0;
  if (vorn::support::ReadSetting(CVornRegistry::LOG_KEY, CVornRegistry::LOG_KEEP_FILES, keep)) {
    m_keepFiles = std::min(keep, kMaxKeepFiles);
  }
  uint32_t seconds = 0;
  if (vorn::support::ReadSetting(CVornRegistry::LOG_KEY, CVornRegistry::LOG_SUMMARY_SECONDS, seconds) &&
      seconds != 0) {
    m_summarySeconds = std::min(seconds, kMaxSummarySeconds);
  }
}

VornLog::VornLog(const std::string& folder, uint32_t threshold, uint64_t max_file_bytes, uint32_t keep_files,
                 uint32_t summary_seconds)
    : m_folder(folder),
      m_threshold(threshold == 0 ? 4 : threshold),
      m_maxFileBytes(max_file_bytes == 0 ? kDefaultMaxFileBytes : max_file_bytes),
      m_keepFiles(std::min(keep_files, kMaxKeepFiles)),
      m_summarySeconds(summary_seconds == 0 ? kRepeatSummarySeconds : std::min(summary_seconds, kMaxSummarySeconds)) {}

VornLog::~VornLog() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_timerStop = true;
  }
  m_timerWake.notify_all();
  if (m_timer.joinable()) m_timer.join();
  const std::time_t now = vorn::support::Now();
  for (OpenLog& file : m_files) {
    SayRepeats(file, now);
    vorn::platform::Files().Close(file.fd);
  }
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
  return m_folder + "/" + name + ".txt";
}

std::string VornLog::BoundedText(const std::string& text) {
  const size_t length = text.size();
  const size_t cut = length > kMaxMessageBytes ? length - kMaxMessageBytes : 0;
  const size_t keep = length - cut;
  std::string out;
  out.reserve(keep + 64);
  for (size_t i = 0; i < keep; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += '\n';
      // A continuation line: whatever follows can never pass for a line of
      // its own (those begin with a date). Line ends at the very end stay
      // as they are (a message may end in an empty line).
      if (i + 1 < keep && text[i + 1] != '\n' && text[i + 1] != '\t' && text[i + 1] != ' ') out += '\t';
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (cut > 0) out += " [" + std::to_string(cut) + " more bytes not logged]";
  return out;
}

VornLog::OpenLog* VornLog::OpenFile(const std::string& project) {
  for (OpenLog& file : m_files) {
    if (file.project != project) continue;
    if (file.fd < 0) file.fd = vorn::support::OpenForAppend(FilePath(project));  // lost in a rotation
    return file.fd < 0 ? nullptr : &file;
  }
  const int fd = vorn::support::OpenForAppend(FilePath(project));
  if (fd < 0) {
    // Said once per file, for a bounded number of files, so that logs that
    // can't be written (a full disk, a read-only folder, many projects) can't
    // flood standard output.
    const std::string path = FilePath(project);
    if (m_failuresSaid.size() < kMaxFailuresSaid && m_failuresSaid.insert(path).second) {
      std::printf("Couldn't open file: %s: %s\n", path.c_str(), vorn::platform::LastErrorText().c_str());
      std::fflush(stdout);
    }
    return nullptr;
  }
  // Every file stays open for quick appends, but never more than a bounded
  // number: the oldest others are closed (and opened again when written).
  while (m_files.size() >= kMaxOpenFiles) {
    CloseFile(m_files.front());
    m_files.erase(m_files.begin());
  }
  OpenLog file;
  file.project = project;
  file.fd = fd;
  m_files.push_back(std::move(file));
  return &m_files.back();
}

void VornLog::CloseFile(OpenLog& file) {
  SayRepeats(file, vorn::support::Now());
  vorn::platform::Files().Close(file.fd);
  file.fd = -1;
}

void VornLog::SayRepeats(OpenLog& file, std::time_t now) {
  if (file.repeats == 0 || file.fd < 0) return;
  const uint32_t repeats = file.repeats;
  file.repeats = 0;
  Append(file, now,
         std::string(SeverityWord(1)) + ": The message above was repeated " + std::to_string(repeats) +
             " more time(s).");
}

void VornLog::CountRepeat(OpenLog& file, std::time_t now) {
  // Said once; how often it came is said when something else is written,
  // or at the latest m_summarySeconds after the line was written.
  ++file.repeats;
  const int64_t waited = static_cast<int64_t>(now) - file.lastWritten;
  if (waited >= m_summarySeconds) {
    SayRepeats(file, now);
    return;
  }
  if (file.repeats > 1) return;  // the timer knows already
  file.repeatsDue = std::chrono::steady_clock::now() + std::chrono::seconds(m_summarySeconds - waited);
  if (!m_timer.joinable()) {
    try {
      m_timer = std::thread([this] { SayDueRepeats(); });
    } catch (const std::system_error&) {
      return;  // no thread: the count waits for the next message or the close
    }
  }
  m_timerWake.notify_all();
}

void VornLog::SayDueRepeats() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_timerStop) {
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::time_point::max();
    for (OpenLog& file : m_files) {
      if (file.repeats == 0) continue;
      if (file.repeatsDue <= now) {
        SayRepeats(file, vorn::support::Now());
      } else {
        next = std::min(next, file.repeatsDue);
      }
    }
    if (next == std::chrono::steady_clock::time_point::max()) {
      m_timerWake.wait(lock);
    } else {
      m_timerWake.wait_until(lock, next);
    }
  }
}

void VornLog::Append(OpenLog& file, std::time_t now, const std::string& message) {
  const std::string line = vorn::support::FormatLogTime(now) + ' ' + message + '\n';
  vorn::platform::FileStatus status;
  if (vorn::platform::Files().StatOpen(file.fd, status) == 0 && status.size > 0 &&
      status.size + line.size() > m_maxFileBytes) {
    Rotate(file);
    if (file.fd < 0) return;
  }
  vorn::support::WriteAll(file.fd, line);
  file.lastWritten = static_cast<int64_t>(now);
}

void VornLog::Rotate(OpenLog& file) {
  vorn::platform::FileSystem& files = vorn::platform::Files();
  const std::string path = FilePath(file.project);
  // Writers of other processes turn the same file: the one that holds the
  // lock turns it, the others then find a new file under the name.
  vorn::platform::LockDescriptor(file.fd, vorn::platform::LockKind::Flock, vorn::platform::LockMode::Exclusive, true);
  vorn::platform::FileStatus mine;
  vorn::platform::FileStatus named;
  const bool stillNamed = files.StatOpen(file.fd, mine) == 0 && files.Stat(path, named) == 0 &&
                          mine.inode == named.inode && mine.device == named.device;
  if (stillNamed) {
    if (m_keepFiles == 0) {
      files.Remove(path);
    } else {
      for (uint32_t n = m_keepFiles; n > 1; --n) {
        files.Rename(path + "." + std::to_string(n - 1), path + "." + std::to_string(n));
      }
      files.Rename(path, path + ".1");
    }
  }
  vorn::platform::UnlockDescriptor(file.fd, vorn::platform::LockKind::Flock);
  files.Close(file.fd);
  file.fd = vorn::support::OpenForAppend(path);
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
  std::string message = SeverityWord(severity);
  message += ": ";
  message += BoundedText(text);
  const std::time_t now = vorn::support::Now();
  std::lock_guard<std::mutex> guard(m_mutex);
  OpenLog* file = OpenFile(project);
  if (file == nullptr) return;
  // A message of several lines (a statistics dump) is a report of its own:
  // always written.
  if (message == file->last && message.find('\n') == std::string::npos) {
    CountRepeat(*file, now);
    return;
  }
  SayRepeats(*file, now);
  if (file->fd < 0) return;
  Append(*file, now, message);
  file->last = std::move(message);
}
