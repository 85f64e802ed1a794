#include "support/util/profile_writer.h"

#include <cstdarg>
#include <unistd.h>

CVornProfileWriter::CVornProfileWriter() = default;

CVornProfileWriter::CVornProfileWriter(std::FILE* stream) { Open(stream); }

CVornProfileWriter::CVornProfileWriter(const std::string& path) { Open(path); }

CVornProfileWriter::~CVornProfileWriter() { Close(); }

int CVornProfileWriter::Open(std::FILE* stream) {
  Close();
  m_stream = stream;
  m_owns_stream = false;
  return IsOpen();
}

int CVornProfileWriter::Open(const std::string& path) {
  Close();
  m_stream = std::fopen(path.c_str(), "we");
  m_owns_stream = true;
  return IsOpen();
}

int CVornProfileWriter::OpenDescriptor(int fd) {
  Close();
  int copy = ::dup(fd);
  if (copy < 0) return 0;
  if (::ftruncate(copy, 0) != 0 || ::lseek(copy, 0, SEEK_SET) < 0 ||
      (m_stream = ::fdopen(copy, "w")) == nullptr) {
    ::close(copy);
    return 0;
  }
  m_owns_stream = true;
  return 1;
}

void CVornProfileWriter::Close() {
  if (m_stream == nullptr) return;
  std::fflush(m_stream);
  if (m_owns_stream) std::fclose(m_stream);
  m_stream = nullptr;
  m_owns_stream = false;
}

void CVornProfileWriter::Put(std::string_view text) {
  if (m_stream != nullptr && !text.empty()) std::fwrite(text.data(), 1, text.size(), m_stream);
}

void CVornProfileWriter::WriteSectionTitle(std::string_view name) {
  Put("\n[");
  Put(name);
  Put("]\n");
}

void CVornProfileWriter::WriteInt(std::string_view key, int n) {
  Put(key);
  Put("=");
  Put(std::to_string(n));
  Put("\n");
}

void CVornProfileWriter::WriteString(std::string_view key, std::string_view text) {
  Put(key);
  Put("=");
  Put(text);
  Put("\n");
}

void CVornProfileWriter::WriteNewline() { Put("\n"); }

void CVornProfileWriter::Format(const char* format, ...) {
  if (m_stream == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(m_stream, format, args);
  va_end(args);
}
