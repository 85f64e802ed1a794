/*
 * For a text of n characters SetText puts n blanks in front, so the nth Step reaches the target
 * and returns false.
 */
#include "admin/logic/scrolling_text.h"

namespace vorn::brennick {

void ScrollingText::SetText(const std::string& text) {
  if (text.empty()) {
    m_target.clear();
    m_shown.clear();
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

}  // namespace vorn::brennick
