#include "platform/program_path.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace vorn::platform {

std::string ProgramPath() {
  // readlink does not report truncation, so grow the buffer until the
  // result is shorter than it.
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ProgramFolder() {
  const std::string path = ProgramPath();
  return path.empty() ? std::string() : FolderOf(path);
}

std::string ModulePath(const void* address) {
  Dl_info info{};
  link_map* module = nullptr;
  if (address == nullptr || dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
      module == nullptr)
    return {};
  // The main program's entry has an empty name (dli_fname would be argv[0],
  // which depends on how and from where the program was started).
  if (module->l_name == nullptr || *module->l_name == '\0') return ProgramPath();
  // A library's name is the one it was loaded under, possibly relative.
  if (char* resolved = realpath(module->l_name, nullptr)) {
    std::string path(resolved);
    free(resolved);
    return path;
  }
  return module->l_name;
}

std::string ModuleFolder(const void* address) {
  const std::string path = ModulePath(address);
  return path.empty() ? std::string() : FolderOf(path);
}

}  // namespace vorn::platform
