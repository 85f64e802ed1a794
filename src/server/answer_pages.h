#pragma once
// The answers that the query object writes to its client. These are the
// plain forms: a result page that names the number of matches and lists the
// page's documents by text number and title, a document answer that names
// the document, the dictionary lines, and a plain wildcard-expansion form.
// The templated result-list page, the highlighted document and the
// templated wildcard page take their place behind these same calls.
#include <string>
#include <vector>

#include "search/search_host.h"

class CVornSearch;

namespace tarvind {

class CQuery;
class QueryConnection;

// Answer mode 1: the page of the query's result list (page number and title
// count from the query).
void WriteResultListPage(const CQuery& query, QueryConnection& out);
// Answer mode 3: the document at the query's position.
void WriteDocumentPage(const CQuery& query, QueryConnection& out);
// Answer modes 10 and 11: one page of a field's dictionary as lines: the
// number of pages, the page number, then each entry's word and count.
void WriteDictionaryAnswer(const CQuery& query, QueryConnection& out, int mode);

// Collects the wildcard terms and their expansions that a query tree
// reports, and writes the page that offers them.
class ExpansionPageBuilder : public COutputBuilder {
 public:
  explicit ExpansionPageBuilder(const CQuery& query);

  void AddExpansions(int hasExpansions, CVornSearch* node) override;
  void CountTerm(int count, const std::vector<std::string>& expansions, int field) override;

  // Total number of expansions reported; a page is due when it is not 0.
  int GetCount() const { return m_total; }
  void WriteExpansions(QueryConnection& out, const std::vector<std::string>& fieldTexts);

  struct Term {
    std::string term;
    int field = 0;
    std::vector<std::string> words;
  };
  const std::vector<Term>& GetTerms() const { return m_terms; }

 private:
  const CQuery& m_query;
  std::string m_pendingTerm;
  std::vector<Term> m_terms;
  int m_total = 0;
};

// Text made safe for HTML (&, <, >, " and ').
std::string HtmlEscape(const std::string& text);

}  // namespace tarvind
