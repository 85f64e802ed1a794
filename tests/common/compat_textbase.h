#pragma once
// The compatibility textbase: a small multilingual site
// (tests/format/fixtures/compat/site), its project definition (project/)
// and the textbase the indexer built from it, checked in (textbase/). The
// search tests query the checked-in files; the indexer tests rebuild the
// site and compare byte for byte. So a change of the format fails a test on
// both sides until the textbase is regenerated on purpose
// (scripts/regenerate-compat-textbase.sh, docs/formats/textbase.md).
//
// The one thing of a build that depends on where it ran is the document
// dictionary (TEXT/DICT.TBX): it holds each page's path. The checked-in copy
// and every comparison hold "site/<page>" instead of the build's own folder.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "common/temp_folder.h"
#include "support/text/language_pack.h"
#include "support/util/registry.h"

namespace vorn_test {

inline std::string CompatFixture(const std::string& rel = "") {
  const std::string root = std::string(VORN_SOURCE_DIR) + "/tests/format/fixtures/compat";
  return rel.empty() ? root : root + "/" + rel;
}

// The language the compatibility project is written in: the shipped UTF-8
// pack, registered in the test process's settings store (which the caller
// has set up: VORN_REGISTRY names a scratch file).
inline void RegisterCompatLanguage() {
  const char* store = std::getenv("VORN_REGISTRY");
  if (store == nullptr || store[0] == '\0') return;  // never the user's own store
  SetVornValue("Languages\\UTF-8", "Path", std::string(VORN_SOURCE_DIR) + "/data/languages/utf8.lng");
  VornLangPack::Release("UTF-8");  // a pack loaded from the other file
}

// The language the checked-in compatibility textbase was built with: its
// own copy of the UTF-8 pack (project/utf8.lng), so that a change of the
// shipped pack's rules is no change of the pinned format.
inline void RegisterCompatTextbaseLanguage() {
  const char* store = std::getenv("VORN_REGISTRY");
  if (store == nullptr || store[0] == '\0') return;  // never the user's own store
  SetVornValue("Languages\\UTF-8", "Path", CompatFixture("project/utf8.lng"));
  VornLangPack::Release("UTF-8");  // a pack loaded from the other file
}

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Writes the compatibility project into `dir`: its configuration (textbase
// in dir/index, marked loadable or not), field definitions, file-type
// definition and index request for the pages under `site`. The
// configuration's path.
inline std::string WriteCompatProject(const std::string& dir, const std::string& site, bool loadable) {
  namespace fs = std::filesystem;
  fs::create_directories(dir + "/tmp");
  fs::copy_file(CompatFixture("project/compat.ini"), dir + "/compat.ini", fs::copy_options::overwrite_existing);
  fs::copy_file(CompatFixture("project/html.ftd"), dir + "/html.ftd", fs::copy_options::overwrite_existing);
  std::string cfg = ReadFile(CompatFixture("project/compat.cfg.in"));
  cfg = ReplaceAll(cfg, "@INDEX@", dir + "/index");
  cfg = ReplaceAll(cfg, "@TEMP@", dir + "/tmp");
  cfg = ReplaceAll(cfg, "@LOADABLE@", loadable ? "YES" : "NO");
  WriteFile(dir + "/compat.cfg", cfg);
  WriteFile(dir + "/compat.idx", ReplaceAll(ReadFile(CompatFixture("project/compat.idx.in")), "@SITE@", site));
  return dir + "/compat.cfg";
}

// Copies the fixture's pages to dir/site (a short path of the build's own,
// whatever the checkout's) and returns that folder.
inline std::string CopyCompatSite(const std::string& dir) {
  namespace fs = std::filesystem;
  const std::string site = dir + "/site";
  fs::copy(CompatFixture("site"), site, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return site;
}

// Document dictionary records (docs/formats/project-files.md): u8 type,
// u16 number, then the path in 260 NUL-padded bytes.
inline constexpr size_t kDocRecordBytes = 263;
inline constexpr size_t kDocPathAt = 3;

// TEXT/DICT.TBX with every path under `site` rewritten to "site/...".
inline std::string NormaliseDocumentPaths(std::string dict, const std::string& site) {
  const std::string prefix = site + "/";
  for (size_t at = 0; at + kDocRecordBytes <= dict.size(); at += kDocRecordBytes) {
    const size_t room = kDocRecordBytes - kDocPathAt;
    char* path = dict.data() + at + kDocPathAt;
    const std::string old(path, strnlen(path, room));
    if (old.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string now = "site/" + old.substr(prefix.size());
    std::memset(path, 0, room);
    std::memcpy(path, now.data(), std::min(now.size(), room));
  }
  return dict;
}

// Every file of a textbase (its folders TEXT, WORDS, INDEX, PRELOAD) by its
// path relative to the root, e.g. "INDEX/WORDTEXT.TBX".
using TextbaseBytes = std::map<std::string, std::string>;
inline TextbaseBytes ReadTextbaseFolder(const std::string& root) {
  namespace fs = std::filesystem;
  TextbaseBytes files;
  for (const char* folder : {"TEXT", "WORDS", "INDEX", "PRELOAD"}) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root + "/" + folder, error), end; !error && it != end;
         it.increment(error)) {
      if (!it->is_regular_file()) continue;
      files[fs::relative(it->path(), root).generic_string()] = ReadFile(it->path().string());
    }
  }
  return files;
}

}  // namespace vorn_test
