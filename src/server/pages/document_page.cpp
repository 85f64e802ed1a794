/*
 * Turns a position in a result list into a document page. BuildDocumentPage resolves the position
 * to a text number, borrows the database's parser for the document's type, fills a highlight
 * request with the search context, and passes the parser's output to the caller's writer in one
 * piece. DocumentBytes resolves the position the same way but only asks the file system for a
 * size.
 */
#include "server/pages/document_page.h"

#include <cstdint>
#include <memory>

#include "platform/file_system.h"
#include "search/readers/database.h"
#include "search/query/query_node.h"
#include "server/log/server_log.h"
#include "server/log/server_strings.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/project/project_cfg.h"

namespace vorn::tarvind {

uint64_t DocumentBytes(const AnswerContext& context) {
  const int32_t textNo = context.list.GetCount() > 0 ? context.list.GetAt(context.position) : -1;
  if (context.database == nullptr || textNo < 0) return kUnknownDocumentBytes;
  search::CVornDocumentRef document;
  document.Attach(context.database, static_cast<uint32_t>(textNo));
  vorn::platform::FileStatus status;
  // A file of zero length also counts as unknown, so it weighs 1u << 20 = 1048576 bytes rather
  // than nothing.
  if (document.m_fileName.empty() || vorn::platform::Files().Stat(document.m_fileName, status) != 0 ||
      !status.IsRegular() || status.size == 0)
    return kUnknownDocumentBytes;
  return status.size;
}

bool BuildDocumentPage(const AnswerContext& context, std::string& out) {
  return BuildDocumentPage(context, [&out](std::string_view text) { out += text; });
}

bool BuildDocumentPage(const AnswerContext& context, const std::function<void(std::string_view)>& write) {
  search::CVornDatabase* database = context.database;
  const int count = context.list.GetCount();
  const int32_t textNo = count > 0 ? context.list.GetAt(context.position) : -1;
  search::CVornDocumentRef document;
  if (database != nullptr && textNo >= 0) document.Attach(database, static_cast<uint32_t>(textNo));

  // The parser is on loan: every path that gets one has to reach ReleaseParser below, so an early
  // return must not be added in between.
  VornParseFile* parser = database != nullptr && document.m_fileType >= 0 ? database->GetParser(document.m_fileType)
                                                                          : nullptr;
  if (parser == nullptr) {
    TARVIND_TRACE(LoadText(IDS_NO_PARSER_TRACE, {document.m_fileType}));
    write(ServerString(IDS_NO_PARSER));
    return false;
  }

  // How many documents are built at once, and how much of them, is the
  // query scheduler's document lane's to bound (document_turns.h).
  const CVornFileCFG& cfg = database->GetCFG();
  VornHighlightWrapper request;
  request.SetSearch(context.tree);
  request.SetURL(cfg.GetURL(document.m_fileName));
  request.SetDatabaseID(context.indexName);
  request.SetResno(std::to_string(context.resNo));
  // Docno is the position in the result list, counted from 0, not the text number; Maxdocno is the
  // length of that list.
  request.SetDocno(std::to_string(context.position));
  request.SetMaxdocno(std::to_string(count));
  request.SetType(VornHighlightWrapper::kWholeDocument);
  request.SetForView(0);
  request.SetReadFromFile(textNo == 0 || cfg.IsDynamicIndex() ? 1 : 0);
  request.SetPageno(context.pageNo);
  request.SetListType(context.listType);
  request.SetTitleCount(context.titleCount);

  parser->SetHighlightWrapper(&request);
  std::unique_ptr<VornInput> input(parser->CreateInput());
  const bool read = input != nullptr && document.ReadText(input.get()) != 0;
  if (read) {
    parser->Parse(input.get());
    input.reset();
    if (VornOutput* output = parser->GetOutput()) {
      output->TryPrintAll();
      write(output->GetText());
    }
  } else {
    TARVIND_TRACE("Cannot read the document '" + document.m_fileName + "'");
    write(ServerString(IDS_NO_PARSER));
  }
  // The request lives on this stack frame, so the parser has to let go of it before it returns to
  // the database.
  parser->SetHighlightWrapper(nullptr);
  database->ReleaseParser(document.m_fileType, parser);
  return read;
}

}  // namespace vorn::tarvind
