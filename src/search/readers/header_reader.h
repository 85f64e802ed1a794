#pragma once
// Readers of stored documents and their title lines:
// - CVornHeaderFile: the title line of a text from TEXT/HEADER, found through
//   the head that the preload file copies (the database holds it);
// - CVornTextFile: the stored text of a document from TEXT/TEXT%04d.
// Layouts: docs/formats/textbase.md, "Stored documents" and "Title lines".
//
// Both read with pread and keep no position: a CVornHeaderFile may serve
// several threads at once; a CVornTextFile belongs to one thread.
#include <cstdint>
#include <string>

#include "search/readers/file_cache.h"

namespace vorn::search {

class CVornHeaderFile : public CVornFile {
 public:
  explicit CVornHeaderFile(CVornDatabase& db);

  // The title line of text `key`: the stored bytes up to their NUL; empty
  // when the text has none or the file cannot be read (a damaged block is
  // logged).
  std::string GetHeaderString(uint32_t key) const;
};

class CVornTextFile : public CVornFile {
 public:
  // The stored text of text number `textNo`.
  CVornTextFile(CVornDatabase& db, uint32_t textNo);

  // Byte offset of the text in its file: 0 when the text has no stored
  // text, -1 when the directory cannot be read. Offsets past 16 MB are
  // recovered from the ascending order of the texts in a file (a directory
  // value keeps only 16 bits of offset / 256). Read on the first call and
  // kept.
  int64_t GetOffset();
  // The stored text up to its NUL; empty for a text without one, and when
  // the text cannot be read whole (the file ends or fails before its NUL:
  // IsDamaged, logged). Read on the first call and kept.
  const std::string& GetText();
  bool IsDamaged() const { return m_damaged; }
  // GetText handed over: the object keeps no copy (a later GetText is empty).
  std::string TakeText();

  uint32_t GetTextNumber() const { return m_textNo; }

 private:
  int64_t ReadOffset();

  uint32_t m_textNo;
  uint32_t m_entry;
  std::string m_text;
  bool m_read = false;
  bool m_damaged = false;
  int64_t m_offset = 0;
  bool m_offsetRead = false;
};

}  // namespace vorn::search
