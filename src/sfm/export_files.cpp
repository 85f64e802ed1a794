/*
 * Reads, writes and copies whole files through the platform layer and answers 1 or 0. A picture
 * copy passes its checks before it writes anything: the source needs a usable last path component,
 * then its first bytes must match a known picture format, and then its bytes are read whole and
 * written under that name.
 */
#include "sfm/export_files.h"

#include <fcntl.h>

#include <cstring>

#include "platform/file_system.h"

namespace vorn::calvora {

namespace files = vorn::platform;

int ReadWholeFile(const std::string& path, std::string& text) {
  text.clear();
  if (path.empty() || !files::IsRegularFile(path)) return 0;
  if (!files::ReadFile(path, text)) {
    text.clear();
    return 0;
  }
  return 1;
}

int WriteWholeFile(const std::string& path, const std::string& text) {
  return files::ReplaceFileAtomically(path, text, nullptr, 0644) ? 1 : 0;
}

bool IsPictureFile(const std::string& path) {
  files::FileStatus status;
  if (path.empty() || files::Files().Stat(path, status, false) != 0 || !status.IsRegular()) return false;
  unsigned char head[8] = {};
  files::FileHandle file(files::Files().Open(path, O_RDONLY));
  // The -1 for a file that did not open fails each length test below, as does a file shorter than
  // the signature compared.
  const int64_t got = file.IsOpen() ? files::ReadFully(file.Fd(), head, sizeof head, 0) : -1;
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return true;
  if (got >= 4 && std::memcmp(head, "GIF8", 4) == 0) return true;
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return true;
  return got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
}

std::string SafeFileName(const std::string& path) {
  // Both separators count, so "pics\a/b.png" gives "b.png", while "pics/" leaves an empty name and
  // is refused.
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

}  // namespace vorn::calvora
