#include "html/browser_view.h"

#include "platform/file_system.h"

CVornBrowserView::CVornBrowserView(std::string path) : m_path(std::move(path)) {}

CVornBrowserView::~CVornBrowserView() {
  if (!m_path.empty()) vorn::platform::RemoveFile(m_path);
}

void CVornBrowserView::Navigate(std::string location) {
  m_location = std::move(location);
  // The host's window shows the location (a desktop program's view over
  // this one); without a host only the location is kept.
  AskHostToNavigate(m_location);
}

void CVornBrowserView::ReplacedContents() {
  if (m_path.empty() || !vorn::platform::PathExists(m_path)) return;
  Navigate(m_path);
  // The document is loaded at once: what the host asked for on loading
  // happens now.
  if (IsJumpFirstHighlight()) {
    SetJumpFirstHighlight(0);
    if (GetHighlightsNumber() > 0) {
      SetCurrentHighlight(1);
      Jump(1);
    }
  }
}

void CVornBrowserView::Jump(int n) {
  // The location without its fragment, then the hit's anchor.
  std::string base = m_location.empty() ? m_path : m_location;
  const std::size_t hash = base.find('#');
  if (hash != std::string::npos) base.resize(hash);
  Navigate(base + "#HLN" + std::to_string(n));
}

void CVornBrowserView::JumpToHighlight(int n) {
  if (n == GetCurrentHighlight() || n < 1 || n > GetHighlightsNumber()) return;
  SetCurrentHighlight(n);
  Jump(n);
}

void CVornBrowserView::JumpNextHighlight() {
  if (GetCurrentHighlight() >= GetHighlightsNumber()) return;
  SetCurrentHighlight(GetCurrentHighlight() + 1);
  Jump(GetCurrentHighlight());
}

void CVornBrowserView::JumpPrevHighlight() {
  if (GetCurrentHighlight() <= 1 || GetHighlightsNumber() <= 1) return;
  SetCurrentHighlight(GetCurrentHighlight() - 1);
  Jump(GetCurrentHighlight());
}

void CVornBrowserView::ReplaceFile(std::string path) {
  std::string previous = std::move(m_path);
  m_path = std::move(path);
  m_location.clear();
  ReplacedContents();
  if (!previous.empty() && previous != m_path) vorn::platform::RemoveFile(previous);
}
