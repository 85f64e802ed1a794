#pragma once
// Temporary files of the search library:
// - CVornFileTemp: a read/write file that is deleted with the object. Its
//   name comes from the host (NewTempFileName, search_host.h); the server
//   gives none, and the library then makes its own spill file (below).
// - CVornFileTempSplit: the spill store of a large list of fixed-size items
//   (hit lists, query_hits.h): the list keeps a window of items in memory,
//   and the items before the window and after it lie in two temporary files
//   used as stacks (the item nearest the window on top).
//
// Spill files the library names itself are "vornspill-<pid>-XXXXXX.tmp" in
// the spill folder (VornSetSpillFolder: the server's TmpRoot; $TMPDIR until
// one is set), made by the open that uses them (never a file or a link that
// was there). They are removed when closed; a crash leaves them, and the
// next start of the program removes those of processes that have ended
// (VornRemoveStaleSpillFiles).
//
// One thread per object.
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace vorn::search {

// The folder of the spill files from now on. Set it before any search runs.
void VornSetSpillFolder(const std::string& folder);
std::string VornGetSpillFolder();
// Removes the spill files in `folder` that processes which have ended left
// (a crash). Files of running processes, this one included, stay. The
// number removed.
int VornRemoveStaleSpillFiles(const std::string& folder);
// The name prefix of the library's own spill files.
inline constexpr char kVornSpillPrefix[] = "vornspill-";

class CVornFileTemp {
 public:
  static constexpr uint32_t kBlockSize = 2048;

  // A file with a new temporary name from the host (an existing file of
  // that name is deleted), positioned at block `block`. Opened on first use;
  // without a name from the host, the library names it then.
  explicit CVornFileTemp(uint32_t block = 0);
  // Closes the file and deletes it when it was opened.
  ~CVornFileTemp();
  CVornFileTemp(const CVornFileTemp&) = delete;
  CVornFileTemp& operator=(const CVornFileTemp&) = delete;

  // Opens the file (creating it) when it has not been opened yet. 1, or 0
  // on failure. A file is opened once: it is used through that descriptor
  // for the life of the object, never opened again by its name.
  int Open();
  bool IsOpen() const { return m_fd >= 0; }
  // Empty until the file is opened when the library names it.
  const std::string& GetFileName() const { return m_name; }

  // Opens the file and sets the position to block b (b * 2048 bytes).
  int SeekBlock(uint32_t block);
  uint64_t GetPosition() const { return m_position; }
  // At the position, which then moves on. Read gives the bytes read (fewer
  // at the end of the file), -1 on failure; Write 1 or 0.
  int64_t Read(void* buffer, size_t n);
  int Write(const void* buffer, size_t n);
  // At an offset; the position is not used.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t n);
  int WriteAt(uint64_t offset, const void* buffer, size_t n);
  uint64_t GetLength();

  // Replaces this file's contents by a copy of the other's, in 2048-byte
  // pieces; the other stays open. 1, or 0 on failure.
  int CopyFrom(CVornFileTemp& other);
  // The two objects exchange their files (names, open descriptors and
  // positions).
  void SwapNames(CVornFileTemp& other);

 private:
  void Close();

  std::string m_name;
  int m_fd = -1;
  bool m_opened = false;
  uint64_t m_position = 0;
};

class CVornFileTempSplit {
 public:
  explicit CVornFileTempSplit(uint32_t itemSize);
  // Copies both files and the window's place.
  CVornFileTempSplit(const CVornFileTempSplit& other);
  CVornFileTempSplit& operator=(const CVornFileTempSplit&) = delete;

  uint32_t GetItemSize() const { return m_itemSize; }
  // Index of the window's first item: the number of items held below it.
  uint32_t GetWindowStart() const { return m_start; }
  // Items stored after the window.
  uint32_t GetItemsAbove() const { return m_above; }
  // False after a failed file access (of a move or of the copy).
  bool IsUsable() const { return m_usable; }

  // `window` holds the items from GetWindowStart() on. Afterwards it holds
  // items newStart .. newStart + n - 1, as far as they exist: the items that
  // leave the window are stored, those that enter it are read back. 1, or 0
  // when a file cannot be read or written (the store is then unusable).
  template <class Item>
  int MoveWindow(std::vector<Item>& window, uint32_t newStart, uint32_t n) {
    m_usable = m_usable && MoveWindowSteps(window, newStart, n);
    return m_usable ? 1 : 0;
  }

 private:
  template <class Item>
  bool MoveWindowSteps(std::vector<Item>& window, uint32_t newStart, uint32_t n);
  // The stacks: Push writes k items in order (the last on top); Pop takes
  // the top k items and gives them in file order (the top one last).
  bool Push(CVornFileTemp& file, uint32_t& count, const void* items, size_t k);
  bool Pop(CVornFileTemp& file, uint32_t& count, size_t k, void* into);
  // Moves k items from the top of one stack to the other; `up`: from below
  // to above.
  template <class Item>
  bool Transfer(size_t k, bool up, std::vector<Item>& chunk);

  // Items moved between the files at a time.
  static constexpr size_t kChunkBytes = 1 << 20;

  uint32_t m_itemSize;
  CVornFileTemp m_below;
  CVornFileTemp m_aboveFile;
  uint32_t m_start = 0;
  uint32_t m_above = 0;
  bool m_usable = true;  // false after a failed file access
};

template <class Item>
bool CVornFileTempSplit::Transfer(size_t k, bool up, std::vector<Item>& chunk) {
  CVornFileTemp& from = up ? m_below : m_aboveFile;
  CVornFileTemp& to = up ? m_aboveFile : m_below;
  uint32_t& fromCount = up ? m_start : m_above;
  uint32_t& toCount = up ? m_above : m_start;
  const size_t step = std::max<size_t>(1, kChunkBytes / sizeof(Item));
  while (k > 0) {
    const size_t now = std::min(k, step);
    chunk.resize(now);
    // The top of one stack becomes the top of the other: the order turns.
    if (!Pop(from, fromCount, now, chunk.data())) return false;
    std::reverse(chunk.begin(), chunk.end());
    if (!Push(to, toCount, chunk.data(), now)) return false;
    k -= now;
  }
  return true;
}

template <class Item>
bool CVornFileTempSplit::MoveWindowSteps(std::vector<Item>& window, uint32_t newStart, uint32_t n) {
  static_assert(std::is_trivially_copyable_v<Item>);
  if (sizeof(Item) != m_itemSize) return false;
  using Diff = typename std::vector<Item>::difference_type;
  std::vector<Item> chunk;
  const uint64_t total = uint64_t{m_start} + window.size() + m_above;
  if (newStart >= m_start) {
    // Forward: the items that leave at the front go below; then items come
    // over from above until the new start.
    const size_t leave = std::min<size_t>(newStart - m_start, window.size());
    if (!Push(m_below, m_start, window.data(), leave)) return false;
    window.erase(window.begin(), window.begin() + static_cast<Diff>(leave));
    const size_t skip = std::min<uint64_t>(newStart - m_start, m_above);
    if (!Transfer(skip, false, chunk)) return false;
  } else if (uint64_t{newStart} + n > m_start && !window.empty()) {
    // Back, overlapping: the items entering at the front come from below.
    const size_t enter = m_start - newStart;
    chunk.resize(enter);
    if (!Pop(m_below, m_start, enter, chunk.data())) return false;
    window.insert(window.begin(), chunk.begin(), chunk.end());
  } else {
    // Wholly before: the window is emptied into the above file first; the
    // items between the two windows follow it there.
    std::reverse(window.begin(), window.end());
    if (!Push(m_aboveFile, m_above, window.data(), window.size())) return false;
    window.clear();
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{newStart} + n, m_start));
    if (!Transfer(m_start - end, true, chunk)) return false;
    window.resize(end - newStart);
    if (!Pop(m_below, m_start, window.size(), window.data())) return false;
  }
  // The window now starts at m_start: cut it to n items, or fill it up from
  // above.
  if (window.size() > n) {
    chunk.assign(window.begin() + static_cast<Diff>(n), window.end());
    std::reverse(chunk.begin(), chunk.end());
    if (!Push(m_aboveFile, m_above, chunk.data(), chunk.size())) return false;
    window.resize(n);
  } else if (window.size() < n && m_above > 0) {
    const size_t enter = std::min<size_t>(n - window.size(), m_above);
    chunk.resize(enter);
    if (!Pop(m_aboveFile, m_above, enter, chunk.data())) return false;
    window.insert(window.end(), chunk.rbegin(), chunk.rend());
  }
  return uint64_t{m_start} + window.size() + m_above == total;
}

}  // namespace vorn::search
