#pragma once
// VornWrapperMap: the handler library's side of GetWrapper / ReleaseWrapper.
//
// A handler library keeps one map (a function-local static, say) and
// exports:
//
//   VORN_HANDLER_EXPORT VornTHWrapper* GetWrapper(const char* cfg, int type) {
//     return Map().Get<MyWrapper>(cfg, type);
//   }
//   VORN_HANDLER_EXPORT void ReleaseWrapper(VornTHWrapper* wrapper) {
//     Map().Release(wrapper);
//   }
//
// The map keeps one handler object per (document type, configuration path
// exactly as passed) and counts the GetWrapper calls for it. ReleaseWrapper
// counts one down (never below 0); the object is deleted once the count is
// 0 and no index or highlight parser of it is out (NoMoreOwners), so the
// indexer and the server's open database may hold the same object at once.
// An object kept for its parsers is deleted by the first ReleaseWrapper
// after they were given back.
//
// Neither call lets an exception out: a handler that cannot be made (a
// missing or empty "FTD", a bad configuration, no memory) gives null.
//
// Threads: both calls may come from any thread; a mutex guards the map.
// The map's lock is taken before a handler's own lock, never after it.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "support/handler/doc_handler.h"

class VornWrapperMap {
 public:
  // Makes a handler object: a constructor call, then Initialize.
  using Factory = VornTHWrapper* (*)(const std::string& configurationPath, int documentType);

  VornWrapperMap() = default;
  VornWrapperMap(const VornWrapperMap&) = delete;
  VornWrapperMap& operator=(const VornWrapperMap&) = delete;
  // Handler objects still mapped are deleted with the map (the library is
  // being unloaded; nobody may use them any more).
  ~VornWrapperMap();

  // The object for the pair, made with make on the first call; null for a
  // null path, or when make fails (throws or gives null).
  VornTHWrapper* Get(const char* configurationPath, int documentType, Factory make) noexcept;
  // The same with W's (path, type) constructor followed by Initialize.
  template <class W>
  VornTHWrapper* Get(const char* configurationPath, int documentType) noexcept {
    return Get(configurationPath, documentType, &Make<W>);
  }
  // Gives one Get back; see the file comment. A null or unknown object is
  // ignored.
  void Release(VornTHWrapper* wrapper) noexcept;

  // Number of objects mapped.
  std::size_t Size() const;

 private:
  template <class W>
  static VornTHWrapper* Make(const std::string& configurationPath, int documentType) {
    auto wrapper = std::make_unique<W>(configurationPath, documentType);
    wrapper->Initialize();
    return wrapper.release();
  }

  struct Entry {
    std::unique_ptr<VornTHWrapper> wrapper;
    int count = 0;
  };
  mutable std::mutex m_lock;
  std::map<std::pair<int, std::string>, Entry> m_entries;
};
