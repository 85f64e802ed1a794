#pragma once
// The document dictionary of a textbase: one fixed-size record per text
// number, naming the document that the text came from.
//
// Record of text number n (from 1) at byte offset 263 * (n - 1), no header,
// little-endian:
//   offset 0   1 byte    document type (signed 8-bit, as the writer gave it)
//   offset 1   2 bytes   number of the text within its document (signed 16-bit)
//   offset 3   260 bytes document path, NUL-padded (a 260-byte path has no NUL)
//
// The indexer writes the records in text-number order; the search server
// reads them. A dictionary is either written or read: the first call opens
// the bound file in that mode, and calls of the other mode fail until Close.
// Not thread-safe: one object per thread.
#include <cstdint>
#include <string>
#include <string_view>

class CVornFileDict {
 public:
  static constexpr int kRecordSize = 263;
  static constexpr int kMaxPathLength = 260;
  enum Mode : int { kWriting = 0, kReading = 1 };

  CVornFileDict() = default;
  // Binds to the path; nothing is opened yet.
  explicit CVornFileDict(std::string path);
  ~CVornFileDict();
  // The open file is not shared between objects: a moved-from dictionary is
  // closed and unbound.
  CVornFileDict(CVornFileDict&& other) noexcept;
  CVornFileDict& operator=(CVornFileDict&& other) noexcept;
  CVornFileDict(const CVornFileDict&) = delete;
  CVornFileDict& operator=(const CVornFileDict&) = delete;

  // Closes any open file and binds to path (opened on first use). Returns 1.
  int Open(const std::string& path);
  void Close();
  const std::string& GetPath() const { return m_path; }

  // Whether a path fits a record. The indexer must refuse a longer path (and
  // say so) before it gives the document a text number: PutFileName refuses
  // it too, and a missing record would shift every later text.
  static bool IsPathStorable(std::string_view path) { return path.size() <= kMaxPathLength; }

  // Appends one record. The first call on a closed dictionary creates or
  // truncates the file. 0 when the dictionary is open for reading, when the
  // file cannot be created or written, for a null path, or for a path longer
  // than 260 bytes (nothing is written then).
  int PutFileName(char fileType, short numInText, const char* path);

  // Hands every record that PutFileName accepts to `put` (with `context`)
  // instead of writing it, and returns what `put` returns: a parser working
  // ahead of the indexer's writer records its documents' records, which the
  // writer then puts in document order. A null `put` writes again.
  using PutFn = int (*)(void* context, char fileType, short numInText, const char* path);
  void RedirectPuts(PutFn put, void* context) {
    m_redirect = put;
    m_redirectContext = context;
  }

  // Reading. The first call on a closed dictionary opens the file read-only.
  // Failures (0, or -1 for the number-returning forms): open for writing, the
  // file cannot be opened, text number 0, a text number beyond the last
  // record. On failure path is empty.
  int GetFileName(std::uint32_t textNo, std::string& path, short* numInText = nullptr);
  int GetFileType(std::uint32_t textNo);
  int GetNumInText(std::uint32_t textNo);

  // Number of whole records in the file (opens it for reading); -1 on failure.
  std::int64_t GetRecordCount();

 private:
  bool EnsureOpen(Mode mode);
  // Reads `count` bytes of record textNo from byte `at` of the record.
  bool ReadRecordBytes(std::uint32_t textNo, int at, unsigned char* out, int count);

  std::string m_path;
  int m_mode = kReading;
  int m_fd = -1;
  PutFn m_redirect = nullptr;
  void* m_redirectContext = nullptr;
};
