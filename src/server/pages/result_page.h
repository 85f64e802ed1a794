#pragma once
// CHTMLMultiResultView: the page that answers a search (query types 1 and
// 5) and the later pages of a stored result list (type 4). It is the
// project's template "orvex_resultlist.html" with four tags replaced:
//
//   <ORVEX_RESULT_LIST_CAPTION>   "N Matching items found..."
//   <ORVEX_RESULT_LIST_QUERY>     recognised, never replaced
//   <ORVEX_RESULT_LIST_ITEMS type=ol|ul titles=0,2 brcount=1 target=name>
//                                 the items of the page: a table (the
//                                 default), an ordered or an unordered list
//   <ORVEX_RESULT_LIST_PAGES caption="Pages:" regular=" %d " current="<B>(%d)</B>">
//                                 links to the other pages (query type 4)
//
// Each item's title links to the document (query type 3); list type 2 adds
// the document's first words, list type 3 the passage around its first hit
// with the hits in <SPAN class="highlight">.
//
// One view per answer, used by one query thread; the extracts come from a
// DocumentExtract (document_extract.h).
#include <memory>
#include <string>
#include <vector>

#include "server/pages/answer_context.h"
#include "server/pages/document_extract.h"
#include "server/pages/template_format.h"

namespace vorn::tarvind {

// The document link of one result item: "<A HREF=...>title</A><BR>\n"
// addressed to `program` with query type 3, the context's numbers and the
// item's position, the project's toolbar URL and size, and the target frame.
// `titleHTML` goes in as it is (the caller escapes it); dbid and the
// toolbar values are percent-encoded, the target HTML-escaped.
std::string MakeDocumentLink(const AnswerContext& context, int position, const std::string& titleHTML,
                             const std::string& program, const std::string& target);

// The URL that a result page's links go to: the frame program when the
// project has a toolbar URL, else the gateway.
std::string ResultLinkProgram(const AnswerContext& context);

class CHTMLMultiResultView {
 public:
  // The tags of the template, in the order a line is searched for them.
  enum Tag : int { kCaption = 0, kQuery = 1, kItems = 2, kPages = 3 };
  // Item list styles.
  enum Style : int { kTable = 0, kOrderedList = 1, kUnorderedList = 2 };

  explicit CHTMLMultiResultView(const AnswerContext& context);
  ~CHTMLMultiResultView();
  CHTMLMultiResultView(const CHTMLMultiResultView&) = delete;
  CHTMLMultiResultView& operator=(const CHTMLMultiResultView&) = delete;

  // Reads the template file; false (and no template text at all: the page
  // is then the caption, items and page links alone) when it cannot be read.
  bool ReadTemplate(const std::string& path);
  // The same from text (tests).
  void SetTemplateText(const std::string& text);

  // Appends the page to out. False, with nothing written, when the context
  // cannot be paged (a title count below 1 or a negative page number).
  bool BuildPage(std::string& out);

  // What the template set (tests).
  Style GetStyle() const { return m_style; }
  const std::vector<int>& GetTitleColumns() const { return m_titles; }
  int GetBreakCount() const { return m_brcount; }
  const std::string& GetTarget() const { return m_target; }

 private:
  void ReadLine(const std::string& line);
  void ReadItemsTag(const std::string& tag);
  void ReadPagesTag(const std::string& tag);

  void WriteCaption(std::string& out, int count, int first, int end, int pages);
  void WriteListStart(std::string& out);
  void WriteHeaderRow(std::string& out);
  void WriteItem(std::string& out, int position, const std::string& itemText);
  void WritePageLinks(std::string& out, int pages);
  // The first words or the passage of the document at a position; empty for
  // list type 1 or when the document cannot be read.
  std::string ItemText(int position);

  AnswerContext m_context;
  TemplatePieces m_pieces;
  std::vector<int> m_titles;
  int m_brcount = 1;
  std::string m_target;
  Style m_style = kTable;
  std::string m_regular;
  std::string m_current;
  std::string m_caption;

  std::unique_ptr<DocumentExtract> m_extract;  // list types 2 and 3
};

}  // namespace vorn::tarvind
