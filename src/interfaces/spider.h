#pragma once
// The interface through which the update manager drives one spider of the
// spider plug-in (libspider.so). The plug-in exports, with C linkage:
//   CSpider* GetSpider();            a new spider
//   void ReleaseSpider(CSpider*);    deletes it (null is ignored)
// and the object is used through the virtual operations below, in this slot
// order. Nothing may throw across them.
#include <cstdint>
#include <string>

#include "interfaces/plugin.h"

// The spider interface version (export "VornSpiderVersion").
inline constexpr int32_t kVornSpiderVersion = 4;

class CTaskInfoArray;

// After Run: what the crawl tried and what it lost, for the update's
// outcome. A page is lost when the crawl tried it and got no page, whatever
// the cause: an HTTP answer that gives none (any 4xx but 404 and 410, any
// 5xx, 429/502/503/504 still busy after the waits), a redirect loop or a
// redirect past the limit or without a location, the page's time limit, a
// refused or reset connection, an answer cut short or not decodable, or a
// cause of this computer. 404 and 410 are pages the site removed: counted
// apart (`removed`). Robots rules, filters and pages skipped on purpose
// (not text, UTF-16, too large) lose none.
struct CSpiderTally {
  int32_t tried = 0;        // addresses whose downloads have ended (saved or not)
  int32_t lost = 0;         // of them, those lost
  std::string causes;       // their causes with counts ("answer cut short: 3; ..."), most first, then by name
  bool cutByLimit = false;  // stopped at Max Files, Max Disk, Min Disk Left or Max Time
  int32_t tooLarge = 0;     // documents skipped for Max Document Size
  int64_t maxDocumentKb = 0;
  int32_t removed = 0;      // addresses answered 404 or 410
};

class CSpider {
 public:
  virtual ~CSpider() = default;
  // Reads the spider definition file; non-zero on success.
  virtual int LoadSettings(const std::string& spdPath) = 0;
  // The folder the documents are downloaded into.
  virtual std::string GetBaseDirectory() = 0;
  // Downloads; the number of files downloaded.
  virtual int Run() = 0;
  // Writes the map from local paths to URLs into the project's configuration.
  virtual int SavePath2URL(const std::string& cfgPath) {
    (void)cfgPath;
    return 1;
  }
  // The running download tasks (unless keep, the array is emptied first).
  virtual void GetRunningTasks(CTaskInfoArray& list, int keep) {
    (void)list;
    (void)keep;
  }
  virtual int32_t GetMaxFiles() { return m_maxFiles; }
  virtual void SetMaxFiles(int32_t maxFiles) { m_maxFiles = maxFiles; }
  // Stops the run as soon as it can (any thread).
  virtual void Abort() {}
  // After Run: why it failed ("" when it did not, or cannot say), in one
  // line for the project's status.
  virtual std::string GetFailureReason() { return {}; }
  // After Run: the limits it stopped at, with their figures ("" when none).
  // Documents skipped for their size are no limit: they are in GetTally.
  virtual std::string GetLimitsReached() { return {}; }
  // After Run: its tally (see CSpiderTally).
  virtual CSpiderTally GetTally() { return {}; }

  int32_t m_maxFiles = 0;   // 0: no limit
  std::string m_logSource;  // the log name of the spider's messages ("" : "Orvex Spider")
};

using VornGetSpiderFn = CSpider* (*)();
using VornReleaseSpiderFn = void (*)(CSpider*);
