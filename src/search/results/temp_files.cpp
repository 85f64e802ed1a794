#include "search/results/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>
#include <utility>

#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/temp_file.h"  // TemporaryFolder
#include "search/readers/search_host.h"

namespace vorn::search {

namespace {

std::mutex g_spillFolderLock;
std::string g_spillFolder;

// The process that made a spill file, from its name
// "vornspill-<pid>-XXXXXX.tmp"; 0 for any other name.
pid_t SpillFileOwner(const std::string& name) {
  const std::string prefix = kVornSpillPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const size_t dash = name.find('-', prefix.size());
  if (dash == std::string::npos || dash == prefix.size()) return 0;
  const std::string digits = name.substr(prefix.size(), dash - prefix.size());
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
}

// A new spill file of this process, made in the spill folder and opened by
// the call that makes it (O_EXCL: never a file that was there, nor a link),
// so the file is only ever used through that descriptor; -1 when it cannot
// be made. `name` receives its path.
int MakeSpillFile(std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
  const std::string stem =
      VornGetSpillFolder() + "/" + kVornSpillPrefix + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = stem;
    for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
    path += ".tmp";
    const int fd = vorn::platform::Files().Open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      name = std::move(path);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

void VornSetSpillFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(g_spillFolderLock);
  g_spillFolder = folder;
}

std::string VornGetSpillFolder() {
  {
    std::lock_guard<std::mutex> guard(g_spillFolderLock);
    if (!g_spillFolder.empty()) return g_spillFolder;
  }
  return vorn::platform::TemporaryFolder();
}

int VornRemoveStaleSpillFiles(const std::string& folder) {
  std::vector<vorn::platform::FolderEntry> entries;
  if (folder.empty() || vorn::platform::Files().ListFolder(folder, entries) != 0) return 0;
  int removed = 0;
  for (const vorn::platform::FolderEntry& entry : entries) {
    if (entry.type == vorn::platform::FolderEntry::Type::kFolder) continue;
    const pid_t owner = SpillFileOwner(entry.name);
    if (owner <= 0 || owner == ::getpid() || !vorn::platform::HasProcessEnded(owner)) continue;
    if (vorn::platform::Files().Remove(folder + "/" + entry.name) == 0) ++removed;
  }
  return removed;
}

// ---- CVornFileTemp -------------------------------------------------------------------

CVornFileTemp::CVornFileTemp(uint32_t block) : m_position(uint64_t{block} * kBlockSize) {
  if (CVornSearchHost* host = GetVornSearchHost()) m_name = host->NewTempFileName();
  if (!m_name.empty()) vorn::platform::Files().Remove(m_name);
}

CVornFileTemp::~CVornFileTemp() { Close(); }

void CVornFileTemp::Close() {
  // The name is removed only while it is still this file's: a name taken
  // over by another file meanwhile is not ours to remove.
  bool ours = m_opened && !m_name.empty();
  if (ours && m_fd >= 0) {
    vorn::platform::FileStatus open;
    vorn::platform::FileStatus named;
    ours = vorn::platform::Files().StatOpen(m_fd, open) == 0 &&
           vorn::platform::Files().Stat(m_name, named, false) == 0 && open.device == named.device &&
           open.inode == named.inode;
  }
  if (m_fd >= 0) vorn::platform::Files().Close(m_fd);
  m_fd = -1;
  if (ours) vorn::platform::Files().Remove(m_name);
  m_opened = false;
}

int CVornFileTemp::Open() {
  if (m_fd >= 0) return 1;
  if (m_opened) return 0;  // opened once and closed: never opened again by name
  if (m_name.empty()) {
    // The host gave no name: the library makes its own file.
    m_fd = MakeSpillFile(m_name);
    if (m_fd >= 0) m_opened = true;
    return m_fd >= 0 ? 1 : 0;
  }
  m_fd = vorn::platform::Files().Open(m_name, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_fd >= 0) m_opened = true;
  return m_fd >= 0 ? 1 : 0;
}

int CVornFileTemp::SeekBlock(uint32_t block) {
  if (!Open()) return 0;
  m_position = uint64_t{block} * kBlockSize;
  return 1;
}

int64_t CVornFileTemp::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (!Open()) return -1;
  return vorn::platform::ReadFully(m_fd, buffer, n, offset);
}

int CVornFileTemp::WriteAt(uint64_t offset, const void* buffer, size_t n) {
  if (!Open()) return 0;
  return vorn::platform::WriteFully(m_fd, buffer, n, offset) ? 1 : 0;
}

int64_t CVornFileTemp::Read(void* buffer, size_t n) {
  const int64_t got = ReadAt(m_position, buffer, n);
  if (got > 0) m_position += static_cast<uint64_t>(got);
  return got;
}

int CVornFileTemp::Write(const void* buffer, size_t n) {
  if (!WriteAt(m_position, buffer, n)) return 0;
  m_position += n;
  return 1;
}

uint64_t CVornFileTemp::GetLength() {
  if (!Open()) return 0;
  vorn::platform::FileStatus st;
  return vorn::platform::Files().StatOpen(m_fd, st) == 0 ? st.size : 0;
}

int CVornFileTemp::CopyFrom(CVornFileTemp& other) {
  if (!Open() || !other.Open()) return 0;
  if (vorn::platform::Files().Truncate(m_fd, 0) != 0) return 0;
  uint8_t piece[kBlockSize];
  int result = 1;
  for (uint64_t at = 0;; at += kBlockSize) {
    const int64_t got = other.ReadAt(at, piece, sizeof piece);
    if (got < 0 || (got > 0 && !WriteAt(at, piece, static_cast<size_t>(got)))) {
      result = 0;
      break;
    }
    if (got < static_cast<int64_t>(sizeof piece)) break;
  }
  // The other stays open: a spill file is used only through the descriptor
  // that made it, never opened again by its name (which another process
  // could have taken over meanwhile).
  return result;
}

void CVornFileTemp::SwapNames(CVornFileTemp& other) {
  std::swap(m_name, other.m_name);
  std::swap(m_fd, other.m_fd);
  std::swap(m_opened, other.m_opened);
  std::swap(m_position, other.m_position);
}

// ---- CVornFileTempSplit ---------------------------------------------------------------

CVornFileTempSplit::CVornFileTempSplit(uint32_t itemSize) : m_itemSize(itemSize == 0 ? 1 : itemSize) {}

CVornFileTempSplit::CVornFileTempSplit(const CVornFileTempSplit& other)
    : m_itemSize(other.m_itemSize), m_start(other.m_start), m_above(other.m_above) {
  // Copying reads the other's files; their contents stay as they are.
  auto& source = const_cast<CVornFileTempSplit&>(other);
  const bool copied = (m_start == 0 || m_below.CopyFrom(source.m_below)) &&
                      (m_above == 0 || m_aboveFile.CopyFrom(source.m_aboveFile));
  m_usable = copied && other.m_usable;
}

bool CVornFileTempSplit::Push(CVornFileTemp& file, uint32_t& count, const void* items, size_t k) {
  if (k == 0) return true;
  if (!file.WriteAt(uint64_t{count} * m_itemSize, items, k * m_itemSize)) return false;
  count += static_cast<uint32_t>(k);
  return true;
}

bool CVornFileTempSplit::Pop(CVornFileTemp& file, uint32_t& count, size_t k, void* into) {
  if (k == 0) return true;
  if (k > count) return false;
  const size_t bytes = k * m_itemSize;
  // A file that gives back less than was stored is damaged: failing here
  // keeps the caller from taking a shorter list for the whole one.
  if (file.ReadAt(uint64_t{count - static_cast<uint32_t>(k)} * m_itemSize, into, bytes) !=
      static_cast<int64_t>(bytes))
    return false;
  count -= static_cast<uint32_t>(k);
  return true;
}

}  // namespace vorn::search
