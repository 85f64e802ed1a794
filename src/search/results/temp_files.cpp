#include "search/results/temp_files.h"

#include <fcntl.h>

#include <cerrno>
#include <algorithm>
#include <utility>

#include "platform/temp_file.h"
#include "search/readers/search_host.h"
#include "platform/file_system.h"

namespace vorn::search {

// ---- CVornFileTemp -------------------------------------------------------------------

CVornFileTemp::CVornFileTemp(uint32_t block) {
  if (CVornSearchHost* host = GetVornSearchHost()) m_name = host->NewTempFileName();
  if (m_name.empty()) {
    // The server gives no name: make a unique one ourselves.
    m_name = vorn::platform::CreateTempFileName("vornsearch", ".tmp");
  } else {
    vorn::platform::Files().Remove(m_name);
  }
  m_position = static_cast<uint64_t>(block) * kBlockSize;
}

CVornFileTemp::~CVornFileTemp() {
  if (m_fd >= 0) vorn::platform::Files().Close(m_fd);
  if (!m_name.empty()) vorn::platform::Files().Remove(m_name);
}

int CVornFileTemp::Open() {
  if (m_fd >= 0) return 1;
  if (m_name.empty()) return 0;
  m_fd = vorn::platform::Files().Open(m_name, O_RDWR | O_CREAT, 0600);
  m_made = m_fd >= 0;
  return m_fd >= 0 ? 1 : 0;
}

int CVornFileTemp::SeekBlock(uint32_t block) {
  if (!Open()) return 0;
  m_position = static_cast<uint64_t>(block) * kBlockSize;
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
  for (uint64_t at = 0;; at += kBlockSize) {
    const int64_t got = other.ReadAt(at, piece, sizeof piece);
    if (got < 0) return 0;
    if (got == 0) break;
    if (!WriteAt(at, piece, static_cast<size_t>(got))) return 0;
    if (got < static_cast<int64_t>(sizeof piece)) break;
  }
  return 1;
}

void CVornFileTemp::SwapNames(CVornFileTemp& other) {
  std::swap(m_name, other.m_name);
  std::swap(m_fd, other.m_fd);
  std::swap(m_made, other.m_made);
  std::swap(m_position, other.m_position);
}

// ---- CVornFileTempSplit ---------------------------------------------------------------

CVornFileTempSplit::CVornFileTempSplit(uint32_t itemSize) : m_itemSize(itemSize == 0 ? 1 : itemSize) {}

CVornFileTempSplit::CVornFileTempSplit(const CVornFileTempSplit& other)
    : m_itemSize(other.m_itemSize), m_start(other.m_start), m_belowCount(other.m_belowCount), m_above(other.m_above) {
  auto& source = const_cast<CVornFileTempSplit&>(other);
  if (m_belowCount > 0) m_below.CopyFrom(source.m_below);
  if (m_above > 0) m_aboveFile.CopyFrom(source.m_aboveFile);
}

// A stack file holds items bottom to top. Push writes `k` items so that the
// last of them is on top; Pop takes the top `k` items and hands them back
// bottom to top.
bool CVornFileTempSplit::Push(CVornFileTemp& file, uint32_t& count, const uint8_t* items, size_t k) {
  if (k == 0) return true;
  if (!file.WriteAt(static_cast<uint64_t>(count) * m_itemSize, items, k * m_itemSize)) return false;
  count += static_cast<uint32_t>(k);
  return true;
}

bool CVornFileTempSplit::Pop(CVornFileTemp& file, uint32_t& count, size_t k, std::vector<uint8_t>& items) {
  items.resize(k * m_itemSize);
  if (k == 0) return true;
  if (k > count) return false;
  const uint64_t at = static_cast<uint64_t>(count - k) * m_itemSize;
  if (file.ReadAt(at, items.data(), items.size()) != static_cast<int64_t>(items.size())) return false;
  count -= static_cast<uint32_t>(k);
  return true;
}

void CVornFileTempSplit::Reverse(std::vector<uint8_t>& items) const {
  const size_t s = m_itemSize;
  const size_t k = items.size() / s;
  for (size_t i = 0, j = k; i + 1 < j; ++i) {
    --j;
    std::swap_ranges(items.begin() + static_cast<std::ptrdiff_t>(i * s),
                     items.begin() + static_cast<std::ptrdiff_t>((i + 1) * s),
                     items.begin() + static_cast<std::ptrdiff_t>(j * s));
  }
}

int CVornFileTempSplit::MoveWindow(std::vector<uint8_t>& window, uint32_t newStart, uint32_t n) {
  constexpr size_t kChunk = 65536;  // items moved between the files at a time
  const size_t s = m_itemSize;
  size_t length = window.size() / s;
  window.resize(length * s);
  std::vector<uint8_t> chunk;
  if (newStart >= m_start) {
    // Forward: the items that leave at the front go below, the last of them
    // on top; then items come over from above until newStart.
    const size_t leave = std::min<size_t>(newStart - m_start, length);
    if (!Push(m_below, m_belowCount, window.data(), leave)) return 0;
    window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(leave * s));
    length -= leave;
    m_start += static_cast<uint32_t>(leave);
    while (m_start < newStart && m_above > 0) {
      const size_t k = std::min<size_t>({kChunk, newStart - m_start, m_above});
      if (!Pop(m_aboveFile, m_above, k, chunk)) return 0;
      Reverse(chunk);
      if (!Push(m_below, m_belowCount, chunk.data(), k)) return 0;
      m_start += static_cast<uint32_t>(k);
    }
  } else {
    // Backward: the whole window goes above, its first item on top; then
    // items come over from below until newStart.
    Reverse(window);
    if (!Push(m_aboveFile, m_above, window.data(), length)) return 0;
    window.clear();
    length = 0;
    while (m_start > newStart && m_belowCount > 0) {
      const size_t k = std::min<size_t>({kChunk, m_start - newStart, m_belowCount});
      if (!Pop(m_below, m_belowCount, k, chunk)) return 0;
      Reverse(chunk);
      if (!Push(m_aboveFile, m_above, chunk.data(), k)) return 0;
      m_start -= static_cast<uint32_t>(k);
    }
  }
  // The window now starts at m_start: cut it to n items, or fill it up from
  // above.
  if (length > n) {
    chunk.assign(window.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(n) * s), window.end());
    Reverse(chunk);
    if (!Push(m_aboveFile, m_above, chunk.data(), length - n)) return 0;
    window.resize(static_cast<size_t>(n) * s);
    length = n;
  }
  while (length < n && m_above > 0) {
    const size_t k = std::min<size_t>({kChunk, n - length, m_above});
    if (!Pop(m_aboveFile, m_above, k, chunk)) return 0;
    Reverse(chunk);
    window.insert(window.end(), chunk.begin(), chunk.end());
    length += k;
  }
  return 1;
}

}  // namespace vorn::search
