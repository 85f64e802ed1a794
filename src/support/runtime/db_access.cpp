/*
 * Controls who may search or index a database through a shared text file with one line per holder:
 * name, thread, renewal time and expiry. Each Get or Release call is one transaction: OpenLocked
 * locks the text, Read merges the lines into m_holders, drops dead and expired holders and derives
 * m_status, the call changes m_holders, and Write replaces the whole text. Write must only follow
 * a successful Read, because whatever is absent from m_holders vanishes from the file. m_holders
 * also lives on between calls, since Read ages holders by the time passed since the previous read.
 * The process-wide timeouts and the two named events stand apart from the file.
 */
#include "support/runtime/db_access.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/error_text.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "support/runtime/runtime_clock.h"
#include "support/runtime/runtime_text.h"

using vorn::platform::FileHandle;
using vorn::platform::Files;

namespace {

const char kIndexing[] = "[Indexing]";
const char kIndexRequest[] = "[IndexRequest]";
// Write's own lines are well below this: 16 + 1 + 8 + 1 + 19 + 9 + 19 = 73 characters, for the
// padded name, thread, first time, " expires " and second time.
constexpr size_t kMaxLine = 98;         // characters before the line end
constexpr size_t kMaxHolderName = 16;   // as the reader takes it
constexpr size_t kMaxComputerName = 15;  // as the writer records it

// The kernel's thread number tells apart threads of different processes too, so it can serve both
// as the holder's identity in the file and as the offset of its lock byte.
uint32_t CurrentThreadNumber() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

// Reads the fields of one line the way a scanf-style pattern would: blanks in
// the pattern skip blanks, numbers skip leading blanks, a name takes at most
// a given count of non-blank characters. Bounded, and never overflows.
class LineScanner {
 public:
  explicit LineScanner(const std::string& text) : m_text(text) {}

  void SkipBlanks() {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
  }
  bool Name(size_t max_length, std::string& out) {
    SkipBlanks();
    const size_t start = m_pos;
    while (m_pos < m_text.size() && m_pos - start < max_length && !std::isspace(static_cast<unsigned char>(m_text[m_pos])))
      ++m_pos;
    out = m_text.substr(start, m_pos - start);
    return !out.empty();
  }
  // The limit is tested after each digit, so the 64-bit value cannot wrap: FFFFFFFF passes, and a
  // ninth significant digit fails. A lone "0x" fails for lack of digits.
  bool Hex(uint32_t& out) {
    SkipBlanks();
    if (m_text.compare(m_pos, 2, "0x") == 0 || m_text.compare(m_pos, 2, "0X") == 0) m_pos += 2;
    uint64_t value = 0;
    size_t digits = 0;
    while (m_pos < m_text.size() && std::isxdigit(static_cast<unsigned char>(m_text[m_pos]))) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(m_text[m_pos])));
      value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
      if (value > UINT32_MAX) return false;
      ++m_pos;
      ++digits;
    }
    out = static_cast<uint32_t>(value);
    return digits > 0;
  }
  // The limit applies to the digits before the sign, so the range is -INT_MAX to INT_MAX. On
  // overflow `out` stays unset.
  bool Int(int& out) {
    SkipBlanks();
    bool negative = false;
    if (m_pos < m_text.size() && (m_text[m_pos] == '-' || m_text[m_pos] == '+')) negative = m_text[m_pos++] == '-';
    int64_t value = 0;
    size_t digits = 0;
    while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
      value = value * 10 + (m_text[m_pos] - '0');
      if (value > INT_MAX) return false;
      ++m_pos;
      ++digits;
    }
    out = static_cast<int>(negative ? -value : value);
    return digits > 0;
  }
  // Matches at the current position without skipping blanks, and moves on only when the word
  // matches. That is why ParseLine calls SkipBlanks before "expires", while "12 :30" is refused as
  // a time.
  bool Literal(const char* word) {
    const std::string expected(word);
    if (m_text.compare(m_pos, expected.size(), expected) != 0) return false;
    m_pos += expected.size();
    return true;
  }
  // "%d:%d:%d %d/%d/%d" as a local time.
  bool Time(std::time_t& out) {
    int hour, minute, second, day, month, year;
    if (!(Int(hour) && Literal(":") && Int(minute) && Literal(":") && Int(second) && Int(day) && Literal("/") &&
          Int(month) && Literal("/") && Int(year)))
      return false;
    // Checked here because mktime would silently normalise an hour of 25. The day is not checked
    // against its month, so 31/04 passes and becomes 1 May.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || day < 1 || day > 31 ||
        month < 1 || month > 12 || year < 1970 || year > 9999)
      return false;
    std::tm local{};
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_mday = day;
    local.tm_mon = month - 1;
    local.tm_year = year - 1900;
    local.tm_isdst = -1;
    out = std::mktime(&local);
    return out != static_cast<std::time_t>(-1);
  }

 private:
  // A reference, not a copy: the scanned string must outlive the scanner.
  const std::string& m_text;
  size_t m_pos = 0;
};

