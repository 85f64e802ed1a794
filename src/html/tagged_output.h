#pragma once
// VornTaggedOutput: the output of a tagged parser. It wraps hits in the
// highlight strings of the document type and numbers them with anchors, one
// anchor per run of hits; the hits inside a link share one anchor, placed
// right after the link's end tag.
//
// The highlight counter of the output (GetHighlightCount) is the number of
// anchors written so far, the last anchor's number.
#include <string>

#include "html/html_section.h"
#include "support/handler/parse_output.h"

class VornTHWrapper;

namespace vorn::html {

class VornTaggedOutput : public VornOutput {
 public:
  // With a handler, "Highlight Start", "Highlight End" and "Highlight
  // Anchor" of its document type's section replace the defaults
  // ("<FONT COLOR=\"RED\">", "</FONT>", "<A NAME=\"HLN%d\"/>") when present.
  explicit VornTaggedOutput(VornTHWrapper* handler = nullptr);
  ~VornTaggedOutput() override;

  // As the base; but when the section is a VornHTMLSection made inside a
  // link and it marked hits, the counter stays and an anchor is pending
  // for the link's end (EndLinkAnchor).
  int PrintSection(VornSection* section) override;
  // Prints a delayed anchor marker: the pending anchor when there is one
  // (counter + 1), nothing otherwise. Other items go to the base.
  int TryPrintThing(InternalItem& item) override;
  // At the end of a link: with anchors on, the pending anchor is printed
  // now when nothing is queued, else a marker is queued for it.
  void EndLinkAnchor();

  const VornHighlightMarks& GetMarks() const { return m_marks; }
  void SetHighlightStart(std::string text) { m_marks.start = std::move(text); }
  void SetHighlightEnd(std::string text) { m_marks.end = std::move(text); }
  void SetAnchorFormat(std::string format) { m_marks.anchor = std::move(format); }
  void SetAnchorsOn(int on) { m_marks.anchorsOn = on; }
  int IsAnchorPending() const { return m_anchorPending; }
  void ResetOutput() override;

 private:
  int PrintAnchor();

  VornHighlightMarks m_marks;
  int m_anchorPending = 0;
};

}  // namespace vorn::html
