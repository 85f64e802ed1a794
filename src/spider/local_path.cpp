#include "spider/local_path.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

#include "platform/error_text.h"
#include "spider/text_bytes.h"
#include "support/project/doc_dictionary.h"
#include "platform/file_system.h"

namespace vorn::spider {
namespace {

constexpr size_t kMaxComponent = 255;

bool IsHostByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// A host name, or an IPv6 address in its brackets ("[::1]", as a Starting
// URL may give it): either is one folder name that stays inside the base.
bool ValidHost(const std::string& host) {
  if (host.empty() || host.size() > kMaxComponent || host[0] == '.') return false;
  if (host.front() == '[') {
    return host.size() > 2 && host.back() == ']' &&
           host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  }
  for (const char c : host) {
    if (!IsHostByte(c)) return false;
  }
  return true;
}

bool MustEscape(unsigned char byte) {
  return byte <= 0x20 || byte == 0x7F || std::string_view("\\:*?\"<>|%").find(static_cast<char>(byte)) !=
                                             std::string_view::npos;
}

// The path's components, escaped; false when one is "." or "..".
bool EscapedPath(const std::string& path, std::string& out) {
  size_t begin = 1;  // after the leading "/"
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string_view component(path.data() + begin, end - begin);
    if (component == "." || component == "..") return false;
    out += '/';
    out += PercentEscape(component, MustEscape);
    begin = end + 1;
  }
  return true;
}

bool TooLong(const std::string& name) {
  if (name.size() >= PATH_MAX || !CVornFileDict::IsPathStorable(name)) return true;
  size_t begin = 0;
  while (begin < name.size()) {
    size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    if (end - begin > kMaxComponent) return true;
    begin = end + 1;
  }
  return false;
}

// A rename that never replaces an existing name.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  return vorn::platform::Files().Rename(from, to, false) == 0;
}

LocalPlacement Failure(int message, const std::string& name, int error) {
  LocalPlacement placement;
  placement.message = message;
  placement.name = name;
  placement.error = vorn::platform::ErrorText(error);
  placement.errorNumber = error;
  return placement;
}

// The ";parameters" and "?query" of a URL in a file name: "/" and the bytes
// a file name should not hold escaped.
bool MustEscapeInVariant(unsigned char byte) { return byte == '/' || MustEscape(byte); }

// 16 hexadecimal digits of the variant's 64-bit FNV-1a digest.
std::string VariantDigest(std::string_view variant) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : variant) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string digits(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[static_cast<size_t>(i)] = kHex[hash & 15];
  return digits;
}

// Makes every folder of `file` after the first `keep` bytes; a file moved
// aside to make way for a folder is noted in `placement.moved`.
bool MakeFolders(const std::string& file, size_t keep, LocalPlacement& placement) {
  for (size_t slash = file.find('/', keep + 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    if (file[slash - 1] == '/') continue;
    const std::string folder = file.substr(0, slash);
    vorn::platform::FileStatus info;
    if (vorn::platform::Files().Stat(folder, info, false) == 0) {
      if (info.IsFolder()) continue;
      // A page saved earlier under this name gives way to the folder.
      for (int n = 1; n <= kMaxFolderRenames; ++n) {
        const std::string aside = folder + "[" + std::to_string(n) + "]";
        if (RenameNoReplace(folder, aside)) {
          placement.moved.emplace_back(folder, aside);
          break;
        }
      }
    }
    if (vorn::platform::Files().MakeFolder(folder, 0777) != 0) {
      // Another task may have made it meanwhile; anything else in its place
      // fails.
      const int error = errno;
      if (error == EEXIST && vorn::platform::IsFolder(folder)) continue;
      const auto moved = std::move(placement.moved);
      placement = Failure(1, folder, error);
      placement.moved = moved;
      return false;
    }
  }
  return true;
}

// A failure that still tells which files were moved aside before it.
LocalPlacement Keep(LocalPlacement& made, LocalPlacement failure) {
  failure.moved = std::move(made.moved);
  return failure;
}

}  // namespace

std::string LocalName(const std::string& base, const std::string& host, const std::string& path,
                      const std::string& variant) {
  if (base.empty() || !ValidHost(host) || path.empty() || path[0] != '/') return {};
  if (path.find('\0') != std::string::npos) return {};
  std::string name = base;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  name += "/" + host;
  if (!EscapedPath(path, name)) return {};
  if (name.back() == '/') name += "default.html";
  if (variant.empty()) return name;
  // The variant goes before the extension, so that the file keeps the type
  // its name tells; a variant too long for a name is written as its digest.
  const size_t lastSlash = name.rfind('/');
  const size_t lastDot = name.rfind('.');
  const size_t split = lastDot != std::string::npos && lastDot > lastSlash ? lastDot : name.size();
  const std::string escaped = PercentEscape(variant, MustEscapeInVariant);
  std::string withVariant = name.substr(0, split) + escaped + name.substr(split);
  if (name.size() - lastSlash + escaped.size() > kMaxComponent) {
    withVariant = name.substr(0, split) + "%3F" + VariantDigest(variant) + name.substr(split);
  }
  return withVariant;
}

LocalPlacement PlaceLocalFile(const std::string& base, const std::string& host, const std::string& path,
                              const std::string& variant) {
  const std::string name = LocalName(base, host, path, variant);
  if (name.empty()) return Failure(12, base + "/" + host + path, EINVAL);
  if (TooLong(name)) return Failure(12, name, ENAMETOOLONG);
  std::string root = base;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  LocalPlacement placement;
  if (!MakeFolders(name, root.size(), placement)) return placement;
  const size_t lastSlash = name.rfind('/');
  if (!platform::IsInsideFolder(name.substr(0, lastSlash), root, true)) {
    LocalPlacement outside = Keep(placement, Failure(12, name, EACCES));
    outside.errorNumber = 0;  // the page's name leads out, not a fault of the disk
    return outside;
  }

  const size_t lastDot = name.rfind('.');
  const size_t split = lastDot != std::string::npos && lastDot > lastSlash ? lastDot : name.size();
  const std::string stem = name.substr(0, split);
  const std::string extension = name.substr(split);
  std::string candidate = name;
  for (int n = 1; n <= 2 * kMaxNameTries; n += 2) {
    const int fd = vorn::platform::Files().Open(candidate, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      vorn::platform::Files().Close(fd);
      placement.path = candidate;
      return placement;
    }
    if (errno != EEXIST) return Keep(placement, Failure(12, candidate, errno));
    candidate = stem + "[" + std::to_string(n) + "]" + extension;
    if (TooLong(candidate)) return Keep(placement, Failure(12, candidate, ENAMETOOLONG));
  }
  return Keep(placement, Failure(12, name, EEXIST));
}

}  // namespace vorn::spider
