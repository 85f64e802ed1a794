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
constexpr size_t kMaxStringLength = 260;

void WriteBackAtExit(OrvexConfig& config) { config.WriteChangedValues(); }

bool ReadString(const std::string& name, std::string& value) {
  return vorn::support::ReadSetting(CVornRegistry::ORVEX_SERVER, name, value, kMaxStringLength);
}

bool ReadNumber(const std::string& name, std::atomic<uint32_t>& value) {
  uint32_t number = 0;
  if (!vorn::support::ReadSetting(CVornRegistry::ORVEX_SERVER, name, number)) return false;
  value.store(number);
  return true;
}

bool EndsWithCfg(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return tail == ".cfg";
}

}  // namespace

OrvexConfig* OrvexConfig::Singleton::GetTheObject() {
  return vorn::support::ProcessSingle<OrvexConfig, &WriteBackAtExit>::Get([] {
    // The trace first, so that it outlives the write-back that traces.
    VornTrace::GetTracer();
    return std::make_unique<OrvexConfig>();
  });
}

OrvexConfig::OrvexConfig() {
  ReadString(CVornRegistry::DBROOT, db_root_);
  ReadString(CVornRegistry::TMPROOT, temp_root_);
  ReadString(CVornRegistry::HTMLROOT, html_root_);
  ReadString(CVornRegistry::HTMLDIR, html_dir_);
  ReadString(CVornRegistry::APPDATA_DIR, app_data_dir_);
  ReadString(CVornRegistry::WEBTHEMES_DIR, web_themes_dir_);
  ReadString(CVornRegistry::CGIROOT, cgi_root_);
  if (!ReadString(CVornRegistry::DEFLANG, default_lang_))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default language from registry\n");

  if (!ReadNumber(CVornRegistry::DEFRTL, default_rtl_))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default RTL from registry\n");
  if (!ReadNumber(CVornRegistry::MAX_SPIDER_THREADS, max_spider_threads_))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default SPIDERING from registry\n");
  if (!ReadNumber(CVornRegistry::ADMIN_PORT, admin_port_))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default AdminPort from registry\n");
  ReadNumber(CVornRegistry::QUERY_PORT, query_port_);
  if (!ReadNumber(CVornRegistry::DEFDUMP, default_dump_))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default DUMP from registry\n");
  if (!ReadNumber(CVornRegistry::SERVICE, m_service))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read run-as-service from registry\n");
  if (!ReadNumber(CVornRegistry::QUENDAL, m_standalone))
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read standalone info from registry\n");
  ReadNumber(CVornRegistry::MAX_THREADS, max_threads_);
  ReadNumber(CVornRegistry::MAX_WILD_EXPANSIONS, max_wild_expansions_);  // stays 200 when missing
  ReadNumber(CVornRegistry::MAX_WAIT, max_wait_sec_);
  ReadNumber(CVornRegistry::HTTP_TIMEOUT, http_timeout_);
  uint32_t spy_level = 0;
  if (vorn::support::ReadSetting(CVornRegistry::LOG_KEY, CVornRegistry::DEFSPYLEVEL, spy_level))
    spy_level_ = spy_level;
  else
    VORN_TRACE(kTraceMask, kTraceLevel, "Cannot read default SpyLevel from registry\n");

  SetCGIRoot(cgi_root_);
  m_changed = 0;  // reading is no change
}

OrvexConfig::OrvexConfig(const OrvexConfig& other) { CopyFrom(other); }

