#pragma once
// Sequential reader of INI-shaped text over a C stdio stream, for files that
// are read in order rather than by key (the index-request file, language
// packs). It keeps one pending line: a match that fails leaves the line in
// place, so the caller can try another key on the same line.
//
// Line rules:
// - Blank lines and lines whose first non-blank character is ';' are
//   skipped; every physical line read counts in GetLineNumber().
// - Matching starts at the line's first character (leading blanks are not
//   skipped, so "  key=1" does not match "key") and is exact and
//   case-sensitive.
// - Trailing "\r" and "\n" are cut off; lines may be of any length.
//
// Every operation returns non-zero on success and 0 on failure; nothing is
// thrown. Not thread-safe: one reader per thread.
#include <cstdio>
#include <string>
#include <string_view>

class CVornProfileReader {
 public:
  CVornProfileReader();
  // Reads the caller's stream; the caller keeps it (and closes it).
  explicit CVornProfileReader(std::FILE* stream);
  // Opens the file; IsOpen() tells whether that worked.
  explicit CVornProfileReader(const std::string& path);
  CVornProfileReader(const CVornProfileReader&) = delete;
  CVornProfileReader& operator=(const CVornProfileReader&) = delete;
  ~CVornProfileReader();

  // Each Open closes what was open before. Open(stream) does not own the
  // stream; Open(path) reads the file (through the file layer) and remembers
  // the path; OpenDescriptor reads fd from its offset to the end (the caller
  // keeps fd, whose offset is then at the end).
  int Open(std::FILE* stream);
  int Open(const std::string& path);
  int OpenDescriptor(int fd);
  int IsOpen() const { return m_stream != nullptr ? 1 : 0; }
  // Forgets the file name and the pending line; closes only an owned stream.
  void Close();

  const std::string& GetFileName() const { return m_filename; }
  void SetFileName(std::string name) { m_filename = std::move(name); }
  int GetLineNumber() const { return m_lineNumber; }
  // The current line, without its line end.
  const std::string& GetFullLine() const { return m_line; }
  int GetCurrentPos() const { return static_cast<int>(m_pos); }
  // Drops the pending line; the next read takes a new one.
  void GotoNextLine();

  // "[" name "]" then only blanks. Consumes the line on success.
  int ReadSectionTitle(std::string_view name);
  // Skips lines up to one that begins with "[" and leaves it pending (for
  // ReadSectionTitle). 0 at the end of the file.
  int GotoNextSection();
  // key "=" a decimal integer (blanks before it allowed) then only blanks.
  // Consumes the line on success; on failure value is unchanged.
  int ReadInt(std::string_view key, int& value);
  // key "=" and the rest of the line as it is (nothing trimmed). Consumes
  // the line on success.
  int ReadString(std::string_view key, std::string& text);
  // The whole line (whole != 0) or its rest from the current position. Does
  // not consume the line (use GotoNextLine).
  int ReadLine(std::string& text, int whole);

 private:
  bool NextLine();
  bool Match(std::string_view text);
  bool RestIsBlank() const;
  void Consume() { m_pos = m_line.size(); }
  void Reset() { m_pos = m_mark; }

  bool OpenContent();  // a stream over m_content

  std::FILE* m_stream = nullptr;
  bool m_ownsStream = false;
  std::string m_content;  // the file read by Open(path)/OpenDescriptor
  std::string m_line;
  std::size_t m_pos = 0;
  std::size_t m_mark = 0;
  int m_lineNumber = 0;
  std::string m_filename;
  char* m_raw = nullptr;  // getline() buffer, reused from line to line
  std::size_t m_rawCapacity = 0;
};
