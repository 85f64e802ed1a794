/*
 * Loads the server settings from the store into one object, hands them out to other threads and
 * stores changed values back. A setter changes its field and sets a bit in m_changed, and
 * WriteChangedValues stores just the values whose bit is set. The process's one object comes from
 * ProcessSingle, which triggers that write-back as the process ends. Numbers are atomics and the
 * CGI strings share a lock. The other strings have none, because only construction and copying
 * write them, so an object must not be assigned to while other threads read it.
 */
#include "support/runtime/server_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "support/util/registry.h"
#include "support/runtime/runtime_registry.h"
#include "support/runtime/runtime_single.h"
#include "support/runtime/trace.h"
#include "platform/file_system.h"

namespace {

constexpr uint32_t kTraceMask = 0x80;
constexpr uint32_t kTraceLevel = 2;
// A stored string longer than this counts as unreadable, and the field keeps its default.
constexpr size_t kMaxStringLength = 260;

// Runs during teardown, when GetTheObject already returns null, so it must work on the reference
// it is given.
void WriteBackAtExit(OrvexConfig& config) { config.WriteChangedValues(); }

bool ReadString(const std::string& name, std::string& value) {
  return vorn::support::ReadSetting(CVornRegistry::ORVEX_SERVER, name, value, kMaxStringLength);
}

// Reads into a plain number first and touches the atomic only on success, so a missing value
// leaves the default in place, such as the 200 of m_maxWildExpansions.
bool ReadNumber(const std::string& name, std::atomic<uint32_t>& value) {
  uint32_t number = 0;
  if (!vorn::support::ReadSetting(CVornRegistry::ORVEX_SERVER, name, number)) return false;
  value.store(number);
  return true;
}

// Only A to Z are lowered, whatever the locale, so "Shop.CFG" matches. The length check keeps the
// substr start from wrapping below zero; ".cfg" alone is long enough and matches too.
bool EndsWithCfg(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return tail == ".cfg";
}

}  // namespace

OrvexConfig* OrvexConfig::Singleton::GetTheObject() {
  // The lambda runs at most once per process; later calls only return the pointer. Nothing it runs
  // may call GetTheObject again, since that would re-enter the same call_once.
  return vorn::support::ProcessSingle<OrvexConfig, &WriteBackAtExit>::Get([] {
    // The trace first, so that it outlives the write-back that traces.
    VornTrace::GetTracer();
    return std::make_unique<OrvexConfig>();
  });
}

OrvexConfig::OrvexConfig() {
  ReadString(CVornRegistry::DBROOT, m_dbRoot);
  ReadString(CVornRegistry::TMPROOT, m_tempRoot);
  ReadString(CVornRegistry::HTMLROOT, m_htmlRoot);
  ReadString(CVornRegistry::HTMLDIR, m_htmlDir);
  ReadString(CVornRegistry::APPDATA_DIR, m_appDataDir);
  ReadString(CVornRegistry::WEBTHEMES_DIR, m_webThemesDir);
  ReadString(CVornRegistry::CGIROOT, m_cgiRoot);
  if (!ReadString(CVornRegistry::DEFLANG, m_defaultLang))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default language from registry\n");

  if (!ReadNumber(CVornRegistry::DEFRTL, m_defaultRtl))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default RTL from registry\n");
  if (!ReadNumber(CVornRegistry::MAX_SPIDER_THREADS, m_maxSpiderThreads))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default SPIDERING from registry\n");
  if (!ReadNumber(CVornRegistry::ADMIN_PORT, m_adminPort))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default AdminPort from registry\n");
  ReadNumber(CVornRegistry::QUERY_PORT, m_queryPort);
  if (!ReadNumber(CVornRegistry::DEFDUMP, m_defaultDump))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default DUMP from registry\n");
  if (!ReadNumber(CVornRegistry::SERVICE, m_service))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read run-as-service from registry\n");
  if (!ReadNumber(CVornRegistry::QUENDAL, m_standalone))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read standalone info from registry\n");
  ReadNumber(CVornRegistry::MAX_THREADS, m_maxThreads);
  ReadNumber(CVornRegistry::MAX_WILD_EXPANSIONS, m_maxWildExpansions);  // stays 200 when missing
  ReadNumber(CVornRegistry::MAX_WAIT, m_maxWaitSec);
  ReadNumber(CVornRegistry::HTTP_TIMEOUT, m_httpTimeout);
  // The log level lives under the log's key, so ReadNumber, which is tied to the server key, does
  // not serve here. The value is taken as stored, without the mapping that SetSpyLevel does.
  uint32_t spy_level = 0;
  if (vorn::support::ReadSetting(CVornRegistry::LOG_KEY, CVornRegistry::DEFSPYLEVEL, spy_level))
    m_spyLevel = spy_level;
  else
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default SpyLevel from registry\n");

  // Derives the program URLs from the root just read. The setter also sets kChangedCGIRoot, so the
  // marks must be cleared after this call; in the other order every process would write back a
  // root that nobody changed.
  SetCGIRoot(m_cgiRoot);
  m_changed = 0;  // reading is no change
}

