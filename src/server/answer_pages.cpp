/*
 * Builds the answers of a query as text and hands each to the connection in one write. The page
 * functions keep no state: they read the result list, the paging values and the database from the
 * query, and without a database they fall back to placeholder titles or an empty dictionary
 * answer. The wildcard page is gathered in steps instead: AddExpansions notes a term, CountTerm
 * stores its words under that term, and WriteExpansions turns the collection into a form. Titles,
 * paths, terms and words pass through HtmlEscape before they enter HTML.
 */
#include "server/answer_pages.h"

#include <algorithm>

#include "search/database.h"
#include "search/dict_reader.h"
#include "search/query_node.h"
#include "server/query.h"
#include "server/server_strings.h"
#include "server/socket_io.h"
#include "support/server_settings.h"

namespace tarvind {

// Works in one pass over the input, so the ampersands it adds are not escaped again. Calling it
// twice on the same text would do that and show the entity names to the reader.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

namespace {

// Without settings the result is empty, and a link built from it starts at the question mark,
// which a browser resolves against the current page.
std::string GatewayURL() {
  OrvexConfig* settings = OrvexConfig::GetOrvexConfig();
  return settings != nullptr ? settings->GetGallunURL() : std::string();
}

// Text numbers start at 1 here: 0 or a negative number skips the database and gets the same
// placeholder as an empty header.
std::string TitleOf(CVornDatabase* database, int32_t textNo) {
  std::string title;
  if (database != nullptr && textNo > 0) database->GetHeaderString(title, static_cast<uint32_t>(textNo));
  return title.empty() ? "(No title)" : title;
}

}  // namespace

void WriteResultListPage(const CQuery& query, QueryConnection& out) {
  const CVornResultList& list = query.GetResultList();
  const int count = list.GetCount();
  std::string page = "<HTML><HEAD><TITLE>Search results</TITLE></HEAD><BODY>\n";
  if (count == 0) {
    page += "<P>No matches found</P>\n</BODY></HTML>\n";
    out.Write(page);
    return;
  }
  // A title count of 0 or less puts all matches on one page. With 25 matches, 10 titles and page
  // 2, first is 20 and end is 25, so the list shows items 21 to 25.
  const int perPage = query.GetTitleCount() > 0 ? query.GetTitleCount() : count;
  const int first = std::max(0, query.GetPageNo()) * perPage;
  const int end = std::min(first + perPage, count);
  page += FormatText("<P>%d Matching item%s found</P>\n", {count, count == 1 ? "" : "s"});
  page += FormatText("<OL START=\"%d\">\n", {first + 1});
  CVornDatabase* database = query.GetDatabase();
  const std::string gateway = GatewayURL();
  for (int i = first; i < end; ++i) {
    const int32_t textNo = list.GetAt(i);
    // docNo carries the index in the whole result list, not the place on this page, while pageNo
    // and titleCount keep the paging the list was shown with.
    page += FormatText(
        "<LI><A HREF=\"%s?qtype=3&dbid=%s&resNo=%d&pageNo=%d&listType=%d&titleCount=%d&docNo=%d\">%s</A> "
        "(text %d)</LI>\n",
        {gateway, HtmlEscape(query.GetIndexName()), query.GetResNo(), query.GetPageNo(), query.GetListType(),
         query.GetTitleCount(), i, HtmlEscape(TitleOf(database, textNo)), textNo});
  }
  page += "</OL>\n</BODY></HTML>\n";
  out.Write(page);
}

void WriteDocumentPage(const CQuery& query, QueryConnection& out) {
  const CVornResultList& list = query.GetResultList();
  const int32_t textNo = list.GetAt(query.GetPosition());
  CVornDatabase* database = query.GetDatabase();
  std::string path;
  if (database != nullptr && textNo > 0) database->GetDocumentFileName(static_cast<uint32_t>(textNo), path);
  out.Write(FormatText(
      "<HTML><HEAD><TITLE>%s</TITLE></HEAD><BODY>\n<H1>%s</H1>\n<P>Document %d of %d (text %d): %s</P>\n"
      "</BODY></HTML>\n",
      {HtmlEscape(TitleOf(database, textNo)), HtmlEscape(TitleOf(database, textNo)), query.GetPosition() + 1,
       list.GetCount(), textNo, HtmlEscape(path)}));
}

void WriteDictionaryAnswer(const CQuery& query, QueryConnection& out, int mode) {
  CVornDatabase* database = query.GetDatabase();
  if (database == nullptr) {
    out.Write("0\n0\n");
    return;
  }
  CVornDictFile dictionary(static_cast<unsigned>(query.GetDictionaryField()), *database);
  const int count = dictionary.GetCount();
  const int size = query.GetTitleCount();
  if (count <= 0 || size <= 0) {
    out.Write("0\n0\n");
    return;
  }
  int pageNo = query.GetPageNo();
  int positioned = 0;
  // A page request starts at the page's first entry, a word request at the entry SeekWord finds.
  if (mode == ANSWER_DICTIONARY_PAGE) {
    // Multiplied in 64 bits, since a large page number from the query could overflow an int before
    // the comparison with count.
    const long long start = static_cast<long long>(size) * pageNo;
    if (pageNo < 0 || start >= count) return;  // past the end: nothing
    positioned = dictionary.SeekEntry(static_cast<int32_t>(start));
  } else {
    positioned = dictionary.SeekWord(query.GetDictionaryWord());
    // The page is derived from the entry: entry 25 at size 10 gives page 2. The lines still begin
    // at the word itself, not at the start of that page.
    if (positioned) pageNo = dictionary.GetEntryNumber() / size;
  }
  if (!positioned) {
    out.Write("0\n0\n");
    return;
  }
  std::string lines = FormatText("%d\n%ld\n", {count / size + 1, pageNo});
  for (int i = 0; i < size && dictionary.IsValidEntry(); ++i) {
    lines += dictionary.GetWord() + "\n" + std::to_string(dictionary.GetEntryCount()) + "\n";
    if (!dictionary.MoveNext()) break;
  }
  out.Write(lines);
}

ExpansionPageBuilder::ExpansionPageBuilder(const CQuery& query) : m_query(query) {}

void ExpansionPageBuilder::AddExpansions(int hasExpansions, CVornSearch* node) {
  // The term is only remembered here and stays pending until the next call, so this must run
  // before the CountTerm calls that belong to it. Without expansions or a node it is cleared, so
  // that an earlier term is not reused.
  m_pendingTerm = hasExpansions && node != nullptr ? node->GetTerm() : std::string();
}

void ExpansionPageBuilder::CountTerm(int count, const std::vector<std::string>& expansions, int field) {
  m_total += count;
  // A term without matches adds nothing to the total and gets no heading on the page.
  if (count == 0) return;
  m_terms.push_back(Term{m_pendingTerm, field, expansions});
}

void ExpansionPageBuilder::WriteExpansions(QueryConnection& out, const std::vector<std::string>& fieldTexts) {
  std::string page = "<HTML><HEAD><TITLE>Wildcard expansions</TITLE></HEAD><BODY>\n";
  page += FormatText("<FORM METHOD=\"POST\" ACTION=\"%s\">\n", {GatewayURL()});
  // Numbers the boxes across all terms without restarting, so each name is unique and the final
  // value, sent as chkno, is the number of boxes offered.
  int box = 0;
  for (const Term& term : m_terms) {
    page += FormatText("<P>%s</P>\n", {HtmlEscape(term.term)});
    for (const std::string& word : term.words) {
      // The value joins field, term and word: field 2, term cat* and word cats give
      // f002_cat*_cats.
      page += FormatText("<INPUT TYPE=\"checkbox\" NAME=\"chk%d\" VALUE=\"f%03d_%s_%s\">%s<BR>\n",
                         {box++, term.field, HtmlEscape(term.term), HtmlEscape(word), HtmlEscape(word)});
    }
  }
  for (size_t i = 0; i < fieldTexts.size(); ++i) {
    page += FormatText("<INPUT TYPE=\"hidden\" NAME=\"f%03d\" VALUE=\"%s\">\n", {i, HtmlEscape(fieldTexts[i])});
  }
  page += FormatText(
      "<INPUT TYPE=\"hidden\" NAME=\"chkno\" VALUE=\"%d\">\n<INPUT TYPE=\"hidden\" NAME=\"qtype\" VALUE=\"6\">\n"
      "<INPUT TYPE=\"hidden\" NAME=\"dbid\" VALUE=\"%s\">\n<INPUT TYPE=\"submit\" VALUE=\"Search\">\n"
      "</FORM>\n</BODY></HTML>\n",
      {box, HtmlEscape(m_query.GetIndexName())});
  out.Write(page);
}

}  // namespace tarvind
