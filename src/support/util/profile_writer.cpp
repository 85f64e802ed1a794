/*
 * Puts INI-shaped text on a stdio stream and, for paths and descriptors, delivers it in one go
 * when the writer closes. Those two gather the text in an open_memstream buffer, while a caller's
 * own stream receives it directly. Opening has already truncated the file, so the text reaches it
 * only once Close, another Open or the destructor runs.
 */
#include "support/util/profile_writer.h"

#include <fcntl.h>
#include <stdio.h>

#include <cstdarg>
#include <cstdlib>

#include "platform/file_system.h"

CVornProfileWriter::CVornProfileWriter() = default;

CVornProfileWriter::CVornProfileWriter(std::FILE* stream) { Open(stream); }

CVornProfileWriter::CVornProfileWriter(const std::string& path) { Open(path); }

CVornProfileWriter::~CVornProfileWriter() { Close(); }

int CVornProfileWriter::Open(std::FILE* stream) {
  Close();
  m_stream = stream;
  m_ownsStream = false;
  return IsOpen();
}

int CVornProfileWriter::Open(const std::string& path) {
  Close();
  m_fd = vorn::platform::Files().Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (m_fd < 0) return 0;
  m_ownsFd = true;
  return OpenMemory() ? 1 : 0;
}

int CVornProfileWriter::OpenDescriptor(int fd) {
  Close();
  // fd is stored only after the truncation succeeds, so a failed call leaves the writer closed and
  // holding no descriptor.
  if (vorn::platform::Files().Truncate(fd, 0) != 0) return 0;
  m_fd = fd;
  m_ownsFd = false;
  return OpenMemory() ? 1 : 0;
}

// Text gathers in memory and goes to the file through the file layer when
// the writer closes.
bool CVornProfileWriter::OpenMemory() {
  m_stream = ::open_memstream(&m_memory, &m_memorySize);
  m_ownsStream = m_stream != nullptr;
  // Close returns at once when there is no stream, so the descriptor has to be released here.
  if (m_stream == nullptr) CloseFile();
  return m_stream != nullptr;
}

void CVornProfileWriter::CloseFile() {
  if (m_fd >= 0 && m_ownsFd) vorn::platform::Files().Close(m_fd);
  m_fd = -1;
  m_ownsFd = false;
}

void CVornProfileWriter::Close() {
  if (m_stream == nullptr) return;
  std::fflush(m_stream);
  // This comes before m_memory is used: a memory stream settles its buffer and size only on a
  // flush or close. The buffer outlives the stream and is freed below.
  if (m_ownsStream) std::fclose(m_stream);
  // A caller's stream has neither descriptor nor buffer, so it skips this step.
  if (m_fd >= 0 && m_memory != nullptr) {
    vorn::platform::WriteFully(m_fd, m_memory, m_memorySize, 0);
    vorn::platform::Files().Truncate(m_fd, m_memorySize);
  }
  std::free(m_memory);
  m_memory = nullptr;
  m_memorySize = 0;
  CloseFile();
  m_stream = nullptr;
  m_ownsStream = false;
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
