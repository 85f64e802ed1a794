#pragma once
// Descriptors and buffered output for the textbase writers. Positioned reads
// and writes (64-bit offsets) throughout; every write failure is fatal with
// the indexer's "Write failed" message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "index/textbase/messages.h"
#include "platform/file_system.h"

namespace vorn::textbase {

// An owned file descriptor; closed when the object dies. Move-only.
using File = vorn::platform::FileHandle;

// Reads up to n bytes at `offset`; fewer only at the end of the file.
// Returns the count, or -1 on a read error (errno set).
int64_t ReadAt(int fd, uint64_t offset, void* buffer, size_t n);
// Writes all n bytes at `offset`; false on failure (errno set).
bool WriteAt(int fd, uint64_t offset, const void* buffer, size_t n);
// The size of an open file, or -1.
int64_t FileSize(int fd);

// A file written mostly at its end through a buffer. Appends are gathered
// and written in large pieces; WriteAt patches earlier bytes (a head that is
// rewritten at the end). Any failed write calls WriteFailed (fatal).
class OutputFile {
 public:
  static constexpr size_t kDefaultBuffer = 256 * 1024;

  explicit OutputFile(MessageSink& sink) : m_sink(&sink) {}
  ~OutputFile();  // flushes and closes; failures there are not reported
  OutputFile(OutputFile&&) noexcept = default;
  OutputFile& operator=(OutputFile&&) noexcept = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Takes the descriptor; appends go to `end` (normally the file's size).
  void Attach(File file, std::string path, uint64_t end = 0, size_t buffer_size = kDefaultBuffer);
  bool IsOpen() const { return m_file.IsOpen(); }
  const std::string& Path() const { return m_path; }
  int Fd() const { return m_file.Fd(); }

  void Append(const void* data, size_t n);
  void AppendZeros(size_t n);
  // Zeros up to the next multiple of `unit` (nothing when already there).
  void PadTo(uint64_t unit);
  // Overwrites (or extends) bytes at `offset`; the buffer is flushed first
  // when the range reaches into it.
  void WriteAt(uint64_t offset, const void* data, size_t n);
  // The end of the file including buffered bytes.
  uint64_t Size() const { return m_flushed + m_used; }

  void Flush();
  // Flushes and closes; fatal when either fails.
  void Close();

 private:
  [[noreturn]] void Failed();

  MessageSink* m_sink;
  File m_file;
  std::string m_path;
  std::unique_ptr<uint8_t[]> m_buffer;
  size_t m_capacity = 0;
  size_t m_used = 0;
  uint64_t m_flushed = 0;
};

}  // namespace vorn::textbase
