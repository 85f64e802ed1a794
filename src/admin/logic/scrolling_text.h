#pragma once
// The text of a status bar whose messages slide in from the right: a new
// text starts as many blanks as it has characters to the right of its
// place, and each step drops one leading character until it stands at the
// left edge.
#include <string>

namespace vorn::brennick {

class ScrollingText {
 public:
  // A non-empty text becomes the target and starts its slide (again, when
  // it is the text already shown). An empty text clears the bar at once:
  // the state a text told of has ended, and a text left standing would
  // tell of a state that no longer holds (an "OK" after the session ended).
  void SetText(const std::string& text);
  // One step: true while the text moves (the owner keeps its timer going).
  bool Step();

  const std::string& Shown() const { return m_shown; }
  const std::string& Target() const { return m_target; }
  bool Sliding() const { return m_shown != m_target; }

 private:
  std::string m_shown;
  std::string m_target;
};

}  // namespace vorn::brennick
