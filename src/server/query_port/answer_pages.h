#pragma once
// The answers that the query object writes to its client, built by the page
// classes from what the query holds:
//   mode 1   the result-list page (result_page.h),
//   mode 3   the highlighted document (document_page.h),
//   mode 10/11  the dictionary lines (dictionary_answer.h),
// and, before a search whose wildcard terms are to be offered, the
// wildcard-expansion page (wildcard_page.h).
//
// Each call reads the query (its database, tree, list and numbers) and the
// server settings (gateway and frame program URLs, "MaxExpansions"), builds
// the whole answer and writes it to the connection.
#include <string>
#include <vector>

#include "server/pages/answer_context.h"
#include "server/pages/wildcard_page.h"

namespace vorn::tarvind {

class CQuery;
class QueryConnection;

// What the pages read of a query.
AnswerContext MakeAnswerContext(const CQuery& query);

// Answer mode 1: the page of the query's result list from the project's
// template "orvex_resultlist.html".
void WriteResultListPage(const CQuery& query, QueryConnection& out);
// Answer mode 3: the document at the query's position, hits marked.
void WriteDocumentPage(const CQuery& query, QueryConnection& out);
// Answer modes 10 and 11: one page of a field's dictionary as lines.
void WriteDictionaryAnswer(const CQuery& query, QueryConnection& out, int mode);

// The project's search form, which error pages link back to ("" without
// the server's settings).
std::string SearchFormURLOf(const CQuery& query);

// The wildcard-expansion page of a query: the builder the query tree reports
// its wildcard terms to, set up from the query and the project's template
// "wild_exp.htm".
class ExpansionPageBuilder : public CHTMLOutputBuilder {
 public:
  explicit ExpansionPageBuilder(const CQuery& query);
  // Writes the page with the request's field texts.
  void WriteExpansions(QueryConnection& out, const std::vector<std::string>& fieldTexts);
};

}  // namespace vorn::tarvind
