#pragma once
// The alphabetic record index: record keys that document handlers hand over
// (TEXT/ENTRY%03d.TBX) and the index of their blocks (INDEX/ENTRYKEY.TBX).
// Written only when a handler sends record keys; nothing in the system reads
// them back. Layout: docs/formats/textbase.md, "Record keys".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/textbase/file_io.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

inline constexpr uint32_t kEntryBlockBytes = 6144;
inline constexpr uint32_t kEntryBlockEmpty = 514;
inline constexpr size_t kMaxRecordKey = 512;
inline constexpr uint32_t kEntryKeyRow = 34;
inline constexpr uint32_t kEntryKeyRowsPerBlock = 60;

// Entry number: bits 20-31 file, bits 8-19 block in the file, bits 0-7 slot.
constexpr uint32_t EntryFile(uint32_t entry) { return entry >> 20; }
constexpr uint32_t EntryBlock(uint32_t entry) { return (entry >> 8) & 0xFFF; }
constexpr uint32_t EntrySlot(uint32_t entry) { return entry & 0xFF; }

class RecordKeyStore {
 public:
  explicit RecordKeyStore(TextbaseFiles& files) : m_files(files), m_out(files.Sink()) {}

  // Stores a key (cut at 512 bytes and at a NUL) and returns its entry
  // number. Fatal when the entry numbers run out (0xFFFFFF).
  uint32_t AddRecordKey(std::string_view key);
  // Writes the last block and builds ENTRYKEY (nothing when no key came).
  void Close();

  uint32_t LastEntry() const { return m_entry; }

 private:
  void LoadBlockOf(uint32_t entry);
  void WriteBlock();
  void BuildEntryKey();

  TextbaseFiles& m_files;
  OutputFile m_out;
  std::vector<uint8_t> m_block;
  bool m_haveBlock = false;
  bool m_fileOpen = false;
  uint32_t m_file = 0;
  uint32_t m_blockNumber = 0;
  uint32_t m_entry = 0;  // the last entry number drawn
  std::string m_previous;
  uint32_t m_previousEntry = 0;
  // Per written block, in order: its number within its file and its first key.
  std::vector<std::pair<uint16_t, std::string>> m_firstKeys;
  bool m_closed = false;
};

}  // namespace vorn::textbase
