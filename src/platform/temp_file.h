#pragma once
// Temporary files and folders, created race-free with unique names.
#include <string>

namespace vorn::platform {

// The folder for temporary files: $TMPDIR when set and not empty, else
// "/tmp"; without a trailing "/".
std::string TemporaryFolder();

// Creates a new empty file named prefix + six unique characters + suffix in
// `folder` (TemporaryFolder() when empty) and returns its path; the caller
// removes it. Empty when it cannot be created (*error, when given, says why).
std::string CreateTempFileName(const std::string& prefix = "vorn", const std::string& suffix = "",
                               const std::string& folder = "", std::string* error = nullptr);

// A temporary file that is removed when the object dies (unless released).
// Move-only.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Removes any file held, then creates and opens (read/write, mode 0600) a
  // new file as CreateTempFileName names it. True on success.
  bool Create(const std::string& prefix = "vorn", const std::string& suffix = "", const std::string& folder = "");

  // Closes the descriptor; the file stays until the object dies.
  void Close();
  // Keeps the file on disk: closes it, forgets it and returns its path.
  std::string Release();

  bool IsCreated() const { return !m_path.empty(); }
  const std::string& Path() const { return m_path; }
  // Open read/write descriptor, -1 after Close() or before Create().
  int Descriptor() const { return m_fd; }
  const std::string& ErrorMessage() const { return m_error; }

 private:
  void Remove();

  std::string m_path;
  int m_fd = -1;
  std::string m_error;
};

// A new empty folder (mode 0700) named prefix + six unique characters, in
// `folder` (TemporaryFolder() when empty); removed with everything in it when
// the object dies, unless released. Removal never follows symbolic links out
// of the folder. Move-only.
class TempDirectory {
 public:
  TempDirectory() = default;
  ~TempDirectory();
  TempDirectory(TempDirectory&& other) noexcept;
  TempDirectory& operator=(TempDirectory&& other) noexcept;
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  bool Create(const std::string& prefix = "vorn", const std::string& folder = "");
  // Keeps the folder on disk and returns its path.
  std::string Release();

  bool IsCreated() const { return !m_path.empty(); }
  const std::string& Path() const { return m_path; }
  const std::string& ErrorMessage() const { return m_error; }

 private:
  void Remove();

  std::string m_path;
  std::string m_error;
};

}  // namespace vorn::platform
