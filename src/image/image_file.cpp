#include "image/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "image/image_limits.h"
#include "image/image_trace.h"

namespace vorn::image {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return m_fd; }
  // Closes now, so that a failing close (a full disk) is seen.
  bool Close() {
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int m_fd;
};

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
    VORN_IMAGE_TRACE_LINE("%s: picture file too large", path.c_str());
    return false;
  }
  out.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd.Get(), out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);  // a file that shrank meanwhile is read as it now is
  return true;
}

bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.Get() < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return fd.Close();
}

}  // namespace vorn::image

const std::string& CImageImplFile::NameFor(const std::string& fileName) {
  if (!fileName.empty()) m_fileName = fileName;
  return m_fileName;
}

int CImageImplFile::Read(const std::string& fileName) {
  const std::string& path = NameFor(fileName);
  std::vector<uint8_t> data;
  if (!vorn::image::ReadWholeFile(path, data)) {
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
  if (vorn::image::WriteWholeFile(path, data)) return 1;
  VORN_IMAGE_TRACE_LINE("%s: cannot write the picture file", path.c_str());
  return 0;
}
