/*
 * Feeds standard stream parsing from positioned reads, one 64 KB block at a time. Position lives
 * in two places: m_bufferStart is the file offset of the current block, and the get pointers mark
 * the place inside it. underflow steps to the next block, while the seek calls move within the
 * block or empty it so that the next underflow reads elsewhere.
 */
#include "platform/file_stream.h"

#include <fcntl.h>

namespace vorn::platform {

FileReadBuffer::FileReadBuffer(const std::string& path)
    : m_file(Files().Open(path, O_RDONLY)), m_buffer(kBlock) {
  setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
}

FileReadBuffer::int_type FileReadBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!m_file.IsOpen()) return traits_type::eof();
  // Adds the length of the used block: after a full first block, 0 becomes 65536. After a seek or
  // a failed read the get area is empty, so this adds nothing.
  m_bufferStart += static_cast<uint64_t>(egptr() - eback());
  const int64_t got = Files().ReadAt(m_file.Fd(), m_buffer.data(), m_buffer.size(), m_bufferStart);
  if (got <= 0) {
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
    return traits_type::eof();
  }
  setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
  return traits_type::to_int_type(*gptr());
}

FileReadBuffer::pos_type FileReadBuffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode which) {
  if (!(which & std::ios_base::in) || !m_file.IsOpen()) return pos_type(off_type(-1));
  int64_t base = 0;
  if (dir == std::ios_base::cur) {
    base = static_cast<int64_t>(m_bufferStart) + (gptr() - eback());
  } else if (dir == std::ios_base::end) {
    FileStatus status;
    if (Files().StatOpen(m_file.Fd(), status) != 0) return pos_type(off_type(-1));
    base = static_cast<int64_t>(status.size);
  }
  return seekpos(pos_type(base + offset), which);
}

FileReadBuffer::pos_type FileReadBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
  if (!(which & std::ios_base::in) || !m_file.IsOpen() || off_type(position) < 0) return pos_type(off_type(-1));
  const uint64_t target = static_cast<uint64_t>(off_type(position));
  const uint64_t end = m_bufferStart + static_cast<uint64_t>(egptr() - eback());
  // A target inside the loaded block costs no read. One equal to `end` takes the other branch, and
  // any end of file shows at the next read.
  if (target >= m_bufferStart && target < end) {
    setg(eback(), eback() + (target - m_bufferStart), egptr());
  } else {
    m_bufferStart = target;
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
  }
  return position;
}

}  // namespace vorn::platform
