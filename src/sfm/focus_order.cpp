/*
 * Walks a ring of indexes one step at a time, bounded by the number of items, so a search that
 * finds nothing still ends.
 */
#include "sfm/focus_order.h"

namespace vorn::calvora {

int NextFocusStop(int count, int start, int step, const std::function<bool(int)>& canTake) {
  if (count <= 0 || (step != 1 && step != -1) || start < -1 || start >= count) return -1;
  // From the screen itself, forward begins at the first child and backward
  // at the last one.
  int i = start == -1 && step == -1 ? count : start;
  for (int steps = 0; steps < count; ++steps) {
    // Adding count before the second remainder keeps the index in range: with count 4, i 0 and
    // step -1, the first remainder is -1 and the result 3.
    i = ((i + step) % count + count) % count;
    if (i == start) return -1;
    if (canTake(i)) return i;
  }
  return -1;
}

int NextRadioInGroup(const std::vector<int>& groups, int index, int step) {
  const int count = static_cast<int>(groups.size());
  if (index < 0 || index >= count || (step != 1 && step != -1)) return -1;
  const int group = groups[static_cast<size_t>(index)];
  int i = index;
  // Counting from 1 visits the other buttons once each and leaves out index itself.
  for (int steps = 1; steps < count; ++steps) {
    i = ((i + step) % count + count) % count;
    if (groups[static_cast<size_t>(i)] == group) return i;
  }
  return index;
}

}  // namespace vorn::calvora
