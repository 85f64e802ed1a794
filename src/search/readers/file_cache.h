#pragma once
// Access to the files of one open textbase. Every reader of the search
// library goes through this layer: a file code (format/file_table.h) names a
// file, the database's open-file cache keeps one CVornRealFile per code, and
// each reader holds a light CVornFile handle on it.
//
// Files are opened on first read and stay open between queries; at most
// `handle limit` descriptors (10 unless set otherwise) are open per
// database: opening one more first closes the least recently used file that
// no reader is inside. Reads are pread calls with 64-bit offsets, so readers
// of one file never wait for each other. On a scrambled textbase the blocks
// of TEXT files are restored as they are read.
//
// Threads: every operation may be called from any query thread. One mutex
// per cache guards the file map and the open/closed state of its files; the
// read itself runs outside it. A file is closed only when no reader is
// inside a read of it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "format/layouts.h"

namespace vorn::search {

class CVornDatabase;
class CVornFileCache;

class CVornRealFile {
 public:
  static constexpr uint32_t kBlockSize = vorn::format::kBlockBytes;
  // The most blocks one ReadBlocks call delivers.
  static constexpr uint32_t kMaxReadBlocks = 30;
  enum State : int { kClosed = 1, kOpen = 2, kCloseFailed = 9 };

  CVornRealFile(const CVornRealFile&) = delete;
  CVornRealFile& operator=(const CVornRealFile&) = delete;
  ~CVornRealFile();

  uint32_t GetCode() const { return m_code; }
  const std::string& GetPath() const { return m_path; }
  bool IsScrambled() const { return m_scrambled; }

  // Reads up to n bytes at `offset` (opening the file when needed). Returns
  // the bytes read (fewer only at the end of the file), or -1 when the file
  // cannot be opened or the read fails. Scrambled blocks come back restored.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t n);
  // Reads min(count, 30) blocks from block `firstBlock` into `out` (resized
  // to the whole blocks read). Returns the number of whole blocks read; 0 for
  // count 0, a failure, or a read past the end. With keepOpen false the file
  // is closed afterwards when no one else is reading it.
  uint32_t ReadBlocks(uint32_t firstBlock, uint32_t count, std::vector<uint8_t>& out, bool keepOpen = true);
  // The size of the file in bytes; -1 when it cannot be opened.
  int64_t GetSize();
  // Closes the descriptor when no reader is inside a read. 1 when closed;
  // 0 when busy, not open, or close failed (state 9).
  int Close();

  int GetState() const;
  long GetUseCount() const { return m_useCount.load(std::memory_order_relaxed); }
  // Holders of the file (CVornFile handles) count themselves here.
  void AddUse() { m_useCount.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseUse() { m_useCount.fetch_sub(1, std::memory_order_relaxed); }

 private:
  friend class CVornFileCache;
  CVornRealFile(CVornFileCache* cache, uint32_t code, std::string path, bool scrambled);

  // The descriptor with the busy count raised (-1, busy unchanged, when it
  // cannot be opened). Give it back with EndRead.
  int BeginRead();
  void EndRead() { m_busy.fetch_sub(1, std::memory_order_acq_rel); }
  int64_t ReadPlain(int fd, uint64_t offset, void* buffer, size_t n) const;

  CVornFileCache* m_cache;
  const uint32_t m_code;
  const std::string m_path;
  const bool m_scrambled;
  std::atomic<long> m_useCount{0};
  std::atomic<long> m_busy{0};
  // Guarded by the cache's mutex.
  int m_fd = -1;
  int m_state = kClosed;
  uint64_t m_lastUse = 0;
};

class CVornFileCache {
 public:
  static constexpr size_t kDefaultHandleLimit = 10;

  // Files under textbase root `root`. With `scrambled` set, TEXT files are
  // restored with `key` (the project's database ID) as they are read.
  CVornFileCache(std::string root, bool scrambled, std::string key, const CVornDatabase* owner = nullptr);
  ~CVornFileCache();  // closes and deletes every file
  CVornFileCache(const CVornFileCache&) = delete;
  CVornFileCache& operator=(const CVornFileCache&) = delete;

