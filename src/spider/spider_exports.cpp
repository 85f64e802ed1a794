// The plug-in's entry points; nothing else leaves libspider.so.
#include "interfaces/spider.h"
#include "spider/vorn_spider.h"

VORN_EXPORT_INTERFACE_VERSION(VornSpiderVersion, kVornSpiderVersion)

VORN_PLUGIN_EXPORT CSpider* GetSpider() {
  try {
    return new vorn::spider::VornSpider();
  } catch (...) {
    return nullptr;
  }
}

VORN_PLUGIN_EXPORT void ReleaseSpider(CSpider* spider) {
  delete spider;  // null is ignored
}