struct Line {
  std::string name;
  uint32_t thread = 0;
  std::time_t renewed = 0;
  std::time_t expires = 0;
};

// Text after the second time is ignored. A name longer than 16 characters is cut there and its
// rest is read as the thread number, which is why ComputerName shortens names before they are
// written.
bool ParseLine(const std::string& text, Line& line) {
  LineScanner scan(text);
  if (!scan.Name(kMaxHolderName, line.name) || !scan.Hex(line.thread) || !scan.Time(line.renewed)) return false;
  scan.SkipBlanks();
  return scan.Literal("expires") && scan.Time(line.expires);
}

// Gives 19 characters, such as "08:05:00 01/02/2024" for 1 February, in the order
// LineScanner::Time reads them. Both use local time, so computers sharing the file may write
// different hours for one moment.
std::string FormatTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%H:%M:%S %d/%m/%Y", &local);
  return std::string(text, length);
}

// Searchers get a key per computer and thread, such as "HOST:1A2B" for thread 6699. The two
// indexing names are keys by themselves, so m_holders can hold at most one of each, whatever the
// thread.
std::string KeyOf(const std::string& name, uint32_t thread) {
  if (name == kIndexing || name == kIndexRequest) return name;
  return vorn::support::Format("%s:%X", name.c_str(), thread);
}

// Each holder of this computer and each indexer keeps a shared lock on one
// byte far beyond the file's text while it holds access, on a descriptor
// of its own: the lock dies with the holder's process, so a reader that
// finds the byte unlocked knows the holder is dead and drops it at once
// instead of waiting for its expiry. Transactions lock the text's range.
constexpr uint64_t kHolderLockBase = uint64_t{1} << 40;
// Transactions lock bytes 0 up to 2^40 - 1 and holder bytes start at 2^40, so a transaction never
// collides with the long-held holder locks.
constexpr uint64_t kTransactionRange = kHolderLockBase;

uint64_t HolderLockOffset(uint32_t thread) { return kHolderLockBase + thread; }

}  // namespace

namespace {
std::mutex g_timeoutsLock;
bool g_timeoutsRead = false;
AccessTimeouts g_timeouts;

// "search,index[,renewal]" in seconds; anything else leaves the defaults.
void ReadTimeoutsFromEnvironment() {
  const char* text = std::getenv("VORN_ACCESS_SECONDS");
  if (text == nullptr) return;
  // Values are collected here and assigned only after the whole loop, so a refused text changes
  // nothing. "30,60" sets search and index and keeps the default renewal; "30" alone or "30,60,0"
  // leaves all three as they were.
  long values[3] = {0, 0, 0};
  int count = 0;
  for (const char* p = text; *p != '\0' && count < 3;) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p || value < 1 || value > 86400) return;
    values[count++] = value;
    p = *end == ',' ? end + 1 : end;
    if (*end != ',' && *end != '\0') return;
  }
  if (count < 2) return;
  g_timeouts.search = std::chrono::seconds(values[0]);
  g_timeouts.index = std::chrono::seconds(values[1]);
  if (count == 3) g_timeouts.renewal = std::chrono::seconds(values[2]);
}
}  // namespace

