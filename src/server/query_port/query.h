#pragma once
// CQuery: the server's side of one request on one open project. It reads
// the request's lines after the query type and project, turns the text of
// each search field into one query tree with the search library, evaluates
// it into a result list, stores and reloads numbered result lists, and has
// the answer written (answer_pages.h builds the pages themselves).
//
// One query object per connection, used by one query-pool thread. It holds
// the query's lease on its database (the database stays loaded and counted
// as active until the object dies).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/query/query_budget.h"
#include "search/query/query_node.h"
#include "search/results/result_list.h"
#include "server/projects/server_database.h"

namespace vorn::search {
class CVornDatabase;
}  // namespace vorn::search

namespace vorn::tarvind {

class QueryConnection;
class VornDBManager;
class ExpansionPageBuilder;

// Answer modes.
enum QueryAnswerMode : int {
  ANSWER_NONE = 0,
  ANSWER_RESULT_PAGE = 1,
  ANSWER_DOCUMENT = 3,
  ANSWER_DICTIONARY_PAGE = 10,
  ANSWER_DICTIONARY_WORD = 11,
};

// The highest field number of a search request.
inline constexpr int kMaxFieldNumber = 254;
// The most items a result-list page shows; a larger title count is taken
// as this (its page links carry it), so one answer's titles and extracts
// stay bounded however many are asked for.
inline constexpr int kMaxTitlesPerPage = 1000;

class CQuery {
 public:
  CQuery(VornDBManager& projects, QueryLease lease, std::string projectName);
  ~CQuery();  // ends the lease: the database's active-query count goes down
  CQuery(const CQuery&) = delete;
  CQuery& operator=(const CQuery&) = delete;

  // 0 when the database is waiting for its update; else 1 (the query is
  // already counted as active by its lease).
  int BeginQuery();

  // ---- Reading (each 1, or 0 when a line is missing or invalid)
  // Type 1: resNo, pageNo, listType, titleCount, then ReadSearchRequest.
  int ReadRequest(QueryConnection& in);
  // maxfieldno and one line per field; a non-empty field is parsed for its
  // field number and ANDed to the tree of the fields before it. 0 also when
  // maxfieldno is outside 0..254, when no field gives a tree, or when the
  // first non-empty field does not parse (the error text is then string
  // 259, traced and logged).
  int ReadSearchRequest(QueryConnection& in);
  // The lines after resNo of types 3, 4, 5, 10 and 11 (for type 5 resNo
  // too; for type 5 the search runs here).
  int ReadPositionLines(QueryConnection& in, int type);

  // ---- Searching
  // Prepares the tree's wildcard terms; true when they are to be offered
  // to the visitor first (an expansion page is then due: WriteExpansions).
  // False also when expanding them went past the work budget (RunSearch
  // then fails at once).
  bool OfferExpansions();
  // Writes the wildcard-expansion page; the request ends with it.
  void WriteExpansions(QueryConnection& out);
  // Evaluates the tree into the result list: 1; 0 when the evaluation
  // went past the query's work budget (GetWorkBudget().Exceeded(); the
  // answer is then WorkRefusalText of the budget, work_refusal.h).
  int RunSearch();
  // The work budget that OfferExpansions, RunSearch and type 5 evaluate
  // under; tests give a smaller one before the search.
  void SetWorkBudget(const search::QueryWorkBudget& budget) { m_work = budget; }
  const search::QueryWorkBudget& GetWorkBudget() const { return m_work; }

  // ---- Stored result lists
  // Loads stored list n: 1 when it was found and is not empty. 0 also when
  // n (from 1) has expired: its slot holds no list, or a list stamped with
  // another number (HasExpired).
  int LoadResultListByNumber(int n);
  // The list stamped with `number` into its file at once.
  int SaveResultListFile(const std::string& path, int number);
  int LoadResultListFile(const std::string& path);
  // List n into the server's store of lists in memory (in its slot's
  // place), its file written only when it leaves the store; 0 when it
  // cannot be saved.
  int SaveResultList(int n);
  // "<temporary folder>/bmp<slot of n>.rst"
  std::string GetResultListFileName(int n) const;
  // The last list asked for by number has expired: the link was made for
  // a list that is no longer stored.
  bool HasExpired() const { return m_expired; }

  // ---- Answer
  // Writes the answer of the mode; 0 (and the error text, when there is
  // one) without a result list. Logs "Query %d has been finished" (within
  // the project's share of such lines, query_lines.h).
  int WriteResult(QueryConnection& out);

  // ---- What the answer pages read
  VornDBManager& GetProjects() const { return m_projects; }
  search::CVornDatabase* GetDatabase() const;
  int16_t GetDatabaseNumber() const;
  const std::string& GetProjectName() const { return m_projectName; }
  std::string GetIndexName() const;
  search::CVornSearch* GetTree() const { return m_tree.get(); }
  // A word of a search that found nothing which the full word store left
  // out ("" for none).
  const std::string& GetLeftOutWord() const { return m_leftOutWord; }
  const search::CVornResultList& GetResultList() const { return m_list; }
  int GetResNo() const { return m_resNo; }
  int GetPageNo() const { return m_pageNo; }
  int GetListType() const { return m_listType; }
  int GetTitleCount() const { return m_titleCount; }
  int GetPosition() const { return m_position; }
  int GetAnswerMode() const { return m_mode; }
  int GetDictionaryField() const { return m_dictField; }
  const std::string& GetDictionaryWord() const { return m_dictWord; }
  const std::vector<std::string>& GetFieldTexts() const { return m_fieldTexts; }
  const std::string& GetErrorText() const { return m_errorText; }
  // The first field that did not parse: its search, the parser's error
  // code and how far it read (ParseErrorPage); a code of 0 when none.
  struct ParseFailure {
    std::string text;
    int code = 0;
    int position = 0;
  };
  const ParseFailure& GetParseFailure() const { return m_parseFailure; }
  bool HasResultList() const { return m_hasList; }

 private:
  // The file's bytes of the query's list, stamped with `number`; false
  // when it cannot be saved.
  bool SaveResultListBytes(std::string& bytes, int number);
  // Reads a list from its file's bytes (path for messages).
  int LoadResultListBytes(const std::string& bytes, const std::string& path);
  // False when a loaded list names a text past its textbase's highest.
  bool WithinTextbase(const search::CVornResultList& list);
  bool ReadNumber(QueryConnection& in, int& value);
  // A list can be paged: at least one title a page, a page number from 0.
  // Bounds the title count to kMaxTitlesPerPage.
  bool HasPaging();
  bool SearchFileNameOf(int resNo, int position);
  // After an evaluation: false, with the tree dropped, when it went past
  // the work budget.
  bool WithinWorkBudget();

  VornDBManager& m_projects;
  QueryLease m_lease;
  std::string m_projectName;
  std::unique_ptr<search::CVornSearch> m_tree;
  std::string m_leftOutWord;
  std::unique_ptr<ExpansionPageBuilder> m_expansions;
  search::CVornResultList m_list;
  int m_resNo = 0;
  int m_pageNo = 0;
  int m_titleCount = 0;
  int m_listType = 1;
  int m_dictField = -1;
  std::string m_dictWord;
  bool m_hasList = false;
  bool m_expired = false;
  int m_mode = ANSWER_NONE;
  int m_position = 0;
  std::string m_errorText;
  ParseFailure m_parseFailure;
  std::vector<std::string> m_fieldTexts;
  search::QueryWorkBudget m_work;
};

}  // namespace vorn::tarvind
