// The two entry points of the HTML handler plug-in.
#include "html/html_wrapper.h"
#include "support/handler/doc_handler_map.h"

namespace {

// One handler object per (document type, configuration path); emptied
// when the library is unloaded.
VornWrapperMap& Wrappers() {
  static VornWrapperMap map;
  return map;
}

}  // namespace

VORN_HANDLER_EXPORT VornTHWrapper* GetWrapper(const char* configurationPath, int documentType) {
  return Wrappers().Get<vorn::html::VornHTMLWrapper>(configurationPath, documentType);
}

VORN_HANDLER_EXPORT void ReleaseWrapper(VornTHWrapper* wrapper) { Wrappers().Release(wrapper); }

VORN_EXPORT_INTERFACE_VERSION(VornHandlerVersion, kVornHandlerVersion)
