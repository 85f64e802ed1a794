/*
 * Builds the answer for one document of a result list by running the parser of its file type with
 * a highlight request. The list position gives the text number, the database gives the document
 * and a parser, and the parser's output goes to the caller's write function. The parser is
 * borrowed and a turn limits how many documents are built at once, so each way out after both are
 * obtained must give them back. Failures write a server message and return false.
 */
#include "server/document_page.h"

#include <cstdint>
#include <memory>

#include "search/database.h"
#include "search/query_node.h"
#include "server/document_turns.h"
#include "server/server_log.h"
#include "server/server_strings.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/project/project_cfg.h"

namespace vorn::tarvind {

DocumentTurns& DocumentTurns::Shared() {
  static DocumentTurns turns;
  return turns;
}

bool BuildDocumentPage(const AnswerContext& context, std::string& out) {
  return BuildDocumentPage(context, [&out](std::string_view text) { out += text; });
}

bool BuildDocumentPage(const AnswerContext& context, const std::function<void(std::string_view)>& write) {
  search::CVornDatabase* database = context.database;
  const int count = context.list.GetCount();
  // An empty list gives -1, which leaves the document unattached. Text number 0 is let through,
  // and is read from the file further down.
  const int32_t textNo = count > 0 ? context.list.GetAt(context.position) : -1;
  search::CVornDocumentRef document;
  if (database != nullptr && textNo >= 0) document.Attach(database, static_cast<uint32_t>(textNo));

  VornParseFile* parser = database != nullptr && document.m_fileType >= 0 ? database->GetParser(document.m_fileType)
                                                                          : nullptr;
  if (parser == nullptr) {
    TARVIND_TRACE(LoadText(IDS_NO_PARSER_TRACE, {document.m_fileType}));
    write(ServerString(IDS_NO_PARSER));
    return false;
  }

  // The document's memory counts against the turns of the whole server.
  DocumentTurns::Turn turn(DocumentTurns::Shared(), DocumentTurns::kTurnWait);
  // Without a turn inside the wait the parser is already borrowed, so it must be released before
  // leaving. A held turn is given back by its destructor when the function returns.
  if (!turn.Held()) {
    database->ReleaseParser(document.m_fileType, parser);
    write(ServerString(IDS_DOCUMENTS_BUSY));
    return false;
  }

  const CVornFileCFG& cfg = database->GetCFG();
  VornHighlightWrapper request;
  request.SetSearch(context.tree);
  request.SetURL(cfg.GetURL(document.m_fileName));
  request.SetDatabaseID(context.indexName);
  request.SetResno(std::to_string(context.resNo));
  request.SetDocno(std::to_string(context.position));
  request.SetMaxdocno(std::to_string(count));
  request.SetType(VornHighlightWrapper::kWholeDocument);
  request.SetForView(0);
  request.SetReadFromFile(textNo == 0 || cfg.IsDynamicIndex() ? 1 : 0);
  request.SetPageno(context.pageNo);
  request.SetListType(context.listType);
  request.SetTitleCount(context.titleCount);

  // The parser now points at a local object, so the pointer has to be cleared before the parser is
  // released, or its next user would reach a request that no longer exists.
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
  parser->SetHighlightWrapper(nullptr);
  database->ReleaseParser(document.m_fileType, parser);
  // True says that the text was read, even if the parser had no output to write.
  return read;
}

}  // namespace vorn::tarvind
