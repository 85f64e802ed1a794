// Result lists in memory: a list is read back from memory without a file,
// written to its file only when it leaves memory (the byte bound, the
// flush at shutdown), and dropped unwritten when its number is taken again.
// Result-list numbers: slots that come round, generations that never come
// back (across restarts too), and the stamp a stored list ends with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "server/projects/result_list_numbers.h"
#include "server/projects/result_list_store.h"

namespace {

namespace fs = std::filesystem;
using vorn::tarvind::ResultListNumbers;
using vorn::tarvind::ResultListStore;

class ResultListStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() /
               ("vorn-result-store-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  std::string PathOf(int n) const { return (m_folder / ("bmp" + std::to_string(n) + ".rst")).string(); }
  static std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(vorn::platform::ReadFile(path, bytes)) << path;
    return bytes;
  }

  fs::path m_folder;
};

TEST_F(ResultListStoreTest, ListsStayInMemoryUntilTheBoundPushesTheOldestOut) {
  ResultListStore store(10);
  ASSERT_TRUE(store.Put(1, PathOf(1), "aaaa"));
  ASSERT_TRUE(store.Put(2, PathOf(2), "bbbb"));
  std::string bytes;
  ASSERT_TRUE(store.Get(1, PathOf(1), bytes));
  EXPECT_EQ(bytes, "aaaa");
  EXPECT_FALSE(fs::exists(PathOf(1)));
  EXPECT_FALSE(fs::exists(PathOf(2)));
  // Another folder is another list.
  EXPECT_FALSE(store.Get(1, PathOf(1) + "x", bytes));

  // 12 bytes: the oldest goes to its file, the others stay.
  ASSERT_TRUE(store.Put(3, PathOf(3), "cccc"));
  EXPECT_FALSE(store.Get(1, PathOf(1), bytes));
  EXPECT_EQ(Read(PathOf(1)), "aaaa");
  EXPECT_FALSE(fs::exists(PathOf(2)));
  EXPECT_EQ(store.GetCount(), 2u);
  EXPECT_EQ(store.GetBytes(), 8u);

  // A list larger than the bound alone stays; the others leave.
  ASSERT_TRUE(store.Put(4, PathOf(4), std::string(20, 'd')));
  EXPECT_TRUE(store.Get(4, PathOf(4), bytes));
  EXPECT_EQ(Read(PathOf(2)), "bbbb");
  EXPECT_EQ(Read(PathOf(3)), "cccc");
  EXPECT_FALSE(fs::exists(PathOf(4)));
}

TEST_F(ResultListStoreTest, ANumberTakenAgainReplacesTheListWithoutWritingIt) {
  ResultListStore store(1000);
  ASSERT_TRUE(store.Put(7, PathOf(7), "old"));
  ASSERT_TRUE(store.Put(7, PathOf(7), "new list"));
  EXPECT_FALSE(fs::exists(PathOf(7)));
  std::string bytes;
  ASSERT_TRUE(store.Get(7, PathOf(7), bytes));
  EXPECT_EQ(bytes, "new list");
  EXPECT_EQ(store.GetCount(), 1u);
  EXPECT_EQ(store.GetBytes(), 8u);
}

TEST_F(ResultListStoreTest, FlushAndTheEndWriteEveryListHeld) {
  {
    ResultListStore store;
    ASSERT_TRUE(store.Put(1, PathOf(1), "one"));
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(Read(PathOf(1)), "one");
    ASSERT_TRUE(store.Put(2, PathOf(2), "two"));
    EXPECT_FALSE(fs::exists(PathOf(2)));
  }
  EXPECT_EQ(Read(PathOf(2)), "two");
  EXPECT_FALSE(fs::exists(PathOf(2) + ".tmp"));
}

