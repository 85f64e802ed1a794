// The plug-in's two entry points; nothing else leaves libspider.so.
#include "spider/vorn_spider.h"

#define VORN_EXPORT extern "C" __attribute__((visibility("default")))

VORN_EXPORT CSpider* GetSpider() {
  try {
    return new vorn::spider::VornSpider();
  } catch (...) {
    return nullptr;
  }
}

VORN_EXPORT void ReleaseSpider(CSpider* spider) {
  delete spider;  // null is ignored
}
