#pragma once
// The order in which the keyboard focus and the arrow keys move through the
// controls of a live screen, as plain index arithmetic so that it can be
// checked without windows.
#include <functional>
#include <vector>

namespace vorn::calvora {

// The next child after `start` (-1: the screen itself holds the focus) in
// the direction of `step` (+1 or -1) for which `canTake` is true, wrapping
// from the last child to the first and back. One full cycle at most: when
// the walk comes back to `start`, or no child can take the focus, -1.
int NextFocusStop(int count, int start, int step, const std::function<bool(int)>& canTake);

// The next radio button of the same group as `index` in the direction of
// `step`, wrapping to the group's first (or last) one; `groups` holds the
// group of each radio button in screen order. `index` itself when it is
// alone in its group; -1 for an index out of range.
int NextRadioInGroup(const std::vector<int>& groups, int index, int step);

}  // namespace vorn::calvora