AccessTimeouts GetAccessTimeouts() {
  std::lock_guard<std::mutex> guard(g_timeoutsLock);
  if (!g_timeoutsRead) {
    // Set before the variable is read, so the environment is consulted once even if its text is
    // refused.
    g_timeoutsRead = true;
    ReadTimeoutsFromEnvironment();
  }
  return g_timeouts;
}

void SetAccessTimeouts(const AccessTimeouts& timeouts) {
  std::lock_guard<std::mutex> guard(g_timeoutsLock);
  // Marks the environment as read, so a later GetAccessTimeouts cannot overwrite the values set
  // here.
  g_timeoutsRead = true;
  g_timeouts = timeouts;
}

// The thread number is taken once, at construction, and the methods compare lines with m_thread
// rather than the calling thread. An object used from another thread still acts for the one that
// built it.
VornDBAccess::VornDBAccess() : m_thread(CurrentThreadNumber()) {}

VornDBAccess::VornDBAccess(const std::string& path) : m_path(path), m_thread(CurrentThreadNumber()) {}

// Sleeps come between attempts only: 5 attempts with a delay of 200 ms give up after 4 sleeps, 800
// ms.
void VornDBAccess::SetOpenRetries(int attempts, std::chrono::milliseconds delay) {
  m_openAttempts = attempts < 1 ? 1 : attempts;
  m_openDelay = delay;
}

std::string VornDBAccess::ComputerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  // Longer names would run into the next field of the line when read back.
  std::string result(name);
  if (result.size() > kMaxComputerName) result.resize(kMaxComputerName);
  return result;
}

// Returns a descriptor that already carries the exclusive text lock, or -1 with m_message set;
// callers hand it to a FileHandle. A missing file is created, and reads as a list without holders.
// Only a lock held by someone else is retried; other errors end the loop at once.
int VornDBAccess::OpenLocked() {
  for (int attempt = 1;; ++attempt) {
    const int fd = Files().Open(m_path, O_RDWR | O_CREAT, 0666);
    if (fd < 0) {
      m_message = vorn::support::Format("%s: %s.", m_path.c_str(), vorn::platform::LastErrorText().c_str());
      return -1;
    }
    std::string error;
    if (vorn::platform::LockRange(fd, 0, kTransactionRange, vorn::platform::LockMode::Exclusive, /*wait=*/false,
                                  &error))
      return fd;
    // Saved before Close, which may change errno.
    const int lock_errno = errno;
    Files().Close(fd);
    const bool busy = lock_errno == EAGAIN || lock_errno == EWOULDBLOCK || lock_errno == EACCES;
    if (!busy || attempt >= m_openAttempts) {
      m_message = vorn::support::Format("%s: %s.", m_path.c_str(),
                                       error.empty() ? vorn::platform::ErrorText(lock_errno).c_str() : error.c_str());
      return -1;
    }
    std::this_thread::sleep_for(m_openDelay);
  }
}

// Does nothing when the lock is already held. The Get calls run this before Read, because Read
// probes the lock byte of this object's own line too and would drop the line as dead if the byte
// were free. O_CREAT is not needed, since OpenLocked has just made sure the file exists.
bool VornDBAccess::HoldHolderLock() {
  if (m_holderLock.IsOpen()) return true;
  FileHandle file(Files().Open(m_path, O_RDWR));
  std::string error;
  if (!file.IsOpen() || !vorn::platform::LockRange(file.Fd(), HolderLockOffset(m_thread), 1,
                                                   vorn::platform::LockMode::Shared, /*wait=*/false, &error)) {
    m_message = vorn::support::Format("%s: %s.", m_path.c_str(),
                                     error.empty() ? vorn::platform::LastErrorText().c_str() : error.c_str());
    return false;
  }
  m_holderLock = std::move(file);
  return true;
}

