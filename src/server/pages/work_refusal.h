#pragma once
// The answer to a search that its work budget refused (search/query_budget.h):
// what ran out, the term that asked for it and what to narrow, in words a
// visitor reads. The query port sends it as the error text of the search
// (escaped, since the gateway shows it as HTML), and the log keeps it.
#include <string>

namespace vorn::search {
class QueryWorkBudget;
}  // namespace vorn::search

namespace vorn::tarvind {

// The text for a spent budget. forHtml: the visitor's term escaped for
// HTML; otherwise as typed (the log's form). A long term is cut.
std::string WorkRefusalText(const search::QueryWorkBudget& budget, bool forHtml);

}  // namespace vorn::tarvind
