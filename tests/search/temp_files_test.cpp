// Temporary files and the spill store of large item lists.
#include <fcntl.h>
#include <unistd.h>

#include "format/little_endian.h"
#include "search/results/temp_files.h"
#include "search_test_support.h"

namespace vorn::search::test {
namespace {

using vorn::format::PutU32;

std::vector<uint8_t> Items(uint32_t first, uint32_t count) {
  std::vector<uint8_t> out(static_cast<size_t>(count) * 16);
  for (uint32_t i = 0; i < count; ++i) {
    PutU32(out.data() + 16 * i, first + i);
    PutU32(out.data() + 16 * i + 12, ~(first + i));
  }
  return out;
}

TEST(TempFilesTest, SpillStoreMovesItsWindowBothWays) {
  TestHost host;
  CVornFileTempSplit store(16);
  std::vector<uint8_t> window = Items(0, 250000);
  // Keep items 0..9 in memory: the rest goes above.
  ASSERT_EQ(store.MoveWindow(window, 0, 10), 1);
  EXPECT_EQ(window, Items(0, 10));
  EXPECT_EQ(store.GetItemsAbove(), 249990u);
  const std::vector<std::pair<uint32_t, uint32_t>> moves = {
      {200000, 150000}, {5, 100}, {100000, 150000}, {249990, 100}, {0, 200000}, {1, 0}, {240000, 5},
  };
  for (const auto& [start, n] : moves) {
    ASSERT_EQ(store.MoveWindow(window, start, n), 1);
    const uint32_t have = std::min(n, 250000 - start);
    EXPECT_EQ(store.GetWindowStart(), start);
    ASSERT_EQ(window.size(), static_cast<size_t>(have) * 16) << start;
    EXPECT_EQ(window, Items(start, have)) << start;
  }
  // A copy holds the same items.
  CVornFileTempSplit copy(store);
  std::vector<uint8_t> copied = window;
  ASSERT_EQ(copy.MoveWindow(copied, 0, 3), 1);
  EXPECT_EQ(copied, Items(0, 3));
}

TEST(TempFilesTest, NamedByTheHostOrMadeInTheTemporaryFolder) {
  TestHost host;
  TempFolder folder;
  std::string name;
  {
    CVornFileTemp own;
    ASSERT_EQ(own.Open(), 1);
    name = own.GetFileName();
    EXPECT_FALSE(name.empty());
    ASSERT_EQ(own.Write("abc", 3), 1);
    EXPECT_EQ(own.GetLength(), 3u);
  }
  EXPECT_NE(::access(name.c_str(), F_OK), 0) << "deleted with the object";

  host.m_tempName = folder.Path() + "/given.tmp";
  WriteFileBytes(host.m_tempName, "old contents");
  CVornFileTemp given(1);
  EXPECT_EQ(given.GetFileName(), host.m_tempName);
  EXPECT_EQ(given.GetPosition(), 2048u);
  ASSERT_EQ(given.Open(), 1);
  EXPECT_EQ(given.GetLength(), 0u) << "an existing file of the name is replaced";
  CVornFileTemp other;
  ASSERT_EQ(other.Write("xyz", 3), 1);
  ASSERT_EQ(given.CopyFrom(other), 1);
  char buffer[4] = {};
  EXPECT_EQ(given.ReadAt(0, buffer, 3), 3);
  EXPECT_STREQ(buffer, "xyz");
}

}  // namespace
}  // namespace vorn::search::test
