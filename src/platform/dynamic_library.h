#pragma once
// Loading shared libraries (plug-ins) at run time.
#include <string>

namespace vorn::platform {

// One loaded shared library; the library is closed when the object dies.
// Move-only. Not safe to share between threads while Open or Close runs.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  // Opens at once; check IsOpen() and ErrorMessage().
  explicit DynamicLibrary(const std::string& name) { Open(name); }
  ~DynamicLibrary() { Close(); }
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Closes any library held, then loads `name` with every symbol bound at
  // once (RTLD_NOW | RTLD_LOCAL). A bare file name (no "/") is looked up
  // first in the folder of the running program, then by the system's
  // normal search; a name with "/" is used as given. Returns true when
  // loaded; on failure ErrorMessage() says which file and why.
  bool Open(const std::string& name);

  // Unloads the library (its symbols become invalid). Harmless when closed.
  void Close();

  bool IsOpen() const { return m_handle != nullptr; }

  // Address of an exported symbol, or null (ErrorMessage() then says why).
  void* Symbol(const char* symbol_name);

  // A typed view of an exported function: Function<int(const char*)>("DoIndexing").
  template <typename Signature>
  Signature* Function(const char* symbol_name) {
    return reinterpret_cast<Signature*>(Symbol(symbol_name));
  }

  // The file actually opened (the program-folder candidate or the name as
  // given); empty while closed.
  const std::string& Path() const { return m_path; }

  // The text of the last failure of Open or Symbol; empty after a success.
  const std::string& ErrorMessage() const { return m_error; }

 private:
  void* m_handle = nullptr;
  std::string m_path;
  std::string m_error;
};

}  // namespace vorn::platform
