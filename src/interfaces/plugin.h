#pragma once
// What every plug-in interface shares: the export marker and the version
// check.
//
// Each interface header names one more C export, "Vorn<Interface>Version",
// which a plug-in defines with VORN_EXPORT_INTERFACE_VERSION and which
// returns the interface version the plug-in was built against. A loader
// calls CheckInterfaceVersion right after loading and refuses a library
// whose export is missing or gives another number: its objects would be
// laid out differently from what the loader calls through.
//
// Raise an interface's version whenever a change to its header alters the
// layout or meaning of anything that crosses the library boundary (a
// virtual function added, removed or reordered, a member added to a
// shared class, an export's signature changed).
#include <cstdint>
#include <string>

#include "platform/dynamic_library.h"

// C name and default visibility: plug-ins hide every other symbol.
#define VORN_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// Defines the version export of one interface in a plug-in, e.g.
//   VORN_EXPORT_INTERFACE_VERSION(VornIndexerVersion, kVornIndexerVersion)
#define VORN_EXPORT_INTERFACE_VERSION(symbol, version) \
  VORN_PLUGIN_EXPORT int32_t symbol() { return (version); }

using VornInterfaceVersionFn = int32_t (*)();

// True when the loaded library exports `symbol` and it answers `expected`.
// Otherwise false, with *error (when given) saying which library and why.
inline bool CheckInterfaceVersion(vorn::platform::DynamicLibrary& library, const char* symbol,
                                  int32_t expected, std::string* error) {
  auto version = library.Function<int32_t()>(symbol);
  std::string why;
  if (version == nullptr) {
    why = "it has no " + std::string(symbol) + " export (not a plug-in of this version of the system)";
  } else if (int32_t found = version(); found != expected) {
    why = "it was built for interface version " + std::to_string(found) + ", this program needs " +
          std::to_string(expected);
  } else {
    return true;
  }
  if (error != nullptr) *error = "the library " + library.Path() + " can't be used: " + why;
  return false;
}
