// Result lists in memory: a list is read back from memory without a file,
// written to its file only when it leaves memory (the byte bound, the
// flush at shutdown), and dropped unwritten when its number is taken again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "server/result_list_store.h"

namespace {

namespace fs = std::filesystem;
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

}  // namespace