  // The file of a code, created (closed) on first demand; never null for a
  // row of the file table. The object lives as long as the cache. Only the
  // row and number bits of the code are the file's identity.
  CVornRealFile* GetFile(uint32_t code);
  // Closes the least recently used open file that no reader is inside.
  // 1 when one was closed, 0 when none could be.
  int FreeFileHandle();

  size_t GetHandleLimit() const;
  void SetHandleLimit(size_t limit);
  // Files holding a descriptor now.
  size_t GetOpenCount() const;
  const std::string& GetRoot() const { return m_root; }
  const std::string& GetKey() const { return m_key; }
  const CVornDatabase* GetOwner() const { return m_owner; }

 private:
  friend class CVornRealFile;
  // All need m_mutex held.
  int OpenLocked(CVornRealFile& file);
  int CloseLocked(CVornRealFile& file);
  bool FreeOneLocked(const CVornRealFile* except);

  const std::string m_root;
  const bool m_scrambled;
  const std::string m_key;
  const CVornDatabase* m_owner;
  mutable std::mutex m_mutex;
  std::unordered_map<uint32_t, std::unique_ptr<CVornRealFile>> m_files;
  std::vector<CVornRealFile*> m_open;
  size_t m_limit = kDefaultHandleLimit;
  uint64_t m_clock = 0;
};

// A reader's handle on a textbase file: the base of every textbase reader.
// Copies share the file. A handle is used by one thread at a time; any
// number of handles may read one file at once.
class CVornFile {
 public:
  // The file of `code` in an open database.
  CVornFile(CVornDatabase& db, uint32_t code);
  // The same through the host (search_host.h): an invalid handle when the
  // number has no open database.
  CVornFile(uint32_t code, int16_t dbNumber);
  CVornFile(const CVornFile& other);
  CVornFile& operator=(const CVornFile& other);
  virtual ~CVornFile();

  // Changes to another file of the same database: 0 when it is the same
  // code, else 1.
  int Switch(uint32_t code);

  bool IsValid() const { return m_file != nullptr; }
  CVornDatabase* GetDatabase() const { return m_db; }
  CVornRealFile* GetRealFile() const { return m_file; }
  uint32_t GetCode() const { return m_code; }

  // As CVornRealFile's; -1 / 0 on an invalid handle.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t n) const;
  uint32_t ReadBlocks(uint32_t firstBlock, uint32_t count, std::vector<uint8_t>& out, bool keepOpen = true) const;
  int64_t GetSize() const;

 private:
  void Attach(uint32_t code);
  void Detach();

  CVornDatabase* m_db = nullptr;
  CVornRealFile* m_file = nullptr;
  uint32_t m_code = 0;
};

// Sequential reading of a textbase file through a window of whole blocks:
// Take returns bytes from the window when they lie in it, and otherwise
// reads the blocks that cover them first.
class CVornSequentialReader {
 public:
  // A file that the database holds in memory (CVornDatabase::GetResidentFile)
  // is read in place.
  explicit CVornSequentialReader(const CVornFile& file, uint32_t windowBlocks = 16);

  void Seek(uint64_t offset) { m_offset = offset; }
  uint64_t Tell() const { return m_offset; }
  // n bytes at the current offset (which then moves on by n), or null when
  // the file ends before them or cannot be read. Valid until the next call.
  const uint8_t* Take(size_t n);
  bool TakeU8(uint8_t& v);
  bool TakeU16(uint16_t& v);
  // Moves to another file (the window is dropped).
  void Switch(uint32_t code);
  const CVornFile& GetFile() const { return m_file; }

 private:
  static const std::vector<uint8_t>* ResidentBytes(const CVornFile& file);

  CVornFile m_file;
  uint32_t m_windowBlocks;
  const std::vector<uint8_t>* m_resident = nullptr;  // the whole file, when held
  std::vector<uint8_t> m_window;  // the buffer; its first m_windowSize bytes are read
  size_t m_windowSize = 0;
  uint64_t m_windowStart = 0;
  uint64_t m_offset = 0;
};

}  // namespace vorn::search
