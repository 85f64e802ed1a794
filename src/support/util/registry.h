#pragma once
// Registry names and access: the one vocabulary of machine-wide settings keys
// and value names, and the free functions through which every program reads
// and writes values under the root key "HKEY_LOCAL_MACHINE\SOFTWARE\VORN\" of
// the settings store (platform/settings_store.h; the store file is named by
// VORN_REGISTRY).
//
// Contract shared by every function below:
// - `key` is a key name relative to the root, components separated by "\"
//   ("Orvex Server\Databases"); key and value names ignore ASCII case.
// - Each call is one complete store operation: a read takes one consistent
//   snapshot under the store's shared lock, a write is one atomic
//   read-modify-write under its exclusive lock. No handle stays open, no lock
//   is needed by the caller, and any thread may call.
// - Results: non-zero on success, 0 on failure. Nothing throws. On failure an
//   out-argument keeps its value, except that the list readers may have
//   appended part of their result.
// - Nothing makes several calls atomic together; code that must change
//   several values at once uses vorn::VornSettingsStore().Update().
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/settings_store.h"

// Key and value names under the root. Keys are relative to KEY_VORN_BASE.
// Constants that no program uses stay part of the vocabulary. They are
// std::string objects built when the library loads: do not read them from
// static initialisers of other files of this library.
class CVornRegistry {
 public:
  static const std::string KEY_VORN_BASE;  // "SOFTWARE\VORN\" under HKEY_LOCAL_MACHINE

  // Server settings key and its values.
  static const std::string ORVEX_SERVER;          // key "Orvex Server"
  static const std::string ORVEX_SERVER_DB;       // key of the start-up list of projects
  static const std::string ORVEX_SERVER_USERS;    // key: one DWORD per administrator (signature of the password)
  static const std::string DATABASE_NAME_PREFIX;  // "Name": start-up list values are Name1 .. NameN
  static const std::string DBROOT;
  static const std::string TMPROOT;
  static const std::string HTMLROOT;
  static const std::string CGIROOT;
  static const std::string HTMLDIR;
  static const std::string APPDATA_DIR;
  static const std::string WEBTHEMES_DIR;
  static const std::string DEFLANG;
  static const std::string DEFRTL;
  static const std::string DEFDUMP;
  static const std::string ADMIN_PORT;
  static const std::string QUERY_PORT;
  static const std::string MAX_THREADS;
  static const std::string MAX_SPIDER_THREADS;
  static const std::string MAX_INDEXING_THREADS;  // threads of an indexing run (0 or missing: every processor)
  static const std::string MAX_WILD_EXPANSIONS;
  static const std::string MAX_WAIT;
  static const std::string HTTP_TIMEOUT;
  static const std::string SERVICE;
  static const std::string QUENDAL;
  static const std::string KEEP_SPIDERED_FILES;

  // Trace, log and statistics keys and values.
  static const std::string TRACE_KEY;
  static const std::string TRACE_MODULE;
  static const std::string TRACE_LEVEL;
  static const std::string TRACE_FILE_PATH;
  static const std::string LOG_KEY;
  static const std::string LOG_LEVEL;
  static const std::string DEFSPYLEVEL;  // the same value as LOG_LEVEL
  static const std::string LOG_FILE_PATH;
  static const std::string LOG_MAX_FILE_SIZE;  // "MaxFileSize": kilobytes a log file may reach
  static const std::string LOG_KEEP_FILES;     // "KeepFiles": older files kept by rotation
  static const std::string LOG_SUMMARY_SECONDS;  // "SummarySeconds": how long the log may hold back a count
  static const std::string STATISTIC_KEY;

  // Document handlers ("Divezov Uzoro\<format>") and language packs
  // ("Languages\<language>").
  static const std::string TALKING_HEADS;
  static const std::string PATH;     // handler library / language-pack file
  static const std::string FILTERS;  // file filter of a handler
  static const std::string LANGUAGES;

  // Administration client keys.
  static const std::string BRENNICK_KEY;      // value "AppPath" read by the server
  static const std::string ADMIN_CLIENT_KEY;  // the server's name for BRENNICK_KEY
  static const std::string SERVERS;
  static const std::string TAGS;
  static const std::string LAST_LOG;
  static const std::string REFRESH_RATE;
  static const std::string TIMEOUT;

  // Named only.
  static const std::string VIEW_MODES;
  static const std::string KEY_PLOVETTA;
  static const std::string KEY_PLOVETTA_UI;
  static const std::string KEY_INDEXING;
  static const std::string INDEXING_PATH;
  static const std::string CONFIG_FILES;
  static const std::string CONFIG_PREFIX;
  static const std::string CONFIG_IS_INDEXING;
  static const std::string SCHED_UI_ADDR;
  static const std::string TIME_UNITS;
  static const std::string LAPSE;
  static const std::string NOTIFY;
};

