#pragma once
// VornHandlerLibrary: a caller's binding of a document-handler library.
//
// The indexer and the search server's open database find the library of a
// document format in the settings store ("Divezov Uzoro\<format>", value
// "Path"; a bare file name is looked up in the running program's folder
// first), load it and look up its two exports. The messages to give for a
// failure are the caller's; Status and GetError say what went wrong.
//
//   VornHandlerLibrary library;
//   if (library.Load("HTML")) {
//     VornTHWrapper* handler = library.GetWrapper(cfgPath, type);
//     ... handler->GetIndexingParser() ... handler->FreeIndexingParser(p) ...
//     library.ReleaseWrapper(handler);
//   }                          // the library is unloaded with the object
//
// Every handler object must be released (and every parser given back)
// before the library is unloaded.
//
// Threads: Load and Unload belong to one thread; GetWrapper and
// ReleaseWrapper may be called from any thread while the library is loaded.
#include <string>

#include "platform/dynamic_library.h"
#include "support/handler/doc_handler.h"

class VornHandlerLibrary {
 public:
  enum Status : int {
    kNotLoaded = 0,     // nothing tried yet, or unloaded
    kLoaded = 1,
    kNoPath = 2,        // the format has no path, or an empty one
    kCannotLoad = 3,    // the file could not be loaded
    kMissingExport = 4,  // "GetWrapper" or "ReleaseWrapper" is missing
    kWrongVersion = 5    // built for another version of the handler interface
  };

  VornHandlerLibrary() = default;
  VornHandlerLibrary(const VornHandlerLibrary&) = delete;
  VornHandlerLibrary& operator=(const VornHandlerLibrary&) = delete;
  ~VornHandlerLibrary() = default;

  // Loads the library registered for the format. 1 on success; 0 with the
  // status and error text set (a library lacking an export is unloaded).
  int Load(const std::string& format);
  // Loads a library file directly.
  int LoadFile(const std::string& path);
  void Unload();

  bool IsLoaded() const { return m_status == kLoaded; }
  Status GetStatus() const { return m_status; }
  // The library path from the settings store (or as given to LoadFile).
  const std::string& GetPath() const { return m_path; }
  // Why the last Load failed (the system's text, or which export is
  // missing); empty after a success.
  const std::string& GetError() const { return m_error; }

  // The library's exports; null (nothing done) while not loaded.
  VornTHWrapper* GetWrapper(const std::string& configurationPath, int documentType) const;
  void ReleaseWrapper(VornTHWrapper* wrapper) const;

 private:
  vorn::platform::DynamicLibrary m_library;
  Status m_status = kNotLoaded;
  std::string m_path;
  std::string m_error;
  VornGetWrapperFn m_getWrapper = nullptr;
  VornReleaseWrapperFn m_releaseWrapper = nullptr;
};
