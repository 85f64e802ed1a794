// The focus order of a live screen and the arrow keys of radio groups, as
// index arithmetic.
#include "sfm/focus_order.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using vorn::calvora::NextFocusStop;
using vorn::calvora::NextRadioInGroup;

struct FocusCase {
  int count;
  int start;
  int step;
  std::set<int> takers;
  int expected;
};

TEST(FocusOrder, StepsWrapAndStopAfterOneCycle) {
  const FocusCase cases[] = {
      {5, -1, 1, {0, 1, 2, 3, 4}, 0},   // the screen holds the focus: the first child
      {5, -1, -1, {0, 1, 2, 3, 4}, 4},  // backwards from the screen: the last
      {5, 1, 1, {0, 3}, 3},             // labels and hidden windows are passed over
      {5, 3, 1, {0, 3}, 0},             // past the last child: the first
      {5, 0, -1, {0, 3}, 3},            // before the first: the last
      {5, 2, 1, {2}, -1},               // only the start can take it: no change
      {5, 2, 1, {}, -1},                // nobody can take it: the walk ends
      {5, -1, 1, {}, -1},
      {1, 0, 1, {0}, -1},
      {0, -1, 1, {}, -1},  // an empty screen
      {5, 7, 1, {0}, -1},  // a start out of range
      {5, 1, 2, {2}, -1},  // only single steps
  };
  for (const FocusCase& c : cases) {
    int asked = 0;
    const int next = NextFocusStop(c.count, c.start, c.step, [&](int i) {
      ++asked;
      EXPECT_TRUE(i >= 0 && i < c.count);
      return c.takers.count(i) > 0;
    });
    EXPECT_EQ(next, c.expected) << "count " << c.count << " start " << c.start << " step " << c.step;
    EXPECT_LE(asked, c.count) << "more than one cycle";
  }
}

TEST(FocusOrder, ArrowKeysStayInTheGroupAndWrap) {
  const std::vector<int> groups = {1, 2, 1, 1, 2};
  struct Case {
    int index;
    int step;
    int expected;
  } cases[] = {
      {0, 1, 2},  {2, 1, 3},   {3, 1, 0},   // down on the group's last: its first
      {0, -1, 3}, {3, -1, 2},               // up on the first: the last
      {1, 1, 4},  {4, 1, 1},   {1, -1, 4},  // the other group
      {5, 1, -1}, {-1, 1, -1}, {0, 0, -1},  // out of range
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextRadioInGroup(groups, c.index, c.step), c.expected) << c.index << " " << c.step;
  EXPECT_EQ(NextRadioInGroup({7}, 0, 1), 0);  // alone in its group
}

}  // namespace
