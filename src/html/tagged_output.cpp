#include "html/tagged_output.h"

#include "html/html_format.h"
#include "support/handler/doc_handler.h"
#include "support/project/ini_worker.h"
#include "support/text/sections.h"

namespace vorn::html {

const VornHighlightMarks& VornHighlightMarks::Of(const VornOutput* output) {
  static const VornHighlightMarks defaults;
  if (const auto* tagged = dynamic_cast<const VornTaggedOutput*>(output)) return tagged->GetMarks();
  return defaults;
}

VornTaggedOutput::VornTaggedOutput(VornTHWrapper* handler) {
  m_marks.start = "<FONT COLOR=\"RED\">";
  if (handler == nullptr) return;
  INIWorker worker;
  worker.SetThrowException(0);
  handler->SetFileTypeSection(worker);
  std::string value;
  if (worker.GetString("Highlight Start", value) > 0) m_marks.start = value;
  if (worker.GetString("Highlight End", value) > 0) m_marks.end = value;
  if (worker.GetString("Highlight Anchor", value) > 0) m_marks.anchor = value;
}

VornTaggedOutput::~VornTaggedOutput() = default;

void VornTaggedOutput::ResetOutput() {
  VornOutput::ResetOutput();
  m_anchorPending = 0;
}

int VornTaggedOutput::PrintSection(VornSection* section) {
  if (section == nullptr || section->IsContentsEmpty()) return 1;
  if (section->IsLocked()) return 0;
  const int before = m_highlightCount;
  section->SetInitialHighlightCount(before);
  section->MarkContents();
  const int after = section->GetCurrentHighlightCount();
  const auto* html = dynamic_cast<const VornHTMLSection*>(section);
  if (after != before && html != nullptr && html->IsInLink())
    m_anchorPending = 1;
  else
    m_highlightCount = after;
  return PrintString(section->GetContents());
}

int VornTaggedOutput::PrintAnchor() {
  m_anchorPending = 0;
  ++m_highlightCount;
  return PrintString(FormatAnchor(m_marks.anchor, m_highlightCount));
}

int VornTaggedOutput::TryPrintThing(InternalItem& item) {
  if (item.kind != kDelayedAnchor) return VornOutput::TryPrintThing(item);
  if (!m_anchorPending) return 1;
  return PrintAnchor();
}

void VornTaggedOutput::EndLinkAnchor() {
  if (!m_marks.anchorsOn) return;
  if (InsertDelayedAnchor() == 0 && m_anchorPending) PrintAnchor();
}

}  // namespace vorn::html
