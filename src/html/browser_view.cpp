/*
 * Turns a request to show a file or a hit into a location string for the host, and holds other
 * operations back until the load is reported. Navigate opens that period and DocumentLoaded closes
 * it; a jump to the first hit is a second navigation, so the parent's notice waits for its end.
 * Copy, print and zoom travel to the host as a ViewCommand whose output field brings the answer
 * back.
 */
#include "html/browser_view.h"

#include <cstdint>

#include "platform/file_system.h"

namespace vorn::html {

CVornBrowserView::CVornBrowserView(std::string path) : m_path(std::move(path)) {}

CVornBrowserView::~CVornBrowserView() {
  if (!m_path.empty()) vorn::platform::RemoveFile(m_path);
}

void CVornBrowserView::Navigate(std::string location) {
  m_location = std::move(location);
  // Set before the host is asked, because DocumentLoaded ignores a call that finds the flag clear.
  m_navigating = 1;
  // The host's window shows the location (a desktop program's view over
  // this one); without a host only the location is kept, loaded at once.
  if (AskHostToNavigate(m_location) != kNavigationPending) DocumentLoaded();
}

void CVornBrowserView::DocumentLoaded() {
  if (!m_navigating) return;
  m_navigating = 0;
  if (IsJumpFirstHighlight()) {
    // Cleared before Jump, which navigates again and may re-enter this function before it returns;
    // the inner call then posts the notice instead of jumping once more.
    SetJumpFirstHighlight(0);
    if (GetHighlightsNumber() > 0) {
      SetCurrentHighlight(1);
      Jump(1);
      return;
    }
  }
  PostToParent(kDocumentLoadedMessage, nullptr, 0);
}

void CVornBrowserView::ReplacedContents() {
  if (m_path.empty() || !vorn::platform::PathExists(m_path)) return;
  Navigate(m_path);
}

int CVornBrowserView::Exec(int command, int option, const int* input) {
  ViewCommand asked;
  asked.command = command;
  asked.option = option;
  asked.hasInput = input != nullptr;
  asked.input = input != nullptr ? *input : 0;
  // An unanswered command and an answer of 0 look the same to the caller.
  return AskHost(kExecCommand, asked) != 0 ? asked.output : 0;
}

int CVornBrowserView::Status(int command) {
  ViewCommand asked;
  asked.command = command;
  return AskHost(kQueryStatus, asked) != 0 ? asked.output : 0;
}

void CVornBrowserView::CopySelection(int /*format*/) {
  if (!m_navigating) Exec(ViewCommand::kCopy, ViewCommand::kDefault);
}

void CVornBrowserView::SelectAll() {
  if (!m_navigating) Exec(ViewCommand::kSelectAll, ViewCommand::kDoNotPrompt);
}

void CVornBrowserView::Print(int withDialog, int /*flags*/) {
  if (!m_navigating) Exec(ViewCommand::kPrint, withDialog ? ViewCommand::kPrompt : ViewCommand::kDoNotPrompt);
}

void CVornBrowserView::PrintPreview(void* printInfo, int /*flags*/) {
  if (!m_navigating)
    Exec(ViewCommand::kPrintPreview, printInfo == nullptr ? ViewCommand::kPrompt : ViewCommand::kDoNotPrompt);
}

void CVornBrowserView::Zoom(int level) {
  if (!m_navigating) Exec(ViewCommand::kZoom, ViewCommand::kDoNotPrompt, &level);
}

void CVornBrowserView::GetZoomRange(int* low, int* high) {
  const int range = m_navigating ? 0 : Exec(ViewCommand::kZoomRange, ViewCommand::kDoNotPrompt);
  // The host packs both limits into one int, the lowest in the low 16 bits. The casts restore the
  // sign: 0x0004FFFE gives low -2 and high 4.
  if (low != nullptr) *low = static_cast<int16_t>(range & 0xFFFF);
  if (high != nullptr) *high = static_cast<int16_t>((range >> 16) & 0xFFFF);
}

int CVornBrowserView::GetCurrentZoom() {
  return m_navigating ? -1 : Exec(ViewCommand::kZoom, ViewCommand::kDoNotPrompt);
}

int CVornBrowserView::IsSelection() {
  if (m_navigating) return 0;
  // Both bits must be set and no other; copy that is supported but not enabled means nothing is
  // selected.
  return Status(ViewCommand::kCopy) == (ViewCommand::kSupported | ViewCommand::kEnabled) ? 1 : 0;
}

void CVornBrowserView::GetOperationTypes(OperationsTag* operations) {
  if (operations == nullptr) return;
  operations->m_operations = 0;
  if (m_navigating) return;
  unsigned int mask = OperationsTag::kShown;
  if (Status(ViewCommand::kZoom) & ViewCommand::kEnabled) mask |= OperationsTag::kZoom;
  // Select all and copy need only be supported, so copy is offered even without a selection; the
  // other commands must be enabled now.
  if (Status(ViewCommand::kSelectAll) & ViewCommand::kSupported) mask |= OperationsTag::kSelectAll;
  if (Status(ViewCommand::kPrintPreview) & ViewCommand::kEnabled) mask |= OperationsTag::kPrintPreview;
  if (Status(ViewCommand::kPrint) & ViewCommand::kEnabled) mask |= OperationsTag::kPrint;
  if (Status(ViewCommand::kCopy) & ViewCommand::kSupported) mask |= OperationsTag::kCopy;
  if (GetHighlightsNumber() > 0) mask |= OperationsTag::kHitJumps;
  operations->m_operations = mask;
}

void CVornBrowserView::Jump(int n) {
  // The location without its fragment, then the hit's anchor.
  std::string base = m_location.empty() ? m_path : m_location;
  // Cutting the old fragment keeps anchors from piling up: "a.html#HLN1" with n = 2 becomes
  // "a.html#HLN2".
  const std::size_t hash = base.find('#');
  if (hash != std::string::npos) base.resize(hash);
  Navigate(base + "#HLN" + std::to_string(n));
}

void CVornBrowserView::JumpToHighlight(int n) {
  if (m_navigating || n == GetCurrentHighlight() || n < 1 || n > GetHighlightsNumber()) return;
  SetCurrentHighlight(n);
  Jump(n);
}

void CVornBrowserView::JumpNextHighlight() {
  if (m_navigating || GetCurrentHighlight() >= GetHighlightsNumber()) return;
  SetCurrentHighlight(GetCurrentHighlight() + 1);
  Jump(GetCurrentHighlight());
}

void CVornBrowserView::JumpPrevHighlight() {
  if (m_navigating || GetCurrentHighlight() <= 1 || GetHighlightsNumber() <= 1) return;
  SetCurrentHighlight(GetCurrentHighlight() - 1);
  Jump(GetCurrentHighlight());
}

void CVornBrowserView::ReplaceFile(std::string path) {
  std::string previous = std::move(m_path);
  m_path = std::move(path);
  // Emptied so that a later Jump starts from the new m_path even when ReplacedContents finds no
  // file and does not navigate.
  m_location.clear();
  ReplacedContents();
  // The old file goes only after the new one was handed to the host, and stays when both paths are
  // equal, since it is then the file being shown.
  if (!previous.empty() && previous != m_path) vorn::platform::RemoveFile(previous);
}

}  // namespace vorn::html
