#pragma once
// The options of a spider definition file (".spd") and its targets.
//
//   [Global]            Base Directory, Images, Text Only, Quit On Error,
//                       Targets (count of the "Target<i>" sections)
//   [Netiquette]        Robots.txt, Robots META tag
//   [Internet Options]  Timeout (minutes), Retries
//   [Limitations]       Max Disk (Mb), Max Time (minutes), Max Threads,
//                       Max Files, Min Disk Left (Mb), Max Document Size
//                       (Kb) (default 4096; 0: no limit), Max Redirects
//                       (per URL, default 10)
//   [Target<i>]         Root URL (required), Username, Password, Depth,
//                       Exclude Domains, Include, Exclude (";"-separated
//                       wildcards), Follow External Links, Subtree Only
// Booleans are "YES"/"NO"; a missing key takes its default.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/util/url.h"

namespace vorn::spider {

// One site to download, and the rules of the pages found there.
struct CSpiderTarget {
  VornURL rootUrl;  // with user name and password
  int subtreeOnly = 0;
  int followExternalLinks = 0;
  int32_t depth = 0;  // pages from the root: 1 the root alone, 2 it and its links, ...; 0: no limit
  std::vector<std::string> excludeDomains;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::string subtreePath;  // with Subtree Only: the root's path up to its last "/"

  // A target for another server reached from a page of `from`: that URL
  // as root, every rule of `from`, no subtree path.
  static std::unique_ptr<CSpiderTarget> ForServer(const CSpiderTarget& from, const VornURL& url);
};

struct SpiderOptions {
  std::string baseDirectory;
  int images = 0;
  int textOnly = 0;
  int quitOnError = 0;
  int robotsTxt = 0;
  int robotsMeta = 0;
  int32_t maxTimeMinutes = 0;
  int64_t maxDiskMb = 0;
  int32_t maxThreads = 10;
  int64_t minDiskLeftMb = 0;
  int32_t timeoutMinutes = 5;
  int32_t retries = 2;
  int32_t maxFiles = 0;
  int64_t maxDocumentKb = 4096;  // one document's bytes; 0: no limit
  int32_t maxRedirects = 10;     // redirects followed from one URL
};

// The thread count the spider uses: the server's "MaxSpiderThreads" when
// not 0, else the file's; 0 or less means 10; never above 64.
inline constexpr int32_t kDefaultThreads = 10;
inline constexpr int32_t kMaxThreadsCap = 64;
int32_t EffectiveThreads(uint32_t serverValue, int32_t fileValue);

// Reads the file into options (every option replaced, file values or
// defaults) and appends its usable targets. A target section without a
// usable "Root URL" is skipped. `serverTimeout` and `serverThreads` are
// the server's "HttpTimeout" and "MaxSpiderThreads" (0: the file decides).
// A number of the file outside its range (below 0; Max Threads below 0 or
// above 64) is used as the nearest value the spider takes, and `adjusted`
// gets a line for it with the value read and the value used
// ("[Internet Options] Retries=-2 is below 0; 0 is used").
void ReadSpiderDefinition(const std::string& path, uint32_t serverTimeout, uint32_t serverThreads,
                          SpiderOptions& options, std::vector<std::unique_ptr<CSpiderTarget>>& targets,
                          std::vector<std::string>* adjusted = nullptr);

// The pieces of a ";"-separated list, empty ones dropped.
std::vector<std::string> SplitPatterns(const std::string& text);

}  // namespace vorn::spider
