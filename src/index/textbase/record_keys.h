#pragma once
// The alphabetic record index: record keys that document handlers hand over
// (TEXT/ENTRY%03d.TBX) and the index of their blocks (INDEX/ENTRYKEY.TBX).
// Written only when a handler sends record keys; nothing in the system reads
// them back. Layout: docs/formats/textbase.md, "Record keys".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/layouts.h"
#include "index/textbase/file_io.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

// The layouts of ENTRY and ENTRYKEY (format/layouts.h).
using format::EntryBlock;
using format::EntryFile;
using format::EntrySlot;
using format::kEntryBlockBytes;
using format::kEntryBlockEmpty;
using format::kEntryKeyRow;
using format::kEntryKeyRowsPerBlock;
using format::kMaxRecordKey;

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
