#pragma once
// The scratch world of the fuzz targets of the search side, made once per
// process: a settings store of its own, the checked-in compatibility
// textbase (tests/format/fixtures/compat) copied beside its project files
// and the result-page templates, the HTML handler registered, and a search
// host for the databases a target opens. The scratch folder goes when the
// process ends normally.
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "common/compat_textbase.h"
#include "common/temp_folder.h"
#include "fuzz_checks.h"
#include "platform/dynamic_library.h"
#include "search/readers/database.h"
#include "search/query/query_budget.h"
#include "search/readers/search_host.h"
#include "support/util/registry.h"

namespace vorn_fuzz {

class CompatWorld : public vorn::search::CVornSearchHost {
 public:
  // The database number the targets open the textbase under.
  static constexpr int16_t kSlot = 7;

  CompatWorld() {
    namespace fs = std::filesystem;
    m_dir = vorn_test::MakeTempFolder("vorn-fuzz");
    Require(!m_dir.empty(), "scratch folder");
    ::setenv("VORN_REGISTRY", (m_dir + "/registry.reg").c_str(), 1);
    fs::create_directories(m_dir + "/log");
    fs::create_directories(m_dir + "/results");
    SetVornValue("Orvex Info\\Log", "LogFilePath", m_dir + "/log");
    SetVornValue("Orvex Server", "TmpRoot", m_dir + "/results");
    SetVornValue("Divezov Uzoro\\HTML", "Path", std::string(VORN_BIN_DIR) + "/libSorvel.so");
    // Held for the process: a database that closes lets its handlers go,
    // and libFuzzer's coverage counters of an unloaded plug-in would point
    // into nothing.
    Require(m_handler.Open(std::string(VORN_BIN_DIR) + "/libSorvel.so"), "the HTML handler loads");
    vorn_test::RegisterCompatLanguage();
    fs::copy(vorn_test::CompatFixture("textbase"), TextbaseRoot(), fs::copy_options::recursive);
    m_cfg = vorn_test::WriteCompatProject(m_dir, vorn_test::CopyCompatSite(m_dir), true);
    for (const char* page : {"orvex_resultlist.html", "wild_exp.htm"}) {
      fs::copy_file(std::string(VORN_SOURCE_DIR) + "/data/templates/" + page, m_dir + "/" + page,
                    fs::copy_options::overwrite_existing);
    }
    vorn::search::SetVornSearchHost(this);
  }
  ~CompatWorld() override {
    vorn::search::SetVornSearchHost(nullptr);
    m_db.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  CompatWorld(const CompatWorld&) = delete;
  CompatWorld& operator=(const CompatWorld&) = delete;

  const std::string& Folder() const { return m_dir; }
  const std::string& Cfg() const { return m_cfg; }
  std::string TextbaseRoot() const { return m_dir + "/index"; }

  // Opens the textbase as the server does, as the host's database kSlot
  // (the one opened before goes); null when it does not open.
  vorn::search::CVornDatabase* Open() {
    m_db.reset();
    auto db = std::make_unique<vorn::search::CVornDatabase>(m_cfg, 1);
    if (db->IsFailed()) return nullptr;
    db->SetDatabaseNumber(kSlot);
    db->OpenTreeNosFile();
    db->OpenHeaderFile();
    db->OpenDocumentList();
    db->LoadTalkingHeads();
    m_db = std::move(db);
    return m_db.get();
  }
  void Close() { m_db.reset(); }

  // Databases another owner keeps (the server's project manager) instead
  // of the one Open makes.
  void UseDatabases(std::function<vorn::search::CVornDatabase*(int16_t)> lookup) { m_lookup = std::move(lookup); }

  vorn::search::CVornDatabase* GetDatabase(int16_t number) override {
    if (m_lookup) return m_lookup(number);
    return number == kSlot ? m_db.get() : nullptr;
  }
  int ChooseExpansions(vorn::search::CVornSearchWildcard*) override { return 1; }

 private:
  vorn::platform::DynamicLibrary m_handler;
  std::string m_dir;
  std::string m_cfg;
  std::unique_ptr<vorn::search::CVornDatabase> m_db;
  std::function<vorn::search::CVornDatabase*(int16_t)> m_lookup;
};

}  // namespace vorn_fuzz
