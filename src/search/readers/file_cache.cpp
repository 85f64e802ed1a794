/*
 * Reads database files through shared descriptors that are opened on demand and closed again,
 * least recently used first, to stay near a limit. A CVornFile is a counted handle on a
 * CVornRealFile, whose ReadAt does the reading and restores scrambled blocks. BeginRead and
 * EndRead bracket each use of a descriptor, so the file access itself runs without the cache's
 * mutex. That mutex guards descriptors, states and the list of open files, and the methods ending
 * in Locked expect it to be held. CVornSequentialReader sits on top and hands out consecutive
 * bytes from a window or from a copy already in memory.
 */
#include "search/readers/file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "format/file_table.h"
#include "format/little_endian.h"
#include "search/readers/database.h"
#include "search/readers/search_host.h"
#include "search/readers/search_log.h"
#include "support/util/signature.h"
#include "support/runtime/trace.h"
#include "platform/error_text.h"
#include "platform/file_system.h"

namespace vorn::search {

namespace {

// Bits of a code outside the row and number name no other file.
constexpr uint32_t kIdentityMask = 0x3F00FFFFu;

// Only the stored texts are scrambled.
bool IsTextCode(uint32_t code) { return vorn::format::RowOf(code) == vorn::format::kRowText; }

}  // namespace

// ---- CVornRealFile -----------------------------------------------------------

CVornRealFile::CVornRealFile(CVornFileCache* cache, uint32_t code, std::string path, bool scrambled)
    : m_cache(cache), m_code(code), m_path(std::move(path)), m_scrambled(scrambled) {}

// Takes no lock and does not look at m_busy, so no read may still be running when the file object
// goes.
CVornRealFile::~CVornRealFile() {
  if (m_fd >= 0) vorn::platform::Files().Close(m_fd);
}

int CVornRealFile::GetState() const {
  std::lock_guard<std::mutex> lock(m_cache->m_mutex);
  return m_state;
}

// Gives a descriptor that cannot be closed by the cache until EndRead, opening the file if needed.
// On -1 nothing was marked busy, so the caller must not call EndRead.
int CVornRealFile::BeginRead() {
  std::lock_guard<std::mutex> lock(m_cache->m_mutex);
  if (m_fd < 0 && !m_cache->OpenLocked(*this)) return -1;
  // The clock is a plain counter, not a time; FreeOneLocked compares these stamps to find the file
  // unused for longest.
  m_lastUse = ++m_cache->m_clock;
  // Raised under the cache's mutex, so a closer that sees 0 there knows no
  // reader holds the descriptor.
  m_busy.fetch_add(1, std::memory_order_acq_rel);
  return m_fd;
}

int64_t CVornRealFile::ReadPlain(int fd, uint64_t offset, void* buffer, size_t n) const {
  return vorn::platform::ReadFully(fd, buffer, n, offset);
}

// Returns the number of bytes delivered, which may be less than n at the end of the file, or -1
// when opening or reading fails.
int64_t CVornRealFile::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (n == 0) return 0;
  const int fd = BeginRead();
  if (fd < 0) return -1;
  int64_t result;
  if (!m_scrambled) {
    result = ReadPlain(fd, offset, buffer, n);
  } else {
    // Scrambling works on whole blocks: read the blocks that cover the range,
    // restore them, and hand out the part asked for.
    const uint64_t first = offset / kBlockSize;
    // The end is exclusive and rounded up. If blocks had 100 bytes, offset 250 with n 100 would
    // give first 2 and end 4, so blocks 2 and 3 are read.
    const uint64_t end = (offset + n + kBlockSize - 1) / kBlockSize;
    // Zero filled, so that a last block cut short by the end of the file has defined bytes behind
    // it when it is restored.
    std::vector<uint8_t> blocks(static_cast<size_t>((end - first) * kBlockSize), 0);
    const int64_t got = ReadPlain(fd, first * kBlockSize, blocks.data(), blocks.size());
    if (got < 0) {
      result = -1;
    } else {
      // Rounds up so that a partial last block is restored too.
      const uint64_t whole = (static_cast<uint64_t>(got) + kBlockSize - 1) / kBlockSize;
      OldEncrypt(blocks.data(), static_cast<uint16_t>(m_code & 0xFFFF), static_cast<uint16_t>(first),
                 static_cast<uint16_t>(whole), m_cache->m_key.c_str());
      const uint64_t skip = offset - first * kBlockSize;
      // Counts only bytes that came from the file, not the padding. In the example above, 130
      // bytes read and a skip of 50 leave 80 to hand out; a read that ends before the offset
      // leaves 0.
      const uint64_t available = static_cast<uint64_t>(got) > skip ? static_cast<uint64_t>(got) - skip : 0;
      const size_t take = static_cast<size_t>(std::min<uint64_t>(available, n));
      if (take > 0) std::memcpy(buffer, blocks.data() + skip, take);
      result = static_cast<int64_t>(take);
    }
  }
  EndRead();
  return result;
}

