/*
 * Output is gathered in one buffer that stands for the bytes just after m_flushed, the part of the
 * file already written. Appends fill the buffer, a flush moves it to the file and advances
 * m_flushed, and patches go to whichever side holds the bytes. The logical end is thus m_flushed +
 * m_used at any moment, and each method has to keep that sum right.
 */
#include "index/textbase/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error_text.h"
#include "platform/file_system.h"

namespace vorn::textbase {

int64_t ReadAt(int fd, uint64_t offset, void* buffer, size_t n) {
  return vorn::platform::ReadFully(fd, buffer, n, offset);
}

bool WriteAt(int fd, uint64_t offset, const void* buffer, size_t n) {
  return vorn::platform::WriteFully(fd, buffer, n, offset);
}

int64_t FileSize(int fd) {
  vorn::platform::FileStatus status;
  if (vorn::platform::Files().StatOpen(fd, status) != 0) return -1;
  return static_cast<int64_t>(status.size);
}

OutputFile::~OutputFile() {
  if (m_file.IsOpen() && m_used > 0) {
    // Best effort only: a destructor reached by unwinding must not throw.
    (void)textbase::WriteAt(m_file.Fd(), m_flushed, m_buffer.get(), m_used);
  }
}

// Pending bytes of an earlier file are discarded, so that file must be closed first. A buffer of
// the same size is used again.
void OutputFile::Attach(File file, std::string path, uint64_t end, size_t buffer_size) {
  m_file = std::move(file);
  m_path = std::move(path);
  m_flushed = end;
  m_used = 0;
  // A capacity of zero would leave AppendZeros looping without progress.
  if (buffer_size == 0) buffer_size = 1;
  if (!m_buffer || m_capacity != buffer_size) {
    m_buffer = std::make_unique<uint8_t[]>(buffer_size);
    m_capacity = buffer_size;
  }
}

void OutputFile::Failed() {
  // Saved first, before another call can change errno.
  const int err = errno;
  WriteFailedAt(*m_sink, m_path, err);
}

void OutputFile::Flush() {
  if (m_used == 0) return;
  // The qualified name reaches the free function, which the member WriteAt hides.
  if (!textbase::WriteAt(m_file.Fd(), m_flushed, m_buffer.get(), m_used)) Failed();
  m_flushed += m_used;
  m_used = 0;
}

void OutputFile::Append(const void* data, size_t n) {
  if (n == 0) return;
  if (m_used + n <= m_capacity) {
    std::memcpy(m_buffer.get() + m_used, data, n);
    m_used += n;
    return;
  }
  Flush();
  // Data at least as large as the buffer goes straight to the file, after the flush above has put
  // the earlier bytes in front of it.
  if (n >= m_capacity) {
    if (!textbase::WriteAt(m_file.Fd(), m_flushed, data, n)) Failed();
    m_flushed += n;
    return;
  }
  std::memcpy(m_buffer.get(), data, n);
  m_used = n;
}

void OutputFile::AppendZeros(size_t n) {
  while (n > 0) {
    if (m_used == m_capacity) Flush();
    const size_t take = std::min(n, m_capacity - m_used);
    std::memset(m_buffer.get() + m_used, 0, take);
    m_used += take;
    n -= take;
  }
}

void OutputFile::PadTo(uint64_t unit) {
  // At size 5000 with unit 2048 the rest is 904, so 1144 zeros bring the file to 6144. The unit
  // must not be zero.
  const uint64_t rest = Size() % unit;
  if (rest != 0) AppendZeros(static_cast<size_t>(unit - rest));
}

void OutputFile::WriteAt(uint64_t offset, const void* data, size_t n) {
  if (n == 0) return;
  if (offset + n > m_flushed) {
    if (offset >= m_flushed && offset + n <= m_flushed + m_used) {
      // Wholly inside the buffer: patch it there.
      std::memcpy(m_buffer.get() + (offset - m_flushed), data, n);
      return;
    }
    // A range that only partly overlaps the buffer needs the flush first, or a later flush would
    // write old bytes over the patch. With 1000 bytes flushed and 200 buffered, 100 bytes at 1150
    // cause a flush to 1200 and then move the end to 1250.
    Flush();
  }
  if (!textbase::WriteAt(m_file.Fd(), offset, data, n)) Failed();
  m_flushed = std::max(m_flushed, offset + n);
}

void OutputFile::Close() {
  if (!m_file.IsOpen()) return;
  Flush();
  if (!m_file.Close()) Failed();
}

}  // namespace vorn::textbase
