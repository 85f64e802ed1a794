/*
 * Makes uniquely named files and folders through mkostemps and mkdtemp, and ties their removal to
 * object lifetime. Template builds the name pattern for both; MakeFile serves the plain function
 * and TempFile alike. In both classes a non-empty m_path means ownership: Remove deletes what it
 * names, while Release and moves empty it so that nothing is deleted twice.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/error_text.h"

namespace vorn::platform {

namespace {

std::string Template(const std::string& folder, const std::string& prefix) {
  std::string base = folder.empty() ? TemporaryFolder() : folder;
  // The empty test guards back(). A folder of "/" gets no second slash: with prefix "vorn" it
  // gives "/vornXXXXXX".
  if (base.empty() || base.back() != '/') base += '/';
  return base + prefix + "XXXXXX";
}

// mkstemps wants a writable buffer and rewrites the X's in place.
int MakeFile(const std::string& prefix, const std::string& suffix, const std::string& folder, std::string& path,
             std::string& error) {
  std::string pattern = Template(folder, prefix) + suffix;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // The suffix length tells mkostemps where the X's end. O_CLOEXEC is set as the file opens, so no
  // program started meanwhile by another thread inherits the descriptor.
  const int fd = mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a temporary file like '" + pattern + "': " + LastErrorText();
    return -1;
  }
  path.assign(buffer.data());
  return fd;
}

}  // namespace

std::string TemporaryFolder() {
  const char* value = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The loop then turns "/var/tmp//" into "/var/tmp" but leaves a
  // lone "/" whole.
  std::string folder = value != nullptr && *value != '\0' ? value : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string CreateTempFileName(const std::string& prefix, const std::string& suffix, const std::string& folder,
                               std::string* error) {
  std::string path, reason;
  const int fd = MakeFile(prefix, suffix, folder, path, reason);
  if (fd < 0) {
    if (error != nullptr) *error = reason;
    return {};
  }
  close(fd);
  return path;
}

TempFile::~TempFile() { Remove(); }

TempFile::TempFile(TempFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_error(std::move(other.m_error)) {
  // A moved-from string has unspecified content; a path left there would make the other object's
  // destructor delete the file.
  other.m_path.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    m_path = std::move(other.m_path);
    other.m_path.clear();
    m_fd = std::exchange(other.m_fd, -1);
    m_error = std::move(other.m_error);
  }
  return *this;
}

bool TempFile::Create(const std::string& prefix, const std::string& suffix, const std::string& folder) {
  Remove();
  m_error.clear();
  // MakeFile sets m_path only on success, so after a failure IsCreated() is false and m_error
  // holds the reason.
  m_fd = MakeFile(prefix, suffix, folder, m_path, m_error);
  return m_fd >= 0;
}

void TempFile::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

std::string TempFile::Release() {
  Close();
  return std::exchange(m_path, std::string());
}

void TempFile::Remove() {
  Close();
  if (!m_path.empty()) unlink(m_path.c_str());
  m_path.clear();
}

TempDirectory::~TempDirectory() { Remove(); }

TempDirectory::TempDirectory(TempDirectory&& other) noexcept
    : m_path(std::exchange(other.m_path, std::string())), m_error(std::move(other.m_error)) {}

TempDirectory& TempDirectory::operator=(TempDirectory&& other) noexcept {
  if (this != &other) {
    Remove();
    m_path = std::exchange(other.m_path, std::string());
    m_error = std::move(other.m_error);
  }
  return *this;
}

bool TempDirectory::Create(const std::string& prefix, const std::string& folder) {
  Remove();
  m_error.clear();
  std::string pattern = Template(folder, prefix);
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    m_error = "cannot create a temporary folder like '" + pattern + "': " + LastErrorText();
    return false;
  }
  m_path.assign(buffer.data());
  return true;
}

std::string TempDirectory::Release() { return std::exchange(m_path, std::string()); }

void TempDirectory::Remove() {
  if (m_path.empty()) return;
  // remove_all deletes symbolic links themselves, never what they point to.
  std::error_code ignored;
  // The error_code overload reports a failure without throwing, as the destructor needs; what
  // cannot be deleted stays on disk, and the path is forgotten.
  std::filesystem::remove_all(m_path, ignored);
  m_path.clear();
}

}  // namespace vorn::platform