TEST_F(ResultListStoreTest, AListThatCannotBeWrittenIsReported) {
  ResultListStore store(4);
  const std::string unwritable = (m_folder / "missing" / "bmp1.rst").string();
  ASSERT_TRUE(store.Put(1, unwritable, "aaaa"));
  std::string error;
  EXPECT_FALSE(store.Put(2, PathOf(2), "bbbb", &error));
  EXPECT_NE(error.find(unwritable), std::string::npos) << error;
  std::string bytes;
  EXPECT_TRUE(store.Get(2, PathOf(2), bytes));
}

// The slots run 1..1000 within a generation, then the next generation
// begins; the mark always names the generation in use, so a server that
// starts again begins after every number it gave out before.
TEST_F(ResultListStoreTest, NumbersComeRoundInTheirSlotsButNeverTwice) {
  const std::string mark = (m_folder / ResultListNumbers::kMarkName).string();
  ResultListNumbers numbers;
  numbers.Start(m_folder.string());
  EXPECT_FALSE(fs::exists(mark));
  for (int i = 1; i <= 1000; ++i) {
    const int n = numbers.Next();
    ASSERT_EQ(n, 1000 + i);
    ASSERT_EQ(vorn::tarvind::ResultListSlot(n), i);
  }
  EXPECT_EQ(Read(mark), "1\n");
  EXPECT_EQ(numbers.Next(), 2001);
  EXPECT_EQ(Read(mark), "2\n");

  // Started again (a restart, or a crash with lists unwritten): the
  // generation after the mark.
  ResultListNumbers again;
  again.Start(m_folder.string());
  EXPECT_EQ(again.Next(), 3001);
  EXPECT_EQ(Read(mark), "3\n");

  // A mark that names no generation counts as none; the highest generation
  // is followed by generation 1 (0 is the unstamped numbers' own).
  const int highest = vorn::tarvind::kHighestResultGeneration;
  struct Case {
    std::string mark;
    int first;
  } cases[] = {
      {"junk\n", 1001},
      {"-5\n", 1001},
      {"", 1001},
      {"99999999999\n", 1001},
      {std::to_string(highest + 1) + "\n", 1001},
      {std::to_string(highest - 1) + "\n", highest * 1000 + 1},
      {std::to_string(highest) + "\n", 1001},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(vorn::platform::WriteFile(mark, c.mark));
    ResultListNumbers started;
    started.Start(m_folder.string());
    EXPECT_EQ(started.Next(), c.first) << c.mark;
  }

  // Without a folder the numbers still come, with no mark.
  ResultListNumbers bare;
  bare.Start("");
  EXPECT_EQ(bare.Next(), 1001);
}

// The stamp: "LISTSTMP" and the number (32 bits, little-endian) as the
// last 12 bytes; anything else reads as no stamp.
TEST_F(ResultListStoreTest, TheStampEndsTheListsBytes) {
  std::string bytes = "list";
  vorn::tarvind::AppendResultListStamp(bytes, 1001);
  EXPECT_EQ(bytes, std::string("listLISTSTMP\xE9\x03\x00\x00", 16));
  EXPECT_EQ(vorn::tarvind::ResultListStamp(bytes), 1001);
  struct Case {
    std::string bytes;
    int stamp;
  } cases[] = {
      {"", 0},
      {"no stamp at all", 0},
      {std::string("LISTSTMP\x01\x00\x00", 11), 0},  // cut short
      {std::string("LISTSTMP\x01\x00\x00\x00", 12), 1},
      {std::string("LISTSTMP\xFF\xFF\xFF\x7F", 12), 2147483647},
      {std::string("LISTSTMP\x00\x00\x00\x00", 12), 0},
      {std::string("LISTSTMP\x00\x00\x00\x80", 12), 0},  // past 31 bits
      {std::string("LISTSTMQ\x01\x00\x00\x00", 12), 0},
      {std::string("LISTSTMP\x01\x00\x00\x00trailing", 20), 0},  // not at the end
  };
  for (const Case& c : cases) EXPECT_EQ(vorn::tarvind::ResultListStamp(c.bytes), c.stamp) << c.bytes;
}

}  // namespace
