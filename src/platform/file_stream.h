#pragma once
// A std::istream over a file of the file layer, for code that parses files
// through streams. Reads through Files() in blocks; seeking works.
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vorn::platform {

class FileReadBuffer : public std::streambuf {
 public:
  // Opens `path` for reading; is_open() tells whether that worked.
  explicit FileReadBuffer(const std::string& path);
  bool is_open() const { return m_file.IsOpen(); }

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  static constexpr size_t kBlock = 64 * 1024;
  FileHandle m_file;
  std::vector<char> m_buffer;
  uint64_t m_bufferStart = 0;  // file offset of m_buffer[0]
};

// The stream is failed from the start when the file cannot be opened.
class FileInputStream : public std::istream {
 public:
  explicit FileInputStream(const std::string& path) : std::istream(nullptr), m_buffer(path) {
    rdbuf(&m_buffer);
    if (!m_buffer.is_open()) setstate(std::ios_base::failbit);
  }

 private:
  FileReadBuffer m_buffer;
};

}  // namespace vorn::platform
