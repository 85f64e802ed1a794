#pragma once
// Sequential writer of INI-shaped text over a C stdio stream, the
// counterpart of CVornProfileReader. Write errors are not reported (check the
// stream, or the file afterwards, where it matters). Not thread-safe.
#include <cstdio>
#include <string>
#include <string_view>

class CVornProfileWriter {
 public:
  CVornProfileWriter();
  // Writes to the caller's stream; the caller keeps it.
  explicit CVornProfileWriter(std::FILE* stream);
  // Creates or truncates the file; IsOpen() tells whether that worked.
  explicit CVornProfileWriter(const std::string& path);
  CVornProfileWriter(const CVornProfileWriter&) = delete;
  CVornProfileWriter& operator=(const CVornProfileWriter&) = delete;
  // Closes (see Close).
  ~CVornProfileWriter();

  // Each Open closes what was open before. Open(stream) does not own it;
  // Open(path) creates or truncates the file; OpenDescriptor truncates fd's
  // file (the caller keeps fd). Both gather the text in memory and write it
  // through the file layer at Close.
  int Open(std::FILE* stream);
  int Open(const std::string& path);
  int OpenDescriptor(int fd);
  int IsOpen() const { return m_stream != nullptr ? 1 : 0; }
  // Flushes, closes an owned stream, and forgets the stream.
  void Close();

  // "\n[name]\n"
  void WriteSectionTitle(std::string_view name);
  // "key=n\n"
  void WriteInt(std::string_view key, int n);
  // "key=text\n"
  void WriteString(std::string_view key, std::string_view text);
  // "\n"
  void WriteNewline();
  // printf-style text.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  void Put(std::string_view text);
  bool OpenMemory();
  void CloseFile();

  std::FILE* m_stream = nullptr;
  bool m_ownsStream = false;
  int m_fd = -1;  // the file the text goes to at Close
  bool m_ownsFd = false;
  char* m_memory = nullptr;
  std::size_t m_memorySize = 0;
};
