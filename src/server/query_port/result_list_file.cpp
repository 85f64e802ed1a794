// The stored result lists of the query object: "bmp<slot>.rst" in the
// server's temporary folder (result_list_numbers.h), kept in memory until
// they must be in their files (result_list_store.h). Layout
// (docs/formats/result-list.md): the query tree as the search library saves
// it, a 32-bit little-endian length and that many bytes of the database's
// index name, the document set, then the list's stamp: "LISTSTMP" and its
// number as a 32-bit little-endian integer.
#include <sstream>
#include <streambuf>

#include "platform/file_system.h"

#include "search/query/query_file.h"
#include "search/readers/database.h"
#include "server/log/server_log.h"
#include "server/projects/project_manager.h"
#include "server/projects/result_list_numbers.h"
#include "server/query_port/query.h"

namespace vorn::tarvind {
namespace {

// A name longer than any index name means the file is damaged.
constexpr uint32_t kMaxIndexName = 4096;

// The library saves into a stream; this one grows a string that is then
// written as it stands (an ostringstream would copy it once more).
class StringOut : public std::streambuf {
 public:
  explicit StringOut(std::string& out) : m_out(out) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) m_out.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* data, std::streamsize n) override {
    m_out.append(data, static_cast<size_t>(n));
    return n;
  }

 private:
  std::string& m_out;
};

}  // namespace

bool CQuery::SaveResultListBytes(std::string& bytes, int number) {
  bool ok = m_tree != nullptr;
  StringOut buffer(bytes);
  std::ostream file(&buffer);
  if (ok) {
    const std::string name = GetIndexName();
    ok = m_tree->Save(file) && search::query_file::WriteU32(file, static_cast<uint32_t>(name.size()));
    if (ok) ok = static_cast<bool>(file.write(name.data(), static_cast<std::streamsize>(name.size())));
    if (ok) ok = m_list.Save(file) != 0;
  }
  if (ok) AppendResultListStamp(bytes, number);
  return ok;
}

int CQuery::SaveResultListFile(const std::string& path, int number) {
  // Written aside and renamed, so a reader never meets half a file when the
  // numbering comes round to an old list, and a full disk or a failed
  // rename leaves the old list as it was. Not synced: the lists are scratch
  // that a crash may lose (a damaged list reads as an empty one), and two
  // syncs per search would cost more than the search.
  std::string bytes;
  bool ok = SaveResultListBytes(bytes, number);
  std::string error;
  if (ok && !vorn::platform::ReplaceScratchFile(path, bytes, &error)) ok = false;
  if (!ok) {
    TARVIND_TRACE("Cannot save a result list file: '" + path + "'" + (error.empty() ? "" : " (" + error + ")"));
    return 0;
  }
  return 1;
}

int CQuery::SaveResultList(int n) {
  // Kept in memory: the file is written only when the list leaves it (a
  // file per search, created, renamed and removed, was most of a title
  // search's time).
  const std::string path = GetResultListFileName(n);
  std::string bytes;
  if (!SaveResultListBytes(bytes, n)) {
    TARVIND_TRACE("Cannot save a result list file: '" + path + "'");
    return 0;
  }
  std::string error;
  // Failing to write an older list that had to leave memory does not touch
  // this one. The list takes its slot's place: the older list there can
  // only be asked for as expired.
  if (!m_projects.ResultLists().Put(ResultListSlot(n), path, std::move(bytes), &error))
    TARVIND_TRACE("Cannot save a result list file: '" + error + "'");
  return 1;
}

int CQuery::LoadResultListFile(const std::string& path) {
  std::string bytes;
  if (!vorn::platform::ReadFile(path, bytes)) {
    TARVIND_TRACE("Cannot load a result list file: '" + path + "'");
    return 0;
  }
  return LoadResultListBytes(bytes, path);
}

// A saved list names only texts of its textbase: one naming a text past
// the highest is damaged, and its hits would be pages that do not exist.
bool CQuery::WithinTextbase(const search::CVornResultList& list) {
  search::CVornDatabase* db = GetDatabase();
  const int32_t last = list.IsEmpty() ? 0 : list.Last();
  return db == nullptr || db->GetHighestTextNumber() == 0 || last <= static_cast<int64_t>(db->GetHighestTextNumber());
}

int CQuery::LoadResultListBytes(const std::string& bytes, const std::string& path) {
  std::istringstream file(bytes, std::ios::binary);
  const int16_t database = GetDatabaseNumber();
  m_tree = search::CVornSearch::CreateFromFile(file, database);
  uint32_t length = 0;
  std::string name;
  bool ok = m_tree != nullptr && search::query_file::ReadU32(file, length) && length <= kMaxIndexName;
  if (ok) {
    name.resize(length);
    ok = static_cast<bool>(file.read(name.data(), static_cast<std::streamsize>(length)));
  }
  if (ok && name != GetIndexName()) {
    // Numbers are shared by the projects of the server: a link that names
    // this project with the number of another project's list was made for
    // a list this project never had.
    TARVIND_TRACE("Result list of " + path + " is of another project");
    m_tree.reset();
    m_expired = true;
    return 0;
  }
  search::CVornResultList list(database);
  if (!ok || !list.Load(file) || !WithinTextbase(list)) {
    TARVIND_TRACE("Cannot load a bitmap from " + path);
    list = search::CVornResultList(database);
  }
  m_list = list;
  return 1;
}

int CQuery::LoadResultListByNumber(int n) {
  m_resNo = n;
  m_expired = false;
  bool loaded = false;
  if (n >= 1) {
    // The list of the number's slot, from memory or its file; one whose
    // stamp is another number (a newer list of the slot, or a file without
    // a stamp) is not the list the number was given to.
    const std::string path = GetResultListFileName(n);
    std::string bytes;
    const bool found = m_projects.ResultLists().Get(ResultListSlot(n), path, bytes) ||
                       vorn::platform::ReadFile(path, bytes);
    m_expired = !found || ResultListStamp(bytes) != n;
    if (m_expired) {
      TARVIND_TRACE("Result list " + std::to_string(n) + " has expired");
    } else {
      loaded = LoadResultListBytes(bytes, path) != 0;
    }
  }
  if (!loaded) {
    m_resNo = 0;
    m_hasList = false;
    return 0;
  }
  m_hasList = !m_list.IsEmpty();
  if (!m_hasList) m_resNo = 0;
  return m_hasList ? 1 : 0;
}

}  // namespace vorn::tarvind
