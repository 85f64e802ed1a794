#pragma once
// VornHTMLParseHighlight: the parser the search server shows a found
// document with. It echoes the document with every hit wrapped in the
// highlight strings and a numbered anchor right before each run of hits
// (inside a link in a form that may stand there: LinkAnchorFormat), makes
// links open in the whole window (target="_top"), makes relative links
// resolve against the document's address (a BASE element, unless the
// document has its own), and appends a hidden form "documentform" that
// carries the search context back. Scripts and style sheets are copied
// through as they are (html_parse.h): no hit is marked and no link
// rewritten in them. Nor is a hit marked in a text area or plain text,
// whose marks a browser would show as text.
//
// Where the BASE element goes: right after "<HEAD>", ahead of the page's
// own style sheets and scripts, whose relative addresses it must resolve
// (unless the head holds a BASE of its own); in a document without a head,
// before the first "<BODY>", "<A>", "<FRAME>", "<SCRIPT>", "<FRAMESET>",
// "<LINK>" or "<STYLE>", or at "</HEAD>", whichever comes first.
// The trailer goes once: before "<FRAMESET>", the first "</BODY>" or
// "</HTML>", or at the end of the document (after the end tag of a script,
// title or text area left open there, which would take it for its text);
// before "<PLAINTEXT>", after which nothing is markup; only for a whole
// document (type 0) that is not rendered for a viewer and was not stopped.
//
// The request (highlight_wrapper.h) is optional: without one the document
// is echoed unmarked, without BASE element and trailer.
#include <string>

#include "html/html_parse.h"

namespace vorn::html {

class VornHTMLParseHighlight : public VornParseHTMLFile {
 public:
  explicit VornHTMLParseHighlight(VornTHWrapper* handler = nullptr);
  ~VornHTMLParseHighlight() override;

  void OnStart() override;
  int OnEnd() override;
  void OnSection(VornSection* section) override;
  void OnTag(VornTag& tag) override;
  int OnEndTag(const std::string& name) override;
  // The base's, and whether a title or the head is open.
  void AppendResumeState(std::string& out) const override;

  // Writes "\n<BASE HREF=\"<url>\"/>\n" (the request's URL, escaped) when
  // writing; the document has a base from now on either way.
  void WriteBaseTag();
  // Writes the trailer when it is due (see the file comment); once.
  void WriteDocumentForm();

  // The trailer for a request with the given anchor count.
  static std::string MakeDocumentForm(const std::string& databaseID, const std::string& resno,
                                      const std::string& docno, const std::string& maxdocno, int highlights,
                                      int pageno, int listType, int titleCount);

 private:
  int HighlightType() const;
  // The head that starts here holds a BASE element of its own: looks ahead
  // in the input up to the head's end or the body's start.
  bool HeadHasBase() const;

  int m_hasBase = 0;
  int m_headChecked = 0;
  int m_baseAhead = 0;  // the head holds a BASE further in
  int m_inTitle = 0;
  int m_outsideHead = 1;
  int m_trailerWritten = 0;
  std::string m_upper;  // reused for name comparisons
};

}  // namespace vorn::html