OrvexConfig::OrvexConfig(const OrvexConfig& other) { CopyFrom(other); }

OrvexConfig& OrvexConfig::operator=(const OrvexConfig& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

OrvexConfig::~OrvexConfig() = default;

// Needs two different objects: copying an object onto itself would lock m_cgiMutex twice in one
// thread, which is why operator= tests for it first.
void OrvexConfig::CopyFrom(const OrvexConfig& other) {
  m_dbRoot = other.m_dbRoot;
  m_tempRoot = other.m_tempRoot;
  m_htmlRoot = other.m_htmlRoot;
  m_htmlDir = other.m_htmlDir;
  m_appDataDir = other.m_appDataDir;
  m_webThemesDir = other.m_webThemesDir;
  m_defaultLang = other.m_defaultLang;
  {
    // Both locks are held across the four strings, so the copy cannot pair an old root with new
    // URLs.
    std::shared_lock<std::shared_mutex> theirs(other.m_cgiMutex);
    std::unique_lock<std::shared_mutex> ours(m_cgiMutex);
    m_cgiRoot = other.m_cgiRoot;
    m_dictionaryUrl = other.m_dictionaryUrl;
    m_frameUrl = other.m_frameUrl;
    m_gallunUrl = other.m_gallunUrl;
  }
  // Atomics cannot be copied as a whole, so each number gets its own load and store. A new number
  // field has to be added to this list, or copies would keep its default.
  for (auto [to, from] : {std::pair{&m_defaultRtl, &other.m_defaultRtl}, {&m_adminPort, &other.m_adminPort},
                          {&m_queryPort, &other.m_queryPort}, {&m_defaultDump, &other.m_defaultDump},
                          {&m_spyLevel, &other.m_spyLevel}, {&m_maxThreads, &other.m_maxThreads},
                          {&m_maxSpiderThreads, &other.m_maxSpiderThreads},
                          {&m_maxWildExpansions, &other.m_maxWildExpansions},
                          {&m_maxWaitSec, &other.m_maxWaitSec}, {&m_httpTimeout, &other.m_httpTimeout},
                          {&m_service, &other.m_service}, {&m_standalone, &other.m_standalone},
                          {&m_changed, &other.m_changed}})
    to->store(from->load());
}

std::string OrvexConfig::GetCGIRoot() const {
  std::shared_lock<std::shared_mutex> guard(m_cgiMutex);
  return m_cgiRoot;
}

std::string OrvexConfig::GetDictionaryURL() const {
  std::shared_lock<std::shared_mutex> guard(m_cgiMutex);
  return m_dictionaryUrl;
}

std::string OrvexConfig::GetOrvexGetFrameURL() const {
  std::shared_lock<std::shared_mutex> guard(m_cgiMutex);
  return m_frameUrl;
}

std::string OrvexConfig::GetGallunURL() const {
  std::shared_lock<std::shared_mutex> guard(m_cgiMutex);
  return m_gallunUrl;
}

// Root and URLs change under one exclusive lock, so a reader never sees them half updated. The
// root is used as given: "/cgi" yields "/cgi/Gallun.exe", and an empty root yields "/Gallun.exe".
void OrvexConfig::SetCGIRoot(const std::string& root) {
  {
    std::unique_lock<std::shared_mutex> guard(m_cgiMutex);
    m_cgiRoot = root;
    m_dictionaryUrl = root + "/Dictionary.exe";
    m_frameUrl = root + "/OrvexGetFrame.exe";
    m_gallunUrl = root + "/Gallun.exe";
  }
  Mark(kChangedCGIRoot);
}

void OrvexConfig::SetAdminPort(uint32_t port) { Store(m_adminPort, port, kChangedAdminPort); }

void OrvexConfig::SetQueryPort(uint32_t port) { Store(m_queryPort, port, kChangedQueryPort); }

void OrvexConfig::SetDump(uint32_t hours) { Store(m_defaultDump, hours, kChangedDefDump); }

void OrvexConfig::SetMaxThreads(uint32_t count) { Store(m_maxThreads, count, kChangedMaxThreads); }

void OrvexConfig::SetMaxSpiderThreads(uint32_t count) { Store(m_maxSpiderThreads, count, kChangedMaxSpiderThreads); }

void OrvexConfig::SetMaxWaitSec(uint32_t seconds) { Store(m_maxWaitSec, seconds, kChangedMaxWait); }

void OrvexConfig::SetSpyLevel(uint32_t level) {
  m_spyLevel = (level == 0 || level > 4) ? 1 : level;
  Mark(kChangedSpyLevel);
}

int OrvexConfig::WriteChangedValues() {
  using vorn::support::WriteSetting;
  const std::string& key = CVornRegistry::ORVEX_SERVER;
  // This one load decides what the whole call writes; a mark set for another value after it waits
  // for the next call.
  const uint32_t changed = m_changed.load();
  uint32_t written = 0;
  bool all_ok = true;
  // One write per changed value, in a fixed order; a failure is traced (where
  // the operator can act on it) and the others are still tried.
  auto put = [&](uint32_t what, const std::string& folder, const std::string& name, const auto& value,
                 const char* failure) {
    if (!(changed & what)) return;
    if (WriteSetting(folder, name, value)) {
      written |= what;
    } else {
      all_ok = false;
      // A null failure text leaves the failure untraced, but the return value still reports it.
      if (failure) VORN_TRACE(kTraceMask, kTraceLevel, "%s", failure);
    }
  };
  put(kChangedMaxSpiderThreads, key, CVornRegistry::MAX_SPIDER_THREADS, GetMaxSpiderThreads(),
      "Cannot write SPIDERING to registry\n");
  put(kChangedAdminPort, key, CVornRegistry::ADMIN_PORT, GetAdminPort(), "Cannot write AdminPort to registry\n");
  put(kChangedQueryPort, key, CVornRegistry::QUERY_PORT, GetQueryPort(), nullptr);
  put(kChangedDefDump, key, CVornRegistry::DEFDUMP, GetDefaultDump(), "Cannot write DUMP from registry\n");
  put(kChangedCGIRoot, key, CVornRegistry::CGIROOT, GetCGIRoot(), nullptr);
  put(kChangedMaxThreads, key, CVornRegistry::MAX_THREADS, GetMaxThreads(), nullptr);
  put(kChangedMaxWait, key, CVornRegistry::MAX_WAIT, GetMaxWaitSec(), nullptr);
  put(kChangedSpyLevel, CVornRegistry::LOG_KEY, CVornRegistry::DEFSPYLEVEL, GetSpyLevel(), nullptr);
  // Clears just the bits that were stored, so a failed value stays marked for a later call. With
  // the admin port (0x04) and query port (0x08) changed and the second write failing, changed is
  // 0x0C, written is 0x04, 0x08 stays set and the result is 0.
  m_changed.fetch_and(~written);
  return all_ok ? 1 : 0;
}

int OrvexConfig::GetCfgNameByDBName(const std::string& name, std::string& path) const {
  path.clear();
  // Tested before the ".cfg" shortcut, so "sub/a.cfg" is refused as well. The ".." test looks
  // anywhere in the name and therefore also turns down "a..b".
  if (name.empty() || name == "." || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    return 0;
  if (EndsWithCfg(name)) {
    path = name;
    return 1;
  }
  const std::string folder = m_dbRoot + "/" + name + "/";
  std::vector<vorn::platform::FolderEntry> entries;
  // A folder that cannot be listed gives the same answer as one without a match. The IsRegularFile
  // test below keeps out a directory that happens to be named like "old.cfg".
  if (vorn::platform::Files().ListFolder(folder, entries) != 0) return 0;
  std::vector<std::string> found;
  for (const vorn::platform::FolderEntry& entry : entries) {
    if (EndsWithCfg(entry.name) && vorn::platform::IsRegularFile(folder + entry.name)) found.push_back(entry.name);
  }
  // Names compare by character code, not by alphabet: of "a.cfg" and "B.cfg" the second is taken.
  if (found.empty()) return 0;
  // Directory order is arbitrary here: take the first by name for a stable answer.
  path = folder + *std::min_element(found.begin(), found.end());
  return 1;
}
