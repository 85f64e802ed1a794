/*
 * Chooses the highlight strings: the constructor starts from defaults and lets the handler's
 * section replace them one by one, and Of reads them back through a base output pointer.
 */
#include "html/tagged_output.h"

#include "support/handler/doc_handler.h"
#include "support/project/ini_worker.h"

namespace vorn::html {

const VornHighlightMarks& VornHighlightMarks::Of(const VornOutput* output) {
  static const VornHighlightMarks defaults;
  // The cast gives null for a null output as well as for another kind, so both get the defaults.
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

}  // namespace vorn::html
