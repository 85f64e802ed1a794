#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>

#include "platform/program_path.h"

namespace vorn::platform {

namespace {

// dlerror() both reads and clears the thread's last error; it may be null
// when the loader recorded nothing.
std::string TakeLoaderError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown loader error";
}

}  // namespace

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    m_handle = std::exchange(other.m_handle, nullptr);
    m_path = std::move(other.m_path);
    m_error = std::move(other.m_error);
  }
  return *this;
}

bool DynamicLibrary::Open(const std::string& name) {
  Close();
  m_error.clear();
  if (name.empty()) {
    m_error = "cannot load a library without a name";
    return false;
  }
  // Plug-ins ship beside the programs that load them, and a bare name given
  // to dlopen would never look there (it searches LD_LIBRARY_PATH, the
  // cache and the system folders only).
  std::string candidate = name;
  if (name.find('/') == std::string::npos) {
    const std::string folder = ProgramFolder();
    if (!folder.empty()) {
      std::string beside = folder + (folder == "/" ? "" : "/") + name;
      if (access(beside.c_str(), F_OK) == 0) candidate = std::move(beside);
    }
  }
  dlerror();
  m_handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr) {
    m_error = "cannot load library '" + candidate + "': " + TakeLoaderError();
    return false;
  }
  m_path = std::move(candidate);
  return true;
}

void DynamicLibrary::Close() {
  if (m_handle != nullptr) dlclose(m_handle);
  m_handle = nullptr;
  m_path.clear();
}

void* DynamicLibrary::Symbol(const char* symbol_name) {
  if (m_handle == nullptr) {
    m_error = "no library is loaded";
    return nullptr;
  }
  if (symbol_name == nullptr || *symbol_name == '\0') {
    m_error = "no symbol name given";
    return nullptr;
  }
  // A symbol's value may legitimately be null, so the error state, not
  // the result, tells whether the look-up failed.
  dlerror();
  void* address = dlsym(m_handle, symbol_name);
  if (const char* text = dlerror()) {
    m_error = "symbol '" + std::string(symbol_name) + "' not found in '" + m_path + "': " + text;
    return nullptr;
  }
  m_error.clear();
  return address;
}

}  // namespace vorn::platform
