#pragma once
// Typed access to one section of an INI file: every project file (the
// configuration, field definitions, look file, form sets, handler sections)
// is read and written through INIWorker.
//
// Stored forms (the files stay readable by hand and by older tools):
//   number     "%d"                    e.g. "42"
//   string     the text unchanged      (blanks around it and one pair of
//                                       enclosing quotes do not read back)
//   boolean    "YES" / "NO"            read exactly, case-sensitive
//   colour     "%d %d %d"              red (low byte), green, blue
//   array      "<key> Size" = count, then "<key> Item <i>" for i = 0..count-1
//   time       "%H:%M:%S %d/%m/%Y"     local time (TZ decides)
//   time span  total seconds, "%lld"
// Names of sections and keys compare case-insensitively; values of any
// length read back whole.
//
// Status results: 1 (or the count of characters) on success, 0 on failure.
// With the throw flag set, the failures listed at each call raise
// VornINIException instead; with it clear nothing is ever thrown.
//
// Each call reads the file anew and each write replaces it atomically (see
// platform/ini_file.h), so a worker sees writes of other workers at once.
// For many calls in a row use a batch (BeginBatch ... CommitBatch): reads come
// from memory and all writes reach the file in one atomic replace. Saving a
// whole file so that a failure leaves the old one whole:
//   INIWorker w(path, 1);
//   w.BeginBatch();
//   w.DeleteContents();          // only when the file is rewritten from empty
//   w.SetSection("General"); w.PutNum("Count", n); ...
//   w.CommitBatch();             // the one write; raises on failure
// An exception between BeginBatch and CommitBatch leaves the file untouched;
// the batch then simply goes away with the worker (or DiscardBatch).
//
// Thread safety: none inside; use one worker (and its copies, while they
// share a batch) from one thread at a time. Copies share an open batch: a
// commit or discard through any of them ends it for all.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A failed INIWorker access (only raised when the worker's throw flag is set).
class VornINIException : public std::exception {
 public:
  // Records errno at construction: ENOENT for a missing file, section or key,
  // ENODATA for an empty value, EINVAL for a name or value that cannot be
  // stored, else the system error of the failed read or write.
  explicit VornINIException(std::string filename);
  VornINIException(std::string filename, std::uint32_t error_code);
  ~VornINIException() override = default;

  const std::string& GetFilename() const { return m_filename; }
  std::uint32_t GetErrorCode() const { return m_error; }
  // Always "No message for now".
  std::string GetMessage() const;
  const char* what() const noexcept override;

 private:
  std::string m_filename;
  std::uint32_t m_error;
};

class INIWorker {
 public:
  // Marker that stands for "no value" in string reads.
  static constexpr const char* kDefaultMarker = "NONE-000";

  // Empty file name, throw flag 1.
  INIWorker();
  INIWorker(std::string filename, int throw_exception);
  INIWorker(const INIWorker&) = default;
  INIWorker& operator=(const INIWorker&) = default;
  virtual ~INIWorker();

  // Changing the file name drops an open batch (uncommitted writes are lost).
  void SetFilename(std::string filename);
  const std::string& GetFilename() const { return m_filename; }
  void SetSection(std::string section) { m_section = std::move(section); }
  const std::string& GetSection() const { return m_section; }
  void SetDefault(std::string marker) { m_default = std::move(marker); }
  void SetDefault() { m_default = kDefaultMarker; }
  const std::string& GetDefault() const { return m_default; }
  void SetThrowException(int throw_exception) { m_throw = throw_exception; }
  int GetThrowException() const { return m_throw; }
  // Non-zero when text equals the marker (exact bytes).
  int IsDefString(std::string_view text) const { return text == m_default ? 1 : 0; }

  // ---- Writers: 1 on success, 0 on failure (raises when the throw flag is
  // set). A failure is a refused name or value (EINVAL) or a failed write.
  int PutNum(std::string_view section, std::string_view key, int value);
  int PutNum(std::string_view key, int value);
  int PutString(std::string_view section, std::string_view key, std::string_view value);
  int PutString(std::string_view key, std::string_view value);
  int PutColor(std::string_view section, std::string_view key, std::uint32_t rgb);
  int PutColor(std::string_view key, std::uint32_t rgb);
  int PutBoolean(std::string_view section, std::string_view key, int value);
  int PutBoolean(std::string_view key, int value);
  // Writes the count, then each item; stops at the first failed write.
  // Items beyond the count from an earlier, longer array stay in the file.
  int PutStringArray(std::string_view section, std::string_view key,
                     const std::vector<std::string>& items);
  int PutStringArray(std::string_view key, const std::vector<std::string>& items);
  int PutTime(std::string_view key, std::time_t time);
  int PutTimeSpan(std::string_view key, std::chrono::seconds span);

  // ---- Readers. "Number rule": a missing key or an empty value raises with
  // the throw flag, else reads as absent. "String rule": a missing key reads
  // as absent (never raises); an empty value raises with the throw flag; a
  // value equal to the marker reads as absent.

