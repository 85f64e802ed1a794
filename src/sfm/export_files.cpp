#include "sfm/export_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace calvora {

int ReadWholeFile(const std::string& path, std::string& text) {
  text.clear();
  struct stat info{};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return 0;
  text = buffer.str();
  return 1;
}

int WriteWholeFile(const std::string& path, const std::string& text) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string temp = folder + "/.export-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return 0;
  bool ok = ::fchmod(fd, 0644) == 0;
  size_t written = 0;
  while (ok && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else written += static_cast<size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return 1;
  ::unlink(temp.c_str());
  return 0;
}

bool IsPictureFile(const std::string& path) {
  struct stat info{};
  if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  unsigned char head[8] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::streamsize got = in.gcount();
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return true;
  if (got >= 4 && std::memcmp(head, "GIF8", 4) == 0) return true;
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return true;
  return got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
}

std::string SafeFileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  return name;
}

int CopyPictureInto(const std::string& picture, const std::string& folder) {
  const std::string name = SafeFileName(picture);
  if (name.empty() || !IsPictureFile(picture)) return 0;
  std::string bytes;
  return ReadWholeFile(picture, bytes) && WriteWholeFile(folder + "/" + name, bytes) ? 1 : 0;
}

}  // namespace calvora
