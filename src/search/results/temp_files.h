#pragma once
// Temporary files of the search library:
// - CVornFileTemp: a read/write file that is deleted with the object. Its
//   name comes from the host (search_host.h); when the host gives none, the
//   library makes one in $TMPDIR.
// - CVornFileTempSplit: the spill store of a large list of fixed-size items
//   (hit lists): the list keeps a window of items in memory, and the items
//   before the window and after it lie in two temporary files used as stacks
//   (the item nearest the window on top).
// One thread per object.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::search {

class CVornFileTemp {
 public:
  static constexpr uint32_t kBlockSize = 2048;

  // A file with a new temporary name (an existing file of that name is
  // deleted), positioned at block `block`. Opened on first use.
  explicit CVornFileTemp(uint32_t block = 0);
  // Closes the file and deletes it when it was made.
  ~CVornFileTemp();
  CVornFileTemp(const CVornFileTemp&) = delete;
  CVornFileTemp& operator=(const CVornFileTemp&) = delete;

  // Opens (creating) the file when it is not open. 1, or 0 on failure.
  int Open();
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& GetFileName() const { return m_name; }

  // The position: block b (b * 2048 bytes).
  int SeekBlock(uint32_t block);
  uint64_t GetPosition() const { return m_position; }
  void Seek(uint64_t position) { m_position = position; }
  // At the position, which then moves on. Read gives the bytes read (fewer
  // at the end of the file), -1 on failure; Write 1 or 0.
  int64_t Read(void* buffer, size_t n);
  int Write(const void* buffer, size_t n);
  // At an offset; the position is not used.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t n);
  int WriteAt(uint64_t offset, const void* buffer, size_t n);
  uint64_t GetLength();

  // Replaces this file's contents by a copy of the other's (2048-byte
  // pieces). 1, or 0 on failure.
  int CopyFrom(CVornFileTemp& other);
  // The two objects exchange their files.
  void SwapNames(CVornFileTemp& other);

 private:
  std::string m_name;
  int m_fd = -1;
  bool m_made = false;
  uint64_t m_position = 0;
};

class CVornFileTempSplit {
 public:
  explicit CVornFileTempSplit(uint32_t itemSize);
  // Copies both files and the window's place.
  CVornFileTempSplit(const CVornFileTempSplit& other);
  CVornFileTempSplit& operator=(const CVornFileTempSplit&) = delete;

  uint32_t GetItemSize() const { return m_itemSize; }
  // Index of the window's first item (the number of items below it).
  uint32_t GetWindowStart() const { return m_start; }
  // Items stored after the window.
  uint32_t GetItemsAbove() const { return m_above; }

  // `window` holds the items from GetWindowStart() on (item-size bytes
  // each). Afterwards it holds items newStart .. newStart + n - 1, as far as
  // they exist: the items that leave the window are stored, those that enter
  // it are read back. 1, or 0 when a file cannot be read or written.
  int MoveWindow(std::vector<uint8_t>& window, uint32_t newStart, uint32_t n);

 private:
  bool Push(CVornFileTemp& file, uint32_t& count, const uint8_t* items, size_t k);
  bool Pop(CVornFileTemp& file, uint32_t& count, size_t k, std::vector<uint8_t>& items);
  void Reverse(std::vector<uint8_t>& items) const;

  uint32_t m_itemSize;
  CVornFileTemp m_below;
  CVornFileTemp m_aboveFile;
  uint32_t m_start = 0;
  uint32_t m_belowCount = 0;
  uint32_t m_above = 0;
};

}  // namespace vorn::search
