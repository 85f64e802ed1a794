#pragma once
// VornTaggedOutput: the output of a tagged parser. It wraps hits in the
// highlight strings of the document type and numbers them with anchors, one
// anchor right before each run of hits, inside links too (in a form that
// may stand there, see LinkAnchorFormat).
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

  const VornHighlightMarks& GetMarks() const { return m_marks; }
  void SetHighlightStart(std::string text) { m_marks.start = std::move(text); }
  void SetHighlightEnd(std::string text) { m_marks.end = std::move(text); }
  void SetAnchorFormat(std::string format) { m_marks.anchor = std::move(format); }
  void SetAnchorsOn(int on) { m_marks.anchorsOn = on; }

 private:
  VornHighlightMarks m_marks;
};

}  // namespace vorn::html
