#pragma once
// The server settings of a process: folders, ports, thread counts, defaults,
// read from the settings key "Orvex Server" (and the log level from
// "Orvex Info\Log") when the object is made.
//
// Write-back: only the values that a setter was called for during the
// process are written back (WriteChangedValues), so a process never
// overwrites what other processes changed meanwhile. The process's one object
// writes its changed values back when the process ends.
//
// Thread safety: getters and setters may be used from any thread; the number
// fields are single atomic loads and stores, the CGI root and the program
// URLs derived from it change together under a lock.
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

class OrvexConfig {
 public:
  // Holder of the process's one object, made (and the settings read) on the
  // first call. Null only when it cannot be made or once the process is
  // ending and it has been written back.
  class Singleton {
   public:
    static OrvexConfig* GetTheObject();
  };
  static OrvexConfig* GetOrvexConfig() { return Singleton::GetTheObject(); }

  // Reads the settings store now; a missing value keeps its default (empty,
  // 0; "MaxExpansions" 200, "Quendal" 1). Tools and tests may make their
  // own objects; nothing is written back unless WriteChangedValues is called.
  OrvexConfig();
  OrvexConfig(const OrvexConfig& other);  // copies every field, changed marks too
  OrvexConfig& operator=(const OrvexConfig& other);
  ~OrvexConfig();

  // Folders and URLs (copies).
  std::string GetDBRoot() const { return m_dbRoot; }
  std::string GetTempRoot() const { return m_tempRoot; }
  std::string GetHTMLRoot() const { return m_htmlRoot; }
  std::string GetCGIRoot() const;
  std::string GetHTMLDir() const { return m_htmlDir; }
  std::string GetAppDataDir() const { return m_appDataDir; }
  std::string GetWebThemesDir() const { return m_webThemesDir; }
  std::string GetDefaultLang() const { return m_defaultLang; }
  std::string GetDictionaryURL() const;    // CGI root + "/Dictionary.exe"
  std::string GetOrvexGetFrameURL() const;  // CGI root + "/OrvexGetFrame.exe"
  std::string GetGallunURL() const;         // CGI root + "/Gallun.exe"

  std::string GetWebThemes() const { return m_webThemesDir + "/*.*"; }  // a search pattern
  std::string GetDBDataDir() const { return m_appDataDir + "/To Database"; }
  std::string GetHTMLDataDir() const { return m_appDataDir + "/To HTML Root"; }

  // Numbers; 0 means "not set, the caller decides".
  uint32_t GetDefaultRTL() const { return m_defaultRtl.load(); }
  uint32_t GetAdminPort() const { return m_adminPort.load(); }
  uint32_t GetQueryPort() const { return m_queryPort.load(); }
  uint32_t GetDefaultDump() const { return m_defaultDump.load(); }  // statistics dump period, hours
  uint32_t GetSpyLevel() const { return m_spyLevel.load(); }        // log threshold
  uint32_t GetMaxThreads() const { return m_maxThreads.load(); }
  uint32_t GetMaxSpiderThreads() const { return m_maxSpiderThreads.load(); }
  uint32_t GetMaxWildExpansions() const { return m_maxWildExpansions.load(); }
  uint32_t GetMaxWaitSec() const { return m_maxWaitSec.load(); }
  uint32_t GetHttpTimeout() const { return m_httpTimeout.load(); }
  int RunAsService() const { return m_service.load() != 0; }
  int IsStandalone() const { return m_standalone.load() != 0; }
  // The platform can run the server as a service (systemd here): always 1.
  int IsRunOnNT() const { return 1; }

  // Setters change the object and mark the value for write-back.
  void SetAdminPort(uint32_t port);
  void SetQueryPort(uint32_t port);
  void SetDump(uint32_t hours);
  void SetMaxThreads(uint32_t count);
  void SetMaxSpiderThreads(uint32_t count);
  void SetMaxWaitSec(uint32_t seconds);
  void SetSpyLevel(uint32_t level);  // 0 or above 4 is stored as 1
  void SetCGIRoot(const std::string& root);  // also recomputes the three program URLs

  // The configuration file of a project: a name ending in ".cfg" (any case)
  // is the path itself (the disk is not touched); otherwise the first file,
  // in name order, matching "*.cfg" in <database root>/<name>/. Non-zero
  // with the path set on success; 0 with the path empty when none is found
  // or the name is empty, ".", or holds "/" or ".." (a project name never
  // leaves the database root).
  int GetCfgNameByDBName(const std::string& name, std::string& path) const;

  // Writes back the values whose setter was called, each one store
  // transaction; failures are traced. Non-zero when every write succeeded.
  // Values written are no longer marked.
  int WriteChangedValues();

 private:
  enum Changed : uint32_t {
    kChangedMaxSpiderThreads = 1u << 1,
    kChangedAdminPort = 1u << 2,
    kChangedQueryPort = 1u << 3,
    kChangedDefDump = 1u << 4,
    kChangedCGIRoot = 1u << 5,
    kChangedMaxThreads = 1u << 6,
    kChangedMaxWait = 1u << 7,
    kChangedSpyLevel = 1u << 8,
  };
  void Mark(uint32_t what) { m_changed.fetch_or(what); }
  // Sets a value that WriteChangedValues stores, and marks it changed.
  void Store(std::atomic<uint32_t>& field, uint32_t value, uint32_t what) {
    field = value;
    Mark(what);
  }
  void CopyFrom(const OrvexConfig& other);

  std::string m_dbRoot, m_tempRoot, m_htmlRoot, m_htmlDir, m_appDataDir, m_webThemesDir, m_defaultLang;

  mutable std::shared_mutex m_cgiMutex;  // guards the four strings below
  std::string m_cgiRoot, m_dictionaryUrl, m_frameUrl, m_gallunUrl;

  std::atomic<uint32_t> m_defaultRtl{0}, m_adminPort{0}, m_queryPort{0}, m_defaultDump{0}, m_spyLevel{0},
      m_maxThreads{0}, m_maxSpiderThreads{0}, m_maxWildExpansions{200}, m_maxWaitSec{0}, m_httpTimeout{0},
      m_service{0}, m_standalone{1};
  std::atomic<uint32_t> m_changed{0};
};