// Closes the holder lock once no line of this thread is left, after a release or a refused
// request. Write calls it while the text is still locked, so no other transaction can see the byte
// free with the line still present.
void VornDBAccess::KeepHolderLockIfHolding() {
  const std::string computer = ComputerName();
  for (const auto& [key, holder] : m_holders) {
    if (holder.thread == m_thread && (holder.name == computer || holder.name == kIndexing || holder.name == kIndexRequest))
      return;
  }
  m_holderLock.Close();
}

void VornDBAccess::SetFileName(const std::string& path) {
  // The lock byte lies in the old file and says nothing about the new one.
  if (path != m_path) m_holderLock.Close();
  m_path = path;
}

// Merges the file into m_holders. Say a holder was first read with start 100 and expiry 400, and
// 30 seconds pass: it becomes start 130, expiry 100. If its line is still there, the expiry goes
// back to 400 and it stays; if the line is gone, 100 < 130 drops it.
bool VornDBAccess::Read(int fd, std::time_t now) {
  // Holders already known age by the local time passed since the last read;
  // a holder whose line is gone keeps only its old start as expiry, so it
  // drops out below (see the format notes).
  const std::time_t elapsed = m_holders.empty() ? 0 : now - m_lastRead;
  m_lastRead = now;
  for (auto& [key, holder] : m_holders) {
    holder.expires = holder.start;
    holder.start += elapsed;
  }

  std::string content;
  char buffer[4096];
  for (;;) {
    const int64_t got = Files().ReadAt(fd, buffer, sizeof buffer, content.size());
    if (got < 0) {
      m_message = vorn::support::Format("%s: %s.", m_path.c_str(), vorn::platform::LastErrorText().c_str());
      return false;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }

  size_t pos = 0;
  for (int number = 1; pos < content.size(); ++number) {
    const size_t end = content.find('\n', pos);
    std::string text = content.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Every line, the last included, must end in a line feed; text cut off in mid-line is refused
    // rather than half read.
    if (end == std::string::npos || text.size() > kMaxLine) {
      m_message = vorn::support::Format("Line %d is too long.", number);
      return false;
    }
    pos = end + 1;
    // Comment lines never enter m_holders, so the next Write leaves them out of the file.
    if (!text.empty() && text[0] == ';') continue;
    Line line;
    if (!ParseLine(text, line)) {
      m_message = vorn::support::Format("Line %d is invalid.", number);
      return false;
    }
    const std::string key = KeyOf(line.name, line.thread);
    auto found = m_holders.find(key);
    // A holder known from an earlier read, or a second line with the same key, keeps its start.
    // The later expiry wins.
    if (found != m_holders.end()) {
      found->second.renewed = line.renewed;
      if (line.expires > found->second.expires) found->second.expires = line.expires;
    } else {
      m_holders.emplace(key, Holder{line.renewed, line.renewed, line.expires, line.thread, line.name});
    }
  }

  // Another computer's holder is judged against its own clock (its start
  // advanced by local elapsed time); this computer's also against now. A
  // holder of this computer and an indexer are dead at once when their
  // lock byte is free (their process has ended).
  const std::string computer = ComputerName();
  for (auto it = m_holders.begin(); it != m_holders.end();) {
    const Holder& holder = it->second;
    const bool probed = holder.name == computer || holder.name == kIndexing || holder.name == kIndexRequest;
    // Only a result of 0 counts as dead; any other result leaves the holder to its expiry.
    const bool dead = probed && vorn::platform::RangeLockedElsewhere(fd, HolderLockOffset(holder.thread), 1) == 0;
    const bool expired = holder.expires < holder.start || (holder.expires < now && holder.name == computer);
    it = (expired || dead) ? m_holders.erase(it) : std::next(it);
  }

  // An active indexer outranks a request, so a request line found beside it is discarded.
  if (m_holders.count(kIndexing)) {
    m_status = INDEXING_ACTIVE;
    m_holders.erase(kIndexRequest);
  } else if (m_holders.count(kIndexRequest)) {
    m_status = INDEXING_REQUESTED;
  } else {
    m_status = INDEXING_NONE;
  }
  return true;
}

// Rewrites the file from m_holders; with no holders it becomes empty but stays in place. Callers
// must hold the text lock, since between the truncation and the write the file has no lines.
bool VornDBAccess::Write(int fd) {
  KeepHolderLockIfHolding();
  std::string content;
  for (const auto& [key, holder] : m_holders)
    content += vorn::support::Format("%-16s %-8X %s expires %s\n", holder.name.c_str(), holder.thread,
                                     FormatTime(holder.renewed).c_str(), FormatTime(holder.expires).c_str());
  if (Files().Truncate(fd, 0) != 0 || !vorn::platform::WriteFully(fd, content.data(), content.size(), 0)) {
    m_message = vorn::support::Format("%s: %s.", m_path.c_str(), vorn::platform::LastErrorText().c_str());
    return false;
  }
  return true;
}

// Extends but never shortens: with expiry 400, renewing at 200 for 60 seconds gives 260, so 400
// stays.
void VornDBAccess::Renew(Holder& holder, std::time_t now, std::chrono::seconds span) {
  holder.renewed = now;
  const std::time_t expires = now + static_cast<std::time_t>(span.count());
  if (expires > holder.expires) holder.expires = expires;
}

// Takes or renews search access for `span`; a holder calls it again before the span runs out. A
// pending index request refuses renewals as well as newcomers, so the existing searchers drain by
// release or expiry.
int VornDBAccess::GetSearchAccess(std::chrono::seconds span) {
  FileHandle file(OpenLocked());
  if (!file.IsOpen() || !HoldHolderLock()) return 0;
  // Read after the lock is obtained, so time spent waiting in OpenLocked does not shorten the
  // span.
  const std::time_t now = vorn::support::Now();
  if (!Read(file.Fd(), now)) return 0;  // the file stays as it was

  int result = 0;
  if (m_status == INDEXING_ACTIVE) {
    m_message = "Indexing in progress; searches are not allowed.";
  } else if (m_status == INDEXING_REQUESTED) {
    m_message = "Index requested; searches are not allowed.";
  } else if (const std::string computer = ComputerName(); computer.empty()) {
    m_message = "GetComputerName() failed.";
  } else {
    const std::string key = KeyOf(computer, m_thread);
    auto found = m_holders.find(key);
    if (found != m_holders.end()) {
      Renew(found->second, now, span);
    } else {
      m_holders.emplace(key, Holder{now, now, now + static_cast<std::time_t>(span.count()), m_thread, computer});
    }
    result = 1;
  }
  // What was read goes back even when the change was refused: dropped
  // holders leave the file.
  if (!Write(file.Fd())) return 0;
  return result;
}

int VornDBAccess::ReleaseSearchAccess() {
  FileHandle file(OpenLocked());
  if (!file.IsOpen()) return 0;
  if (!Read(file.Fd(), vorn::support::Now())) return 0;
  int result = 0;
  const std::string computer = ComputerName();
  if (computer.empty()) {
    m_message = "GetComputerName() failed.";
  } else {
    m_holders.erase(KeyOf(computer, m_thread));
    result = 1;
  }
  if (!Write(file.Fd())) return 0;
  return result;
}

// Returns 1 both for access and for a mere request; m_status tells which. With two searchers
// present, the first call registers a request, repeated calls renew it, and the first call that
// finds it the only line turns it into access. A search line of the calling thread counts as well,
// so it should be released first.
int VornDBAccess::GetIndexingAccess(std::chrono::seconds span) {
  FileHandle file(OpenLocked());
  if (!file.IsOpen() || !HoldHolderLock()) return 0;
  const std::time_t now = vorn::support::Now();
  if (!Read(file.Fd(), now)) return 0;

  int result = 0;
  if (m_status == INDEXING_NONE) {
    // Searchers present: only register the request; they drain first.
    const bool alone = m_holders.empty();
    const char* name = alone ? kIndexing : kIndexRequest;
    m_holders[name] = Holder{now, now, now + static_cast<std::time_t>(span.count()), m_thread, name};
    m_status = alone ? INDEXING_ACTIVE : INDEXING_REQUESTED;
    result = 1;
  } else if (m_status == INDEXING_ACTIVE) {
    auto found = m_holders.find(kIndexing);
    if (found == m_holders.end()) {
      m_message = "Internal Error.";
    } else if (found->second.thread != m_thread) {
      m_message = "The database is being indexed by another application.";
    } else {
      Renew(found->second, now, span);
      result = 1;
    }
  } else if (m_status == INDEXING_REQUESTED) {
    auto found = m_holders.find(kIndexRequest);
    if (found == m_holders.end()) {
      m_message = "Internal Error.";
    } else if (found->second.thread != m_thread) {
      m_message = "Index requested by another application.";
    } else {
      // A copy, because the entry is erased below when the request becomes access under the other
      // key. Both changes reach the file in one Write, so no other process sees a gap between
      // them.
      Holder holder = found->second;
      if (m_holders.size() == 1) {
        m_holders.erase(found);
        holder.name = kIndexing;
        m_status = INDEXING_ACTIVE;
      }
      Renew(holder, now, span);
      m_holders[holder.name] = holder;
      result = 1;
    }
  } else {
    m_message = "Internal Error.";
  }
  if (!Write(file.Fd())) return 0;
  return result;
}

// Gives back either active access or a pending request, whichever the file shows. With neither
// present it succeeds, so releasing after an expiry is no error.
int VornDBAccess::ReleaseIndexingAccess() {
  FileHandle file(OpenLocked());
  if (!file.IsOpen()) return 0;
  if (!Read(file.Fd(), vorn::support::Now())) return 0;
  int result = 0;
  if (m_status == INDEXING_NONE) {
    result = 1;
  } else {
    const char* key = m_status == INDEXING_ACTIVE ? kIndexing : kIndexRequest;
    auto found = m_holders.find(key);
    if (found == m_holders.end()) {
      m_message = "Internal Error.";
    } else if (found->second.thread != m_thread) {
      m_message = "This thread does not have indexing access.";
    } else {
      m_holders.erase(found);
      result = 1;
    }
  }
  if (!Write(file.Fd())) return 0;
  return result;
}

// A non-zero `create` makes the event, zero opens one by name; "db" becomes "db:switch". Being
// manual-reset, it stays set until it is reset, so a waiter that arrives late still sees it.
vorn::platform::EventHandle GetSwitchIndexingEvent(const std::string& name, int create) {
  const std::string event_name = name + ":switch";
  if (create) return vorn::platform::CreateNamedEvent(event_name, /*manual_reset=*/true, /*initially_set=*/false);
  return vorn::platform::OpenNamedEvent(event_name);
}

// The ":stop" suffix keeps this event separate from the switch event of the same name.
vorn::platform::EventHandle GetStopIndexingEvent(const std::string& name, int create) {
  const std::string event_name = name + ":stop";
  if (create) return vorn::platform::CreateNamedEvent(event_name, /*manual_reset=*/true, /*initially_set=*/false);
  return vorn::platform::OpenNamedEvent(event_name);
}