// Delivers whole blocks only and caps the count at kMaxReadBlocks, so a caller must continue from
// the returned number, not from what it asked for. An error and the end of the file both give 0.
uint32_t CVornRealFile::ReadBlocks(uint32_t firstBlock, uint32_t count, std::vector<uint8_t>& out, bool keepOpen) {
  count = std::min(count, kMaxReadBlocks);
  out.clear();
  if (count == 0) return 0;
  out.resize(static_cast<size_t>(count) * kBlockSize);
  const int64_t got = ReadAt(static_cast<uint64_t>(firstBlock) * kBlockSize, out.data(), out.size());
  const uint32_t blocks = got > 0 ? static_cast<uint32_t>(got / kBlockSize) : 0;
  out.resize(static_cast<size_t>(blocks) * kBlockSize);
  // Has no effect while another thread is reading the same file, as CloseLocked leaves busy files
  // open.
  if (!keepOpen) Close();
  return blocks;
}

int64_t CVornRealFile::GetSize() {
  // Asking for the size needs the descriptor held as well, or another thread could close it before
  // the call.
  const int fd = BeginRead();
  if (fd < 0) return -1;
  vorn::platform::FileStatus st;
  const int rc = vorn::platform::Files().StatOpen(fd, st);
  EndRead();
  return rc == 0 ? static_cast<int64_t>(st.size) : -1;
}

int CVornRealFile::Close() {
  std::lock_guard<std::mutex> lock(m_cache->m_mutex);
  return m_cache->CloseLocked(*this);
}

// ---- CVornFileCache ------------------------------------------------------------

CVornFileCache::CVornFileCache(std::string root, bool scrambled, std::string key, const CVornDatabase* owner)
    : m_root(std::move(root)), m_scrambled(scrambled), m_key(std::move(key)), m_owner(owner) {}

CVornFileCache::~CVornFileCache() = default;

CVornRealFile* CVornFileCache::GetFile(uint32_t code) {
  // Codes that differ only in the ignored bits must find the same entry, so that they share one
  // object and one descriptor.
  code &= kIdentityMask;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_files.find(code);
  if (it != m_files.end()) return it->second.get();
  std::string path = vorn::format::TextbasePath(m_root, code);
  if (path.empty()) return nullptr;
  auto file = std::unique_ptr<CVornRealFile>(new CVornRealFile(this, code, std::move(path), m_scrambled && IsTextCode(code)));
  CVornRealFile* raw = file.get();
  // The map owns the object and callers only borrow the pointer. Nothing is opened yet; that waits
  // for the first BeginRead.
  m_files.emplace(code, std::move(file));
  return raw;
}

int CVornFileCache::OpenLocked(CVornRealFile& file) {
  if (file.m_fd >= 0) return 1;
  // The limit is soft: when all other open files are busy, none can be freed and the file is
  // opened anyway.
  while (m_open.size() >= m_limit && FreeOneLocked(&file)) {
  }
  for (;;) {
    const int fd = vorn::platform::Files().Open(file.m_path, O_RDONLY);
    if (fd >= 0) {
      file.m_fd = fd;
      file.m_state = CVornRealFile::kOpen;
      m_open.push_back(&file);
      return 1;
    }
    // Saved at once, because tracing and closing another file can overwrite errno.
    const int error = errno;
    if ((error == EMFILE || error == ENFILE) && !m_open.empty()) {
      VORN_TRACE(VORN_SEARCH_TRACE, 8, "Open(\"%s\"): out of file handles, trying to free some...", file.m_path.c_str());
      // Each retry follows a successful close, which shortens m_open, so the loop ends.
      if (FreeOneLocked(&file)) continue;
    }
    VORN_TRACE(VORN_SEARCH_TRACE, 8, "Open(\"%s\"): %s", file.m_path.c_str(), vorn::platform::ErrorText(error).c_str());
    return 0;
  }
}

