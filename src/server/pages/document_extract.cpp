#include "server/pages/document_extract.h"

#include "html/html_section.h"
#include "html/tagged_output.h"
#include "search/query/work_slice.h"
#include "search/readers/database.h"
#include "server/pages/page_text.h"
#include "support/handler/parse_file.h"
#include "support/project/project_cfg.h"

namespace vorn::tarvind {

DocumentExtract::DocumentExtract(search::CVornDatabase* database, int listType, VornHitMarker* query)
    : m_database(database), m_listType(listType), m_seek(listType == 3 ? query : nullptr) {
  if (listType == 3) {
    m_request.SetType(VornHighlightWrapper::kFirstHitPassage);
    m_request.SetWordsNumber(kPassageWords);
    m_request.SetSearch(query);
    m_taggedOutput = std::make_unique<html::VornTaggedOutput>();
    m_taggedOutput->SetHighlightStart("<SPAN class=\"highlight\">");
    m_taggedOutput->SetHighlightEnd("</SPAN>");
    // A passage is part of a list: the anchors that lead from hit to hit
    // belong to the document display.
    m_taggedOutput->SetAnchorsOn(0);
  } else if (listType == 2) {
    m_request.SetType(VornHighlightWrapper::kFirstWords);
    m_request.SetWordsNumber(kFirstWords);
  }
}

DocumentExtract::~DocumentExtract() {
  for (const auto& [fileType, parser] : m_parsers) {
    if (parser == nullptr || m_database == nullptr) continue;
    parser->SetHighlightWrapper(nullptr);
    m_database->ReleaseParser(fileType, parser);
  }
}

std::string DocumentExtract::Of(int32_t textNo) {
  if ((m_listType != 2 && m_listType != 3) || m_database == nullptr || textNo < 0) return {};
  if (search::SliceStopped()) return {};  // the page is thrown away: no more parses
  search::CVornDocumentRef document;
  document.Attach(m_database, static_cast<uint32_t>(textNo));
  if (document.m_fileType < 0) return {};
  VornParseFile* parser = ParserFor(document.m_fileType);
  if (parser == nullptr) return {};

  m_request.ResetCollection();
  m_request.SetReadFromFile(textNo == 0 || m_database->GetCFG().IsDynamicIndex() ? 1 : 0);
  parser->SetHighlightWrapper(&m_request);
  std::unique_ptr<VornInput> input(parser->CreateInput());
  const bool read = input != nullptr && document.ReadText(input.get()) != 0;
  // The work counts against the thread's work slice (work_slice.h): a
  // passage's parse counts itself (passage_seek.h); first words by time, a
  // passage without its window by its whole text.
  if (read && m_listType == 3 && m_request.IsWindowed() && m_request.GetAddSpace()) {
    m_seek.Parse(m_database, textNo, document.m_fileType, *parser, *input, m_request);
  } else if (read && search::CountSliceWork(m_listType == 3 ? input->GetText().size() : 0)) {
    parser->Parse(input.get());
  }
  parser->SetHighlightWrapper(nullptr);
  if (!read || search::SliceStopped()) return {};

  if (m_listType == 2) return BoundedHTML(m_request.GetContents());
  // The passage: an HTML copy of the collected words (the text made HTML,
  // the marks kept) whose hits the tagged output wraps. A passage of words
  // too long to show is shown cut, without its marks.
  if (m_request.GetContents().size() > kMaxExtractBytes) return BoundedHTML(m_request.GetContents());
  html::VornHTMLSection passage(&m_request.GetSection());
  passage.SetOutput(m_taggedOutput.get());
  passage.MarkContents();
  return passage.GetContents();
}

std::string DocumentExtract::BoundedHTML(std::string_view text, size_t limit) {
  if (text.size() <= limit) return EscapeForHTML(text);
  size_t cut = limit;
  // Back to the first byte of a character (never into a UTF-8 sequence).
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return EscapeForHTML(text.substr(0, cut)) + " ...";
}

VornParseFile* DocumentExtract::ParserFor(int fileType) {
  const auto found = m_parsers.find(fileType);
  if (found != m_parsers.end()) return found->second;
  VornParseFile* parser = m_database->GetParser(fileType);
  m_parsers[fileType] = parser;  // a type without a parser is not asked for again
  return parser;
}

}  // namespace vorn::tarvind
