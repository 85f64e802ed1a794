/*
 * Binds a handler library in two steps: Load turns a format into a path, and LoadFile opens that
 * path, looks up both exports and checks the interface version. The two export pointers end up
 * both set or both null, so GetWrapper and ReleaseWrapper test only their own. A failure after
 * opening closes the library again but keeps the status and error text.
 */
#include "support/handler/doc_handler_library.h"

#include "support/util/registry.h"

int VornHandlerLibrary::Load(const std::string& format) {
  Unload();
  std::string path;
  if (!GetTalkingHeadPath(format, path) || path.empty()) {
    m_status = kNoPath;
    m_error = "no library is registered for the format '" + format + "'";
    return 0;
  }
  return LoadFile(path);
}

int VornHandlerLibrary::LoadFile(const std::string& path) {
  Unload();
  m_path = path;
  if (!m_library.Open(path)) {
    m_status = kCannotLoad;
    m_error = m_library.ErrorMessage();
    return 0;
  }
  m_getWrapper = m_library.Function<VornTHWrapper*(const char*, int)>("GetWrapper");
  // After a failed first lookup the second is skipped, so the error text read below still tells of
  // GetWrapper.
  if (m_getWrapper != nullptr) {
    m_releaseWrapper = m_library.Function<void(VornTHWrapper*)>("ReleaseWrapper");
  }
  if (m_getWrapper == nullptr || m_releaseWrapper == nullptr) {
    m_error = m_library.ErrorMessage();
    m_library.Close();
    m_getWrapper = nullptr;
    m_releaseWrapper = nullptr;
    m_status = kMissingExport;
    return 0;
  }
  if (!CheckInterfaceVersion(m_library, "VornHandlerVersion", kVornHandlerVersion, &m_error)) {
    m_library.Close();
    m_getWrapper = nullptr;
    m_releaseWrapper = nullptr;
    m_status = kWrongVersion;
    return 0;
  }
  m_status = kLoaded;
  m_error.clear();
  return 1;
}

void VornHandlerLibrary::Unload() {
  // The pointers lead into the library's code, so they are cleared before it closes.
  m_getWrapper = nullptr;
  m_releaseWrapper = nullptr;
  m_library.Close();
  m_status = kNotLoaded;
  m_error.clear();
}

VornTHWrapper* VornHandlerLibrary::GetWrapper(const std::string& configurationPath, int documentType) const {
  return m_getWrapper != nullptr ? m_getWrapper(configurationPath.c_str(), documentType) : nullptr;
}

void VornHandlerLibrary::ReleaseWrapper(VornTHWrapper* wrapper) const {
  if (m_releaseWrapper != nullptr && wrapper != nullptr) m_releaseWrapper(wrapper);
}
