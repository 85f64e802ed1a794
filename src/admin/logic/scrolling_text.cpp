#include "admin/logic/scrolling_text.h"

namespace brennick {

namespace {
// Counted across every bar of the program, as the bars share one rule.
int g_emptyMessages = 0;
}  // namespace

void ScrollingText::SetText(const std::string& text) {
  if (text.empty()) {
    if (m_shown.empty() && m_target.empty()) return;
    g_emptyMessages = (g_emptyMessages + 1) % 5;
    if (g_emptyMessages == 0) m_target.clear();
    return;
  }
  m_target = text;
  m_shown = std::string(text.size(), ' ') + text;
}

bool ScrollingText::Step() {
  if (m_shown == m_target) return false;
  if (!m_shown.empty()) m_shown.erase(0, 1);
  return m_shown != m_target;
}

}  // namespace brennick