int CVornFileCache::CloseLocked(CVornRealFile& file) {
  // The test is conclusive because BeginRead raises m_busy under the same mutex: a file seen idle
  // here cannot become busy before it is closed.
  if (file.m_fd < 0 || file.m_busy.load(std::memory_order_acquire) != 0) return 0;
  const int rc = vorn::platform::Files().Close(file.m_fd);
  // Forgotten even if the close failed, since the number may already belong to another file and
  // must not be closed twice. The next read simply opens the file again.
  file.m_fd = -1;
  m_open.erase(std::remove(m_open.begin(), m_open.end(), &file), m_open.end());
  // An interrupted close counts as done.
  if (rc != 0 && errno != EINTR) {
    file.m_state = CVornRealFile::kCloseFailed;
    return 0;
  }
  file.m_state = CVornRealFile::kClosed;
  return 1;
}

// Closes the idle file with the smallest stamp. With stamps 7, 3 and 9, where 3 is busy, the file
// stamped 7 goes. The exception is the file the caller is about to open.
bool CVornFileCache::FreeOneLocked(const CVornRealFile* except) {
  CVornRealFile* victim = nullptr;
  for (CVornRealFile* f : m_open) {
    if (f == except || f->m_busy.load(std::memory_order_acquire) != 0) continue;
    if (victim == nullptr || f->m_lastUse < victim->m_lastUse) victim = f;
  }
  if (victim == nullptr) return false;
  const std::string path = victim->m_path;
  if (!CloseLocked(*victim)) return false;
  VORN_TRACE(VORN_SEARCH_TRACE, 8, "FreeFileHandle: closed file \"%s\".", path.c_str());
  return true;
}

int CVornFileCache::FreeFileHandle() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return FreeOneLocked(nullptr) ? 1 : 0;
}

size_t CVornFileCache::GetHandleLimit() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_limit;
}

void CVornFileCache::SetHandleLimit(size_t limit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // At least one file must be allowed. Lowering the limit closes nothing now; with 10 files open
  // and a new limit of 4, the next open first closes idle ones down to 3.
  m_limit = limit == 0 ? 1 : limit;
}

size_t CVornFileCache::GetOpenCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_open.size();
}

// ---- CVornFile -------------------------------------------------------------------

CVornFile::CVornFile(CVornDatabase& db, uint32_t code) : m_db(&db) { Attach(code); }

CVornFile::CVornFile(uint32_t code, int16_t dbNumber) : m_db(VornGetDatabase(dbNumber)) { Attach(code); }

CVornFile::CVornFile(const CVornFile& other) : m_db(other.m_db), m_file(other.m_file), m_code(other.m_code) {
  if (m_file != nullptr) m_file->AddUse();
}

CVornFile& CVornFile::operator=(const CVornFile& other) {
  if (this != &other) {
    // The new use is counted before the old one is released, so a file shared by both handles
    // never loses its last use in between.
    if (other.m_file != nullptr) other.m_file->AddUse();
    Detach();
    m_db = other.m_db;
    m_file = other.m_file;
    m_code = other.m_code;
  }
  return *this;
}

CVornFile::~CVornFile() { Detach(); }

// Overwrites m_file without releasing it, so a handle in use must go through Detach first. Without
// a database or file the handle stays empty and its reads return -1.
void CVornFile::Attach(uint32_t code) {
  m_code = code;
  m_file = m_db != nullptr ? m_db->OpenFile(code) : nullptr;
  if (m_file != nullptr) m_file->AddUse();
}

void CVornFile::Detach() {
  if (m_file != nullptr) m_file->ReleaseUse();
  m_file = nullptr;
}

// Returns 1 when it tried to attach, even if no file was found. The same code is tried again when
// the handle is empty.
int CVornFile::Switch(uint32_t code) {
  if (code == m_code && m_file != nullptr) return 0;
  Detach();
  Attach(code);
  return 1;
}

