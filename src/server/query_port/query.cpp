#include "server/query_port/query.h"

#include "search/query/work_slice.h"

#include <algorithm>

#include "search/query/query_boolean.h"
#include "search/query/query_parser.h"
#include "search/query/work_slice.h"
#include "search/readers/database.h"
#include "server/pages/left_out_answer.h"
#include "server/log/query_lines.h"
#include "server/log/server_log.h"
#include "server/log/server_strings.h"
#include "server/loop/socket_io.h"
#include "server/projects/project_manager.h"
#include "server/projects/result_list_numbers.h"
#include "server/query_port/answer_pages.h"

namespace vorn::tarvind {

CQuery::CQuery(VornDBManager& projects, QueryLease lease, std::string projectName)
    : m_projects(projects),
      m_lease(std::move(lease)),
      m_projectName(std::move(projectName)),
      m_list(m_lease ? m_lease->GetSlot() : kNoSlot) {}

CQuery::~CQuery() {
  // The tree and the list may read the database while they go: both end
  // before the lease lets the database go.
  m_expansions.reset();
  m_tree.reset();
  m_list.Clear();
  m_lease.Release();
}

int CQuery::BeginQuery() { return m_lease && !m_lease->IsWaitingForUpdate() ? 1 : 0; }

search::CVornDatabase* CQuery::GetDatabase() const { return m_lease ? m_lease->Get() : nullptr; }

int16_t CQuery::GetDatabaseNumber() const { return m_lease ? m_lease->GetSlot() : kNoSlot; }

std::string CQuery::GetIndexName() const { return m_lease ? m_lease->GetIndexName() : m_projectName; }

bool CQuery::HasPaging() {
  m_titleCount = std::min(m_titleCount, kMaxTitlesPerPage);
  return m_titleCount >= 1 && m_pageNo >= 0;
}

bool CQuery::ReadNumber(QueryConnection& in, int& value) {
  std::string line;
  if (in.ReadLine(line) != QueryConnection::ReadResult::kLine) return false;
  value = ParseLenientNumber(line);
  return true;
}

int CQuery::ReadRequest(QueryConnection& in) {
  if (!ReadNumber(in, m_resNo) || !ReadNumber(in, m_pageNo) || !ReadNumber(in, m_listType) ||
      !ReadNumber(in, m_titleCount))
    return 0;
  m_mode = ANSWER_RESULT_PAGE;
  m_hasList = false;
  if (ReadSearchRequest(in)) return HasPaging() ? 1 : 0;
  TARVIND_TRACE("Cannot parse search string");
  return 0;
}

int CQuery::ReadSearchRequest(QueryConnection& in) {
  int maxField = 0;
  if (!ReadNumber(in, maxField)) return 0;
  // Field numbers are 8-bit; a request outside the range names no field.
  if (maxField < 0 || maxField > kMaxFieldNumber) return 0;
  const int16_t database = GetDatabaseNumber();
  for (int field = 0; field <= maxField; ++field) {
    std::string text;
    if (in.ReadLine(text) != QueryConnection::ReadResult::kLine) return 0;
    m_fieldTexts.push_back(text);
    if (text.empty()) continue;
    search::CVornParseSearch parser;
    std::unique_ptr<search::CVornSearch> tree = parser.Parse(text, field, database);
    if (!tree) {
      if (!m_tree) {
        m_errorText = LoadText(IDS_BAD_REQUEST_FIELD, {field});
        // Without an error code the text parsed to nothing (a date that is
        // no date, a bare number list).
        m_parseFailure = {text, parser.GetError() < 0 ? search::CVornParseSearch::kErrSyntax : parser.GetError(),
                          parser.GetPosition()};
        TARVIND_TRACE_AND_LOG(kError, m_projectName, m_errorText);
        // The remaining lines are read so the client's request is taken whole.
        for (int rest = field + 1; rest <= maxField; ++rest) {
          if (in.ReadLine(text) != QueryConnection::ReadResult::kLine) break;
        }
        return 0;
      }
      continue;  // a later field that does not parse leaves the fields before it
    }
    if (m_tree) {
      m_tree = std::make_unique<search::CVornSearchAnd>(std::move(tree), std::move(m_tree));
    } else {
      m_tree = std::move(tree);
    }
  }
  // Only empty fields: there is nothing to search for.
  return m_tree ? 1 : 0;
}

int CQuery::ReadPositionLines(QueryConnection& in, int type) {
  switch (type) {
    case 3:
    case 4: {
      if (!ReadNumber(in, m_pageNo) || !ReadNumber(in, m_listType) || !ReadNumber(in, m_titleCount)) return 0;
      if (!HasPaging()) return 0;
      if (!m_hasList || m_list.IsEmpty()) return 0;
      if (type == 4) {
        m_mode = ANSWER_RESULT_PAGE;
        return 1;
      }
      if (!ReadNumber(in, m_position)) return 0;
      const int count = m_list.GetCount();
      if (m_position < 0) m_position = 0;
      if (m_position >= count) m_position = count - 1;
      m_mode = ANSWER_DOCUMENT;
      return 1;
    }
    case 5: {
      int resNo = 0;
      if (!ReadNumber(in, resNo) || !ReadNumber(in, m_pageNo) || !ReadNumber(in, m_listType) ||
          !ReadNumber(in, m_titleCount) || !ReadNumber(in, m_position))
        return 0;
      if (!HasPaging()) return 0;
      if (!SearchFileNameOf(resNo, m_position)) return 0;
      m_hasList = true;
      m_resNo = 0;
      m_mode = ANSWER_RESULT_PAGE;
      return 1;
    }
    case 10:
    case 11: {
      int pageSize = 0;
      if (!ReadNumber(in, m_dictField) || !ReadNumber(in, pageSize)) return 0;
      if (type == 10) {
        if (!ReadNumber(in, m_pageNo)) return 0;
      } else if (in.ReadLine(m_dictWord) != QueryConnection::ReadResult::kLine) {
        return 0;
      }
      // A page needs a size and a field that exists.
      if (pageSize <= 0 || m_pageNo < 0 || m_dictField < 0 || m_dictField > kMaxFieldNumber) return 0;
      m_titleCount = pageSize;
      m_mode = type;
      m_hasList = true;
      return 1;
    }
    default:
      return 0;
  }
}

// Type 5: a new search for the file name of a document of a stored list.
bool CQuery::SearchFileNameOf(int resNo, int position) {
  // The stored list is only the way to the document: its tree and list are
  // replaced by the new search's.
  if (!LoadResultListByNumber(resNo)) return false;
  const int count = m_list.GetCount();
  if (position < 0) position = 0;
  if (position >= count) position = count - 1;
  const int32_t textNo = m_list.GetAt(position);
  search::CVornDatabase* database = GetDatabase();
  std::string path;
  if (textNo < 0 || database == nullptr || !database->GetDocumentFileName(static_cast<uint32_t>(textNo), path))
    return false;
  const size_t slash = path.find_last_of('/');
  const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
  search::CVornParseSearch parser;
  std::unique_ptr<search::CVornSearch> tree = parser.Parse(fileName, 1, GetDatabaseNumber());
  if (!tree) return false;
  m_tree = std::move(tree);
  m_fieldTexts.assign({std::string(), fileName});
  search::CVornResultList result(GetDatabaseNumber());
  {
    search::QueryWorkScope scope(m_work);
    m_tree->GetResultList(result, search::CVornSearch::kKeep);
  }
  if (!WithinWorkBudget()) return false;
  result.AddToCache();
  m_list = result;
  if (m_list.IsEmpty()) m_tree.reset();
  return true;
}

bool CQuery::WithinWorkBudget() {
  if (!m_work.Exceeded()) return true;
  // What was evaluated so far means nothing: the query is refused with a
  // text of its own that says what ran out (work_refusal.h), which the task
  // answers and logs.
  m_tree.reset();
  return false;
}

bool CQuery::OfferExpansions() {
  if (!m_tree || !m_tree->PrepareTerms()) return false;
  m_expansions = std::make_unique<ExpansionPageBuilder>(*this);
  {
    search::QueryWorkScope scope(m_work);
    m_tree->ReportExpansions(m_expansions.get());
  }
  if (m_expansions->GetCount() != 0 && !m_work.Exceeded()) return true;
  m_expansions.reset();
  return false;
}

void CQuery::WriteExpansions(QueryConnection& out) {
  if (m_expansions) m_expansions->WriteExpansions(out, m_fieldTexts);
  m_expansions.reset();
  m_tree.reset();
}

int CQuery::RunSearch() {
  search::CVornResultList result(GetDatabaseNumber());
  if (m_tree && !m_work.Exceeded()) {
    search::QueryWorkScope scope(m_work);
    m_tree->GetResultList(result, search::CVornSearch::kKeep);
  }
  if (!WithinWorkBudget()) return 0;
  result.AddToCache();
  m_list = result;
  if (m_list.IsEmpty()) {
    m_leftOutWord = LeftOutWordOf(GetDatabase(), m_tree.get());
    m_tree.reset();
  }
  m_hasList = true;
  return 1;
}

int CQuery::WriteResult(QueryConnection& out) {
  if (!m_hasList) {
    if (!m_errorText.empty()) out.Write(m_errorText);
    return 0;
  }
  switch (m_mode) {
    case ANSWER_RESULT_PAGE:
      if (m_resNo < 1 && !m_list.IsEmpty()) {
        m_resNo = m_projects.NextResultNumber();
        if (!SaveResultList(m_resNo)) {
          const std::string text = LoadText(IDS_RESULT_LIST_NOT_SAVED);
          TARVIND_TRACE_AND_LOG(kError, m_projectName, text);
          out.Write(text);
        }
      }
      WriteResultListPage(*this, out);
      break;
    case ANSWER_DOCUMENT:
      WriteDocumentPage(*this, out);
      break;
    case ANSWER_DICTIONARY_PAGE:
    case ANSWER_DICTIONARY_WORD:
      WriteDictionaryAnswer(*this, out, m_mode);
      break;
    default:
      break;
  }
  if (search::SliceStopped()) return 0;  // thrown away unwritten: it runs again elsewhere
  LogQueryFinished(GetIndexName(), m_mode);
  return 1;
}

std::string CQuery::GetResultListFileName(int n) const {
  return m_projects.GetTempFolder() + "/bmp" + std::to_string(ResultListSlot(n)) + ".rst";
}

}  // namespace vorn::tarvind