  // Number rule; 0 when absent. Saturates beyond int.
  int GetNum(std::string_view key);
  int GetNum(std::string_view section, std::string_view key);
  // Number rule; 1 and the value when present, else 0 and value untouched.
  int GetNum(std::string_view key, int& value);
  // The default when absent or empty; never raises.
  void GetNum(std::string_view key, int& value, int default_value);

  // String rule; 1 when present. Components that do not scan count as 0.
  int GetColor(std::string_view key, std::uint32_t& rgb);
  int GetColor(std::string_view section, std::string_view key, std::uint32_t& rgb);

  // String rule; 1 when the text is exactly "YES" (value 1) or "NO" (value
  // 0); any other text gives 0 and leaves value untouched.
  int GetBoolean(std::string_view key, int& value);
  int GetBoolean(std::string_view section, std::string_view key, int& value);
  // The default when the read fails; never raises.
  void GetBoolean(std::string_view key, int& value, int default_value);

  // String rule; the number of characters read, 0 (and an empty text) when
  // absent or empty.
  int GetString(std::string_view key, std::string& text);
  int GetString(std::string_view section, std::string_view key, std::string& text);
  // The default text when GetString gives 0; never raises. Returns the
  // number of characters read (0 when the default was taken).
  int GetStringWithDefault(std::string_view key, std::string& text,
                           std::string_view default_text);

  // Empties items, reads the count (number rule; a missing count gives 0),
  // then each item (string rule). 1 when all items were read; the first
  // missing or empty item ends the read with 0, keeping the items before it.
  int GetStringArray(std::string_view key, std::vector<std::string>& items);
  int GetStringArray(std::string_view section, std::string_view key,
                     std::vector<std::string>& items);

  // String rule, then "%d:%d:%d %d/%d/%d" (hour, minute, second, day, month,
  // year) as local time, daylight saving as the zone says; 1 only when all
  // six numbers scan. Fields out of their range roll over as mktime does
  // ("32/01" is 1 February); a time that time_t cannot hold fails.
  int GetTime(std::string_view key, std::time_t& time);
  // The default when the read fails; never raises.
  void GetTime(std::string_view key, std::time_t& time, std::time_t default_time);

  // Number rule; 1 when present.
  int GetTimeSpan(std::string_view key, std::chrono::seconds& span);
  // The default when absent or empty; never raises.
  void GetTimeSpan(std::string_view key, std::chrono::seconds& span,
                   std::chrono::seconds default_span);

  // Truncates the whole file (every section) to length 0, creating it when
  // missing. 1 on success; 0 for an empty file name or a failed open (never
  // raises). Inside a batch it empties the batch, and the file at commit.
  int DeleteContents();

  // Deletes one key or a whole section. 1 on success (also when nothing
  // was there), 0 on a failed write (raises with the throw flag).
  int DeleteKey(std::string_view section, std::string_view key);
  int DeleteSection(std::string_view section);
  // The key of the last read that gave no value (missing, empty, or not of
  // its type: a boolean that is neither YES nor NO), for telling a user
  // which key a refused file lacks; empty when none failed since the last
  // ClearUnreadKey.
  const std::string& GetUnreadKey() const { return m_unreadKey; }
  void ClearUnreadKey() { m_unreadKey.clear(); }

  // Whether the section holds the key, whatever its value (never raises).
  bool HasKey(std::string_view key);
  // Section names of the file, and key names of a section, in file order.
  std::vector<std::string> GetSectionNames();
  std::vector<std::string> GetKeyNames(std::string_view section);

  // ---- Batches
  // Reads the file into memory; until CommitBatch or DiscardBatch every call
  // of this worker and its copies works on that copy. 1 on success; 0 when
  // the file exists but cannot be read, or the file name is empty (raises
  // with the throw flag). A batch already open is kept.
  int BeginBatch();
  // Applies the batch's writes, in order, to the file as it is now, in one
  // atomic replace, and ends the batch (also on failure). Keys that others
  // changed in the meantime and that the batch did not touch are kept. 1 on
  // success (also for a batch without writes); 0 on failure, the file
  // unchanged (raises with the throw flag). Without a batch: 1.
  int CommitBatch();
  // Ends the batch without writing, for this worker and its copies.
  void DiscardBatch();
  // Whether a batch is open (one that a copy ended counts as ended).
  bool InBatch() const;

 private:
  struct Batch;
  Batch* ActiveBatch();  // the open batch or null

  // The value, or nothing; sets errno as described at VornINIException.
  bool Read(std::string_view section, std::string_view key, std::string& value);
  int ReadNumberText(std::string_view section, std::string_view key, std::string& text);
  int ReadStringText(std::string_view section, std::string_view key, std::string& text);
  int Write(std::string_view section, std::string_view key, std::string_view value);
  int Fail();
  int Unread(std::string_view key);

  std::string m_filename;
  std::string m_unreadKey;
  std::string m_section;
  std::string m_default = kDefaultMarker;
  int m_throw = 1;
  std::shared_ptr<Batch> m_batch;
};