int64_t CVornFile::ReadAt(uint64_t offset, void* buffer, size_t n) const {
  return m_file != nullptr ? m_file->ReadAt(offset, buffer, n) : -1;
}

uint32_t CVornFile::ReadBlocks(uint32_t firstBlock, uint32_t count, std::vector<uint8_t>& out, bool keepOpen) const {
  if (m_file == nullptr) {
    out.clear();
    return 0;
  }
  return m_file->ReadBlocks(firstBlock, count, out, keepOpen);
}

int64_t CVornFile::GetSize() const { return m_file != nullptr ? m_file->GetSize() : -1; }

// ---- CVornSequentialReader -----------------------------------------------------

CVornSequentialReader::CVornSequentialReader(const CVornFile& file, uint32_t windowBlocks)
    : m_file(file), m_windowBlocks(windowBlocks == 0 ? 1 : windowBlocks), m_resident(ResidentBytes(file)) {}

const std::vector<uint8_t>* CVornSequentialReader::ResidentBytes(const CVornFile& file) {
  CVornDatabase* db = file.GetDatabase();
  return db != nullptr && file.IsValid() ? db->GetResidentFile(file.GetCode()) : nullptr;
}

// Returns n consecutive bytes and moves past them, or null with the offset unchanged. A pointer
// into the window lasts only until a later call refills it, so values must be copied out before
// that.
const uint8_t* CVornSequentialReader::Take(size_t n) {
  if (m_resident != nullptr) {
    // Subtracting after the first test avoids the overflow that adding n to the offset could
    // cause.
    if (m_offset > m_resident->size() || n > m_resident->size() - m_offset) return nullptr;
    const uint8_t* p = m_resident->data() + m_offset;
    m_offset += n;
    return p;
  }
  if (m_offset >= m_windowStart && m_offset + n <= m_windowStart + m_windowSize) {
    const uint8_t* p = m_window.data() + (m_offset - m_windowStart);
    m_offset += n;
    return p;
  }
  constexpr uint64_t kBlock = CVornRealFile::kBlockSize;
  const uint64_t first = m_offset / kBlock;
  const uint64_t last = (m_offset + n + kBlock - 1) / kBlock;
  // A request larger than the window widens it, so the bytes always lie in one piece. With
  // 100-byte blocks, offset 250, n 100 and a window of 4, blocks 2 to 5 are read.
  const uint64_t blocks = std::max<uint64_t>(last - first, m_windowBlocks);
  // The buffer only grows: a read that comes back short keeps it, so the
  // next window is not cleared again before it is read over.
  if (m_window.size() < blocks * kBlock) m_window.resize(static_cast<size_t>(blocks * kBlock));
  const int64_t got = m_file.ReadAt(first * kBlock, m_window.data(), static_cast<size_t>(blocks * kBlock));
  if (got < 0) {
    // The failed read may have overwritten part of the buffer, so the old window must not be
    // served again.
    m_windowSize = 0;
    m_windowStart = 0;
    return nullptr;
  }
  m_windowSize = static_cast<size_t>(got);
  m_windowStart = first * kBlock;
  // The file ends before the request does. The window stays, so a smaller request at the same
  // offset can still succeed.
  if (m_offset + n > m_windowStart + m_windowSize) return nullptr;
  const uint8_t* p = m_window.data() + (m_offset - m_windowStart);
  m_offset += n;
  return p;
}

bool CVornSequentialReader::TakeU8(uint8_t& v) {
  const uint8_t* p = Take(1);
  if (p == nullptr) return false;
  v = p[0];
  return true;
}

bool CVornSequentialReader::TakeU16(uint16_t& v) {
  const uint8_t* p = Take(2);
  if (p == nullptr) return false;
  v = vorn::format::GetU16(p);
  return true;
}

void CVornSequentialReader::Switch(uint32_t code) {
  m_file.Switch(code);
  // Looked up after the switch, since it depends on the new code. The window is emptied because
  // its offsets would otherwise match bytes of the previous file; reading restarts at 0 even if
  // the code is unchanged.
  m_resident = ResidentBytes(m_file);
  m_windowSize = 0;
  m_windowStart = 0;
  m_offset = 0;
}

}  // namespace vorn::search
