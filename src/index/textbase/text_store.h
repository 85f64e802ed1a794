#pragma once
// The stored documents (TEXT/TEXT%04d.TBX) and their title lines
// (TEXT/HEADER.TBX). Layouts: docs/formats/textbase.md.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "format/layouts.h"
#include "index/textbase/file_io.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

// The layouts of TEXT, HEADER and TEXTNO (format/layouts.h).
using format::HeaderGroupSize;
using format::HeaderHeadSize;
using format::kHeaderBlockBytes;
using format::kHeaderHeadBytes;
using format::kHeaderHeadKeys;
using format::kHeaderMaxBlocks;
using format::kMaxTitle;
using format::kTextAlign;
using format::kTextDirectoryBytes;
using format::kTextsPerFile;
using format::TextEntry;
using format::TextFileNumber;

inline constexpr size_t kTextBuffer = 512 * 1024;
// The most a text stores: its start, its end marker and its padding stay
// within one wrap of the directory's offsets.
inline constexpr size_t kMaxStoredText = format::kTextOffsetWrap - 4 * kTextAlign;

// Texts arrive in ascending order of their numbers; one TEXT file is open at
// a time.
class TextStore {
 public:
  explicit TextStore(TextbaseFiles& files) : m_files(files), m_out(files.Sink()) {}
  ~TextStore() = default;  // an unclosed store leaves its last file unfinished

  // Makes `text` the current text (ending the one before); 0 ends the store
  // and writes the open file's directory. A text whose start would give a
  // directory value of 0 (a multiple of 16 MB) is moved on by 256 bytes, so
  // that 0 always means "no text".
  void SelectTextFile(uint32_t text);
  // Appends bytes to the current text, up to kMaxStoredText bytes of it (a
  // notice tells of the cut). Null bytes only flush the buffer.
  void WriteTextBytes(const void* bytes, size_t length);

  uint32_t CurrentText() const { return m_current; }

 private:
  void EndText();
  void CloseFile();

  TextbaseFiles& m_files;
  OutputFile m_out;
  std::vector<uint8_t> m_directory;
  bool m_fileOpen = false;
  uint32_t m_fileNumber = 0;
  uint32_t m_current = 0;
  size_t m_currentBytes = 0;
};

class HeaderStore {
 public:
  explicit HeaderStore(TextbaseFiles& files);
  // Stores the title line of `text`: the bytes up to the first 0x13 (or
  // NUL), at most 1024. Texts come in ascending order. Fatal past 65535
  // data blocks (the head counts them in 16 bits).
  void AddTextHeader(const void* bytes, size_t length, uint32_t text);
  // Writes the last block and the head. Idempotent.
  void Close();

  uint32_t Blocks() const { return m_blocks; }
  uint32_t GroupSize() const { return m_group; }
  // The size of the head's meaningful part: 2 + 4 keys per group of blocks.
  uint32_t HeadSize() const;

 private:
  void FlushBlock();

  TextbaseFiles& m_files;
  OutputFile m_out;
  std::vector<uint8_t> m_block;
  uint32_t m_entries = 0;
  uint32_t m_freeEnd = kHeaderBlockBytes;
  uint32_t m_firstKey = 0;
  std::vector<uint32_t> m_head;  // first key of block i * group
  uint32_t m_blocks = 0;
  uint32_t m_group = 1;
  uint32_t m_lastKey = 0;
  bool m_closed = false;
};

// The text numbers handed out by the input scan and PRELOAD/TEXTNO.TBX.
class TextNumbers {
 public:
  explicit TextNumbers(TextbaseFiles& files) : m_files(files) {}
  // The next text number (counter + 1); fatal ("Error: overflow of maximum
  // text number") when it would reach 0xFFFFFF. With the mark 0xFFFF,
  // writes TEXTNO instead and returns 0.
  uint32_t NewTextNumber(uint16_t mark = 0);
  void WriteTextNo();
  uint32_t Highest() const { return m_highest; }
  uint32_t Count() const { return m_count; }
  // The number handed out last (0 before the first).
  uint32_t Last() const { return m_counter; }

 private:
  TextbaseFiles& m_files;
  uint32_t m_counter = 0;
  uint32_t m_count = 0;
  uint32_t m_highest = 0;
};

// Scrambles (or unscrambles: the transform is its own inverse) every
// existing TEXT%04d file in place with the key, 16384 bytes at a time
// (block 0 of a file, and every block whose 16-bit number is 0, stays
// plain). The sink's progress gets the number of each file done.
void ScrambleTextFiles(TextbaseFiles& files, const char* key);

}  // namespace vorn::textbase
