/*
 * Moves whole picture files between disk and memory and leaves their format to the virtual Decode
 * and Encode. Read loads all bytes before decoding, and Write encodes everything before it opens
 * the target, so a picture that cannot be encoded leaves an existing file untouched. Both settle
 * the path through NameFor first.
 */
#include "image/image_file.h"

#include <fcntl.h>

#include "image/image_limits.h"
#include "image/image_trace.h"
#include "platform/file_system.h"

namespace vorn::image {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  platform::FileHandle file(platform::Files().Open(path, O_RDONLY));
  platform::FileStatus status;
  // The status is taken from the open descriptor, so type and size belong to the very file that is
  // read. Directories and pipes fail the regular-file test.
  if (!file.IsOpen() || platform::Files().StatOpen(file.Fd(), status) != 0 || !status.IsRegular()) return false;
  if (status.size > kMaxFileBytes) {
    VORN_IMAGE_TRACE_LINE("%s: picture file too large", path.c_str());
    return false;
  }
  out.resize(static_cast<size_t>(status.size));
  const int64_t got = platform::ReadFully(file.Fd(), out.data(), out.size(), 0);
  if (got < 0) return false;
  out.resize(static_cast<size_t>(got));  // a file that shrank meanwhile is read as it now is
  return true;
}

bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  platform::FileHandle file(platform::Files().Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  // Closed here, so that a failing close (a full disk) is seen.
  return file.IsOpen() && platform::WriteAll(file.Fd(), bytes.data(), bytes.size()) && file.Close();
}

const std::string& CImageImplFile::NameFor(const std::string& fileName) {
  // A given name is stored before any file access, so it stays the picture's name even if the read
  // or write then fails.
  if (!fileName.empty()) m_fileName = fileName;
  return m_fileName;
}

int CImageImplFile::Read(const std::string& fileName) {
  const std::string& path = NameFor(fileName);
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, data)) {
    VORN_IMAGE_TRACE_LINE("%s: cannot read the picture file", path.c_str());
    return 0;
  }
  if (Decode(data)) return 1;
  VORN_IMAGE_TRACE_LINE("%s: not a picture this reader accepts", path.c_str());
  return 0;
}

int CImageImplFile::Write(const std::string& fileName) {
  const std::string& path = NameFor(fileName);
  std::vector<uint8_t> data;
  if (!Encode(data)) return 0;
  if (WriteWholeFile(path, data)) return 1;
  VORN_IMAGE_TRACE_LINE("%s: cannot write the picture file", path.c_str());
  return 0;
}

}  // namespace vorn::image