// Access masks, numbered as the registry numbers them. They are recorded in a
// handle; what may really be read or written is decided by the store file's
// permissions.
inline constexpr uint32_t kVornKeyRead = 0x20019;       // KEY_READ
inline constexpr uint32_t kVornKeyWrite = 0x20006;      // KEY_WRITE
inline constexpr uint32_t kVornKeyAllAccess = 0xF003F;  // KEY_ALL_ACCESS

// What GetVornKey and CreateVornKey hand out: the name of a key that existed
// when the handle was made. It holds no system resource and no lock; an empty
// handle (false) stands for "no handle".
class VornKeyHandle {
 public:
  VornKeyHandle() = default;
  VornKeyHandle(std::string store_path, uint32_t access) : m_path(std::move(store_path)), m_access(access) {}
  explicit operator bool() const { return !m_path.empty(); }
  const std::string& StorePath() const { return m_path; }  // full path in the settings store
  uint32_t Access() const { return m_access; }

 private:
  std::string m_path;
  uint32_t m_access = 0;
};

// The key if it exists (no handle otherwise or when the store cannot be read).
VornKeyHandle GetVornKey(std::string_view key, uint32_t access);
// The key, created with its missing parents when needed.
VornKeyHandle CreateVornKey(std::string_view key, uint32_t access);

// Text of a value: at most max_length characters (longer: 0, text unchanged).
// The value's type is not checked: the text is the value's bytes up to the
// first zero byte.
int GetVornValue(std::string_view key, std::string_view value_name, std::string& text, uint32_t max_length);
// Bytes of a value (a text value with its terminating zero byte): size is the
// buffer's size on entry and the length read on return; 0 (nothing changed)
// when the buffer is null or too small.
int GetVornValue(std::string_view key, std::string_view value_name, void* buffer, uint32_t& size);
// A 4-byte number: a DWORD value, or a binary value of exactly 4 bytes
// (little-endian). Anything else: 0, number unchanged.
int GetVornValue(std::string_view key, std::string_view value_name, uint32_t& number);

// Store a text (up to its first zero byte), a DWORD or a binary value,
// creating the key when needed. 0 for a value name holding a control
// character or when the store cannot be written.
int SetVornValue(std::string_view key, std::string_view value_name, std::string_view text);
int SetVornValue(std::string_view key, std::string_view value_name, uint32_t number);
int SetVornValue(std::string_view key, std::string_view value_name, const void* buffer, uint32_t length);

// 0 when the key or the value does not exist.
int DeleteVornValue(std::string_view key, std::string_view value_name);
// Deletes the subkey of an existing key with everything below it; 0 when
// either is missing or the subkey name is empty.
int DeleteVornKey(std::string_view key, std::string_view subkey);

// Appends the data of each value of the key, in the key's order, as text (a
// value's bytes up to the first zero byte); values whose name or data exceed
// 256 bytes are left out. 1 once the key exists, even when nothing is added.
int EnumValues(std::string_view key, std::vector<std::string>& texts);
// Appends the name of each subkey (names above 255 characters left out) in
// the registry's order: ASCII-case-insensitive by name. 1 once the key exists.
int EnumKeys(std::string_view key, std::vector<std::string>& names);

// "Path" (at most 260 characters) and "Filters" (at most 255) of a document
// handler under "Divezov Uzoro\<format>".
int GetTalkingHeadPath(std::string_view format, std::string& path);
int GetTalkingHeadFilter(std::string_view format, std::string& filter);
// "Path" (at most 260 characters) of a language pack under "Languages\<language>".
int GetLanguagePath(std::string_view language, std::string& path);

// The start-up list of projects under ORVEX_SERVER_DB: string values Name1 to
// NameN.
// GetListOfDBNames appends Name1, Name2, ... for as many numbers as the key
// has values: 0 when the key does not exist or a number is missing (the
// items before the gap stay appended), 1 otherwise (also for an empty key).
int GetListOfDBNames(std::vector<std::string>& names);
// Replaces the whole list in one transaction: every value of the key is
// removed and names[i] stored as Name<i+1>. A crash leaves the old or the new
// list, never a part; no stale higher-numbered entry survives, so callers
// need not delete the old list first.
int WriteListOfDBNames(const std::vector<std::string>& names);
// Removes every value of the key in one transaction; 0 when the key is missing.
int DeleteListOfDBNames();

// "DBRoot" from the running program's own per-user settings,
// "HKEY_CURRENT_USER\SOFTWARE\VORN\<program name>\Orvex Server\Databases",
// read only when the machine key ORVEX_SERVER_DB exists. Non-zero when the
// text read is not empty.
int GetDBRoot(std::string& db_root);

namespace vorn {

// The full store path of a key relative to the root:
// "HKEY_LOCAL_MACHINE\SOFTWARE\VORN\" + key.
std::string VornKeyPath(std::string_view key);

// The settings store that the functions above use, as named by the
// environment now (VORN_REGISTRY, else the per-user default). For several
// changes in one transaction: VornSettingsStore().Update(...) with VornKeyPath.
platform::SettingsStore VornSettingsStore();

}  // namespace vorn
