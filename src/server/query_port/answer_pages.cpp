/*
 * Turns the state a CQuery holds into the text sent to its client. CQuery::WriteResult picks the
 * writer by answer mode; the result list and the document are built from a fresh AnswerContext,
 * the dictionary from a small request of its own. The wildcard page takes two steps:
 * OfferExpansions creates the builder and lets the tree report its terms to it, and
 * CQuery::WriteExpansions later sends the page and drops the builder.
 */
#include "server/query_port/answer_pages.h"

#include "search/query/work_slice.h"
#include "search/readers/database.h"
#include "server/pages/dictionary_answer.h"
#include "server/pages/document_page.h"
#include "server/pages/error_page.h"
#include "server/query_port/query.h"
#include "server/pages/result_page.h"
#include "server/loop/socket_io.h"
#include "support/runtime/server_settings.h"

namespace vorn::tarvind {
namespace {

constexpr const char* kResultListTemplate = "orvex_resultlist.html";
constexpr const char* kWildcardTemplate = "wild_exp.htm";

WildcardPageSettings WildcardSettingsOf(const CQuery& query) {
  WildcardPageSettings settings;
  settings.indexName = query.GetIndexName();
  settings.listType = query.GetListType();
  settings.titleCount = query.GetTitleCount();
  // Without server settings or a database, the matching fields keep the defaults of
  // WildcardPageSettings.
  if (const OrvexConfig* config = OrvexConfig::GetOrvexConfig()) {
    settings.maxExpansions = static_cast<int>(config->GetMaxWildExpansions());
  }
  if (const search::CVornDatabase* database = query.GetDatabase()) {
    const VornLangPack& pack = database->GetLangPack();
    settings.reservedWords = {pack.GetAndWord(), pack.GetOrWord(), pack.GetNotWord()};
  }
  return settings;
}

}  // namespace

// Call this only once the query's state is final: WriteResult gives a new, non-empty list its
// number first, so that the page carries it. The database pointer is good only while the query
// holds its lease.
AnswerContext MakeAnswerContext(const CQuery& query) {
  AnswerContext context;
  context.database = query.GetDatabase();
  context.tree = query.GetTree();
  context.list = query.GetResultList();
  context.leftOutWord = query.GetLeftOutWord();
  context.indexName = query.GetIndexName();
  context.resNo = query.GetResNo();
  context.pageNo = query.GetPageNo();
  context.listType = query.GetListType();
  context.titleCount = query.GetTitleCount();
  context.position = query.GetPosition();
  if (const OrvexConfig* config = OrvexConfig::GetOrvexConfig()) {
    context.gatewayURL = config->GetGallunURL();
    context.frameURL = config->GetOrvexGetFrameURL();
  }
  return context;
}

// Each page counts against the work slice of a quick request before it is
// built (query_task.h); a page whose extracts were stopped by it is thrown
// away, unwritten.
void WriteResultListPage(const CQuery& query, QueryConnection& out) {
  if (!search::CountSliceWork()) return;
  const AnswerContext context = MakeAnswerContext(query);
  CHTMLMultiResultView view(context);
  view.ReadTemplate(ProjectTemplatePath(context.database, kResultListTemplate));
  std::string page;
  view.BuildPage(page);
  // Must come before the write, since sent text cannot be taken back. WriteResult makes the same
  // check afterwards and returns 0 without logging the query as finished.
  if (search::SliceStopped()) return;
  out.Write(page);
}

void WriteDocumentPage(const CQuery& query, QueryConnection& out) {
  BuildDocumentPage(MakeAnswerContext(query), [&out](std::string_view text) { out.Write(text); });
}

void WriteDictionaryAnswer(const CQuery& query, QueryConnection& out, int mode) {
  if (!search::CountSliceWork()) return;
  DictionaryRequest request;
  request.mode = mode;
  request.field = query.GetDictionaryField();
  // For modes 10 and 11 ReadPositionLines stores the requested page size as the title count; it
  // must be above 0 but is not capped by kMaxTitlesPerPage.
  request.pageSize = query.GetTitleCount();
  request.pageNo = query.GetPageNo();
  request.word = query.GetDictionaryWord();
  std::string lines;
  BuildDictionaryAnswer(query.GetDatabase(), request, lines);
  out.Write(lines);
}

ExpansionPageBuilder::ExpansionPageBuilder(const CQuery& query) : CHTMLOutputBuilder(WildcardSettingsOf(query)) {
  ReadTemplate(ProjectTemplatePath(query.GetDatabase(), kWildcardTemplate));
}

void ExpansionPageBuilder::WriteExpansions(QueryConnection& out, const std::vector<std::string>& fieldTexts) {
  if (!search::CountSliceWork()) return;
  std::string page;
  // The base class name is needed: this method hides the inherited one that fills a string.
  CHTMLOutputBuilder::WriteExpansions(page, fieldTexts);
  out.Write(page);
}

std::string SearchFormURLOf(const CQuery& query) {
  const OrvexConfig* config = OrvexConfig::GetOrvexConfig();
  return config == nullptr ? std::string() : SearchFormURL(config->GetHTMLRoot(), query.GetIndexName());
}

}  // namespace vorn::tarvind
