// The radix sort of occurrence records gives what std::sort gives, whatever
// bits of the keys vary.
#include "index/textbase/radix_sort.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(RadixSortTest, SortsLikeStdSort) {
  struct Case {
    const char* name;
    size_t count;
    uint64_t mask;  // the bits that may vary
    uint64_t fixed;  // bits set in every key
  };
  const Case cases[] = {
      {"empty", 0, ~uint64_t{0}, 0},
      {"small", 100, ~uint64_t{0}, 0},
      {"at the threshold", 512, ~uint64_t{0}, 0},
      {"all bits", 20000, ~uint64_t{0}, 0},
      {"all equal", 5000, 0, 0x0123456789ABCDEFull},
      {"only the top bits", 5000, 0xFFF0000000000000ull, 0x1},
      {"record-like, many duplicates", 30000, 0x00000FFF00FF0007ull, 0x0000F00000000000ull},
      {"one digit straddling", 5000, 0x0000000000600C00ull, 0},
  };
  std::mt19937_64 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint64_t> keys(c.count);
    for (uint64_t& k : keys) k = (random() & c.mask) | c.fixed;
    std::vector<uint64_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    vorn::textbase::RadixSortKeys(keys);
    EXPECT_EQ(keys, expected);
  }
}

}  // namespace
