#pragma once
// Coordination between searching and indexing of one project, across
// processes and computers that share the project folder, through the
// project's access file (".acc"), plus the named stop event through which
// the search server asks an indexing in its own process to stop.
//
// The access file lists every current holder, one line each:
//     "%-16s %-8X %s expires %s\n"
// holder name (this computer's name, at most 15 characters, or "[Indexing]"
// or "[IndexRequest]"), the owning thread's number in hex, the last renewal
// and the expiry as local times "%H:%M:%S %d/%m/%Y". A line starting with ";"
// is a comment; lines longer than 98 characters, an unterminated last line
// and lines that do not parse make the whole read fail. The format is
// described in docs/formats/access-file.md.
//
// Every public access call is one transaction: open the file (creating it),
// lock it (open-file-description lock on the text's range, so two objects of
// one process exclude each other too), read, change, rewrite, close. A busy
// file is retried once a second, five attempts in all.
//
// While an object holds access it also keeps a shared lock on a byte of its
// own far beyond the text (offset 2^40 + its thread number). That lock dies
// with the process, so a reader drops a holder of this computer, or an
// indexer, whose byte is free at once: a server killed during an update
// does not block the project until its hold expires. (An indexer on another
// computer needs a file system that carries locks between computers, as
// the transaction lock does.)
//
// Searchers share; an indexer registers "[IndexRequest]" while searchers
// hold access (new searches are then refused) and is promoted to
// "[Indexing]" once it is alone; holders renew before they expire, and an
// expired holder is dropped by the next reader.
//
// Thread safety: one object is used by one thread at a time; a thread that
// needs its own access uses its own object.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "platform/file_system.h"
#include "platform/named_event.h"

inline constexpr std::chrono::seconds SEARCH_TIMEOUT{300};  // length of search access
inline constexpr std::chrono::seconds INDEX_TIMEOUT{120};   // length of indexing access
inline constexpr int SEARCH_INTERVAL = 60;  // seconds between the search server's ticks
inline constexpr int INDEX_INTERVAL = 30;   // seconds between the indexer's renewals

// The lengths of access in force and how often the indexer renews: the
// constants above, unless the environment variable VORN_ACCESS_SECONDS
// ("search,index" or "search,index,renewal", in seconds) or
// SetAccessTimeouts (tests) says otherwise. Process-wide.
struct AccessTimeouts {
  std::chrono::seconds search{SEARCH_TIMEOUT};
  std::chrono::seconds index{INDEX_TIMEOUT};
  std::chrono::seconds renewal{INDEX_INTERVAL};
};
AccessTimeouts GetAccessTimeouts();
void SetAccessTimeouts(const AccessTimeouts& timeouts);

enum IndexingStatus : int {
  INDEXING_NONE = 0,
  INDEXING_ACTIVE = 1,     // "[Indexing]" holds the file
  INDEXING_REQUESTED = 2,  // "[IndexRequest]" waits for the searchers to leave
};

class VornDBAccess {
 public:
  // Binds to an access file (none yet). The constructing thread's number
  // owns every access this object takes.
  VornDBAccess();
  explicit VornDBAccess(const std::string& path);
  void SetFileName(const std::string& path);
  const std::string& GetFileName() const { return m_path; }

  // All four: non-zero on success, 0 with the reason in GetMessage().
  // Search access: refused while indexing runs or is requested; asking again
  // renews it (expiry = now + span, or later if it was later).
  int GetSearchAccess(std::chrono::seconds span);
  int ReleaseSearchAccess();  // succeeds also when not held
  // Indexing access: the first call registers indexing (no other holder) or
  // the request (searchers present); later calls renew it and promote the
  // request once it is the only holder. GetIndexingStatus() then tells
  // which is held.
  int GetIndexingAccess(std::chrono::seconds span);
  int ReleaseIndexingAccess();

  // The status found at the last read.
  int GetIndexingStatus() const { return m_status; }
  const std::string& GetMessage() const { return m_message; }
  std::time_t GetLastUpdateTime() const { return m_lastRead; }
  uint32_t GetThreadNumber() const { return m_thread; }

  // How often and how fast a busy file is retried (default 5 attempts,
  // 1000 ms apart).
  void SetOpenRetries(int attempts, std::chrono::milliseconds delay);

  // This computer's name as the access file records it (at most 15
  // characters); empty when it cannot be found.
  static std::string ComputerName();

 private:
  struct Holder {
    std::time_t start = 0;
    std::time_t renewed = 0;
    std::time_t expires = 0;
    uint32_t thread = 0;
    std::string name;
  };

  int OpenLocked();                 // descriptor, or -1 with m_message set
  // The lock byte of this object's holders, taken before a holder line of
  // it is written; given up once it holds nothing (false: m_message set).
  bool HoldHolderLock();
  void KeepHolderLockIfHolding();
  bool Read(int fd, std::time_t now);
  bool Write(int fd);
  void Renew(Holder& holder, std::time_t now, std::chrono::seconds span);

  std::string m_path;
  std::string m_message;
  int m_status = INDEXING_NONE;
  std::map<std::string, Holder> m_holders;
  std::time_t m_lastRead = 0;
  uint32_t m_thread = 0;
  int m_openAttempts = 5;
  std::chrono::milliseconds m_openDelay{1000};
  vorn::platform::FileHandle m_holderLock;
};

// The project's stop event, named `name` + ":stop" (the indexer uses its
// configuration file's name). With create non-zero: creates or opens a
// manual-reset event that starts unset; otherwise opens an existing one.
// Null when there is none.
vorn::platform::EventHandle GetStopIndexingEvent(const std::string& name, int create);

// The project's switch event, named `name` + ":switch": an indexer whose
// textbase is ready sets it when it asks for indexing access, so that a
// search server of the same process that waits on it gives the project up
// at once instead of at its next periodic pass. Same kinds as above.
vorn::platform::EventHandle GetSwitchIndexingEvent(const std::string& name, int create);