OrvexConfig& OrvexConfig::operator=(const OrvexConfig& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

OrvexConfig::~OrvexConfig() = default;

void OrvexConfig::CopyFrom(const OrvexConfig& other) {
  db_root_ = other.db_root_;
  temp_root_ = other.temp_root_;
  html_root_ = other.html_root_;
  html_dir_ = other.html_dir_;
  app_data_dir_ = other.app_data_dir_;
  web_themes_dir_ = other.web_themes_dir_;
  default_lang_ = other.default_lang_;
  {
    std::shared_lock<std::shared_mutex> theirs(other.cgi_mutex_);
    std::unique_lock<std::shared_mutex> ours(cgi_mutex_);
    cgi_root_ = other.cgi_root_;
    dictionary_url_ = other.dictionary_url_;
    frame_url_ = other.frame_url_;
    gallun_url_ = other.gallun_url_;
  }
  for (auto [to, from] : {std::pair{&default_rtl_, &other.default_rtl_}, {&admin_port_, &other.admin_port_},
                          {&query_port_, &other.query_port_}, {&default_dump_, &other.default_dump_},
                          {&spy_level_, &other.spy_level_}, {&max_threads_, &other.max_threads_},
                          {&max_spider_threads_, &other.max_spider_threads_},
                          {&max_wild_expansions_, &other.max_wild_expansions_},
                          {&max_wait_sec_, &other.max_wait_sec_}, {&http_timeout_, &other.http_timeout_},
                          {&m_service, &other.m_service}, {&m_standalone, &other.m_standalone},
                          {&m_changed, &other.m_changed}})
    to->store(from->load());
}

std::string OrvexConfig::GetCGIRoot() const {
  std::shared_lock<std::shared_mutex> guard(cgi_mutex_);
  return cgi_root_;
}

std::string OrvexConfig::GetDictionaryURL() const {
  std::shared_lock<std::shared_mutex> guard(cgi_mutex_);
  return dictionary_url_;
}

std::string OrvexConfig::GetOrvexGetFrameURL() const {
  std::shared_lock<std::shared_mutex> guard(cgi_mutex_);
  return frame_url_;
}

std::string OrvexConfig::GetGallunURL() const {
  std::shared_lock<std::shared_mutex> guard(cgi_mutex_);
  return gallun_url_;
}

void OrvexConfig::SetCGIRoot(const std::string& root) {
  {
    std::unique_lock<std::shared_mutex> guard(cgi_mutex_);
    cgi_root_ = root;
    dictionary_url_ = root + "/Dictionary.exe";
    frame_url_ = root + "/OrvexGetFrame.exe";
    gallun_url_ = root + "/Gallun.exe";
  }
  Mark(kChangedCGIRoot);
}

void OrvexConfig::SetAdminPort(uint32_t port) { Store(admin_port_, port, kChangedAdminPort); }

void OrvexConfig::SetQueryPort(uint32_t port) { Store(query_port_, port, kChangedQueryPort); }

void OrvexConfig::SetDump(uint32_t hours) { Store(default_dump_, hours, kChangedDefDump); }

void OrvexConfig::SetMaxThreads(uint32_t count) { Store(max_threads_, count, kChangedMaxThreads); }

void OrvexConfig::SetMaxSpiderThreads(uint32_t count) { Store(max_spider_threads_, count, kChangedMaxSpiderThreads); }

void OrvexConfig::SetMaxWaitSec(uint32_t seconds) { Store(max_wait_sec_, seconds, kChangedMaxWait); }

void OrvexConfig::SetSpyLevel(uint32_t level) {
  spy_level_ = (level == 0 || level > 4) ? 1 : level;
  Mark(kChangedSpyLevel);
}

int OrvexConfig::WriteChangedValues() {
  using vorn::support::WriteSetting;
  const std::string& key = CVornRegistry::ORVEX_SERVER;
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
  m_changed.fetch_and(~written);
  return all_ok ? 1 : 0;
}

int OrvexConfig::GetCfgNameByDBName(const std::string& name, std::string& path) const {
  path.clear();
  if (name.empty() || name == "." || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    return 0;
  if (EndsWithCfg(name)) {
    path = name;
    return 1;
  }
  const std::string folder = db_root_ + "/" + name + "/";
  std::vector<vorn::platform::FolderEntry> entries;
  if (vorn::platform::Files().ListFolder(folder, entries) != 0) return 0;
  std::vector<std::string> found;
  for (const vorn::platform::FolderEntry& entry : entries) {
    if (EndsWithCfg(entry.name) && vorn::platform::IsRegularFile(folder + entry.name)) found.push_back(entry.name);
  }
  if (found.empty()) return 0;
  // Directory order is arbitrary here: take the first by name for a stable answer.
  path = folder + *std::min_element(found.begin(), found.end());
  return 1;
}
