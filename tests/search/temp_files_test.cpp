// Temporary files and the spill store of large item lists.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "common/fault_file_system.h"
#include "search/results/temp_files.h"
#include "search_test_support.h"

namespace vorn::search::test {
namespace {

// A 16-byte item, as a hit is.
struct Item {
  uint32_t number = 0;
  uint32_t filler[2] = {};
  uint32_t check = 0;
  bool operator==(const Item&) const = default;
};

std::vector<Item> Items(uint32_t first, uint32_t count) {
  std::vector<Item> out(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = Item{first + i, {}, ~(first + i)};
  return out;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The spill files in a folder.
std::vector<std::string> SpillFiles(const std::string& folder) {
  std::vector<vorn::platform::FolderEntry> entries;
  vorn::platform::Files().ListFolder(folder, entries);
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (entry.name.rfind(kVornSpillPrefix, 0) == 0) names.push_back(entry.name);
  }
  return names;
}

// The spill folder of the library for the life of the object.
class SpillFolder {
 public:
  SpillFolder() { VornSetSpillFolder(m_folder.Path()); }
  ~SpillFolder() { VornSetSpillFolder(""); }
  const std::string& Path() const { return m_folder.Path(); }

 private:
  TempFolder m_folder;
};

TEST(TempFilesTest, SpillStoreMovesItsWindowBothWays) {
  TestHost host;
  SpillFolder folder;
  {
    CVornFileTempSplit store(16);
    std::vector<Item> window = Items(0, 250000);
    // Keep items 0..9 in memory: the rest goes above.
    ASSERT_EQ(store.MoveWindow(window, 0, 10), 1);
    EXPECT_EQ(window, Items(0, 10));
    EXPECT_EQ(store.GetItemsAbove(), 249990u);
    // Forward by 200,000 and back, then every kind of move: overlapping
    // either way, wholly before or after, up to and past the end.
    const std::vector<std::pair<uint32_t, uint32_t>> moves = {
        {200000, 150000}, {0, 10},     {5, 100},     {100000, 150000}, {60000, 150000}, {249990, 100},
        {0, 200000},      {1, 0},      {240000, 5},  {239990, 20},     {250000, 10},    {100, 249900},
    };
    for (const auto& [start, n] : moves) {
      SCOPED_TRACE(std::to_string(start) + " " + std::to_string(n));
      ASSERT_EQ(store.MoveWindow(window, start, n), 1);
      const uint32_t have = std::min(n, 250000 - start);
      EXPECT_EQ(store.GetWindowStart(), start);
      EXPECT_EQ(store.GetItemsAbove(), 250000 - start - have);
      ASSERT_EQ(window.size(), have);
      EXPECT_TRUE(window == Items(start, have));
    }
    // A copy holds the same items; the original keeps them too.
    CVornFileTempSplit copy(store);
    std::vector<Item> copied = window;
    ASSERT_EQ(copy.MoveWindow(copied, 0, 3), 1);
    EXPECT_EQ(copied, Items(0, 3));
    ASSERT_EQ(store.MoveWindow(window, 249999, 5), 1);
    EXPECT_EQ(window, Items(249999, 1));
    // Items of another size are refused.
    std::vector<uint64_t> other;
    EXPECT_EQ(store.MoveWindow(other, 0, 1), 0);
    EXPECT_FALSE(SpillFiles(folder.Path()).empty());
  }
  EXPECT_TRUE(SpillFiles(folder.Path()).empty()) << "removed with the store";
}

TEST(TempFilesTest, AFullDiskFailsTheMoveForGood) {
  TestHost host;
  SpillFolder folder;
  vorn::platform::FaultFileSystem faults;
  faults.FailWrites(kVornSpillPrefix, ENOSPC);
  vorn::platform::ScopedFileSystem scoped(faults);
  CVornFileTempSplit store(16);
  std::vector<Item> window = Items(0, 1000);
  EXPECT_EQ(store.MoveWindow(window, 500, 100), 0);
  EXPECT_FALSE(store.IsUsable());
  faults.Clear();
  // What the window held may be lost: the store never moves again.
  EXPECT_EQ(store.MoveWindow(window, 0, 10), 0);
  EXPECT_GT(faults.FaultsHit(), 0);
}

TEST(TempFilesTest, NamedByTheHostOrMadeInTheSpillFolder) {
  TestHost host;
  SpillFolder folder;
  std::string name;
  {
    CVornFileTemp own;
    EXPECT_TRUE(own.GetFileName().empty()) << "named when first used";
    ASSERT_EQ(own.Write("abc", 3), 1);
    name = own.GetFileName();
    EXPECT_EQ(name.rfind(folder.Path() + "/" + kVornSpillPrefix + std::to_string(::getpid()) + "-", 0), 0u) << name;
    EXPECT_EQ(own.GetLength(), 3u);
  }
  EXPECT_FALSE(Exists(name)) << "deleted with the object";

  host.m_tempName = folder.Path() + "/given.tmp";
  WriteFileBytes(host.m_tempName, "old contents");
  CVornFileTemp given(1);
  EXPECT_FALSE(Exists(host.m_tempName)) << "an existing file of the name is deleted";
  EXPECT_EQ(given.GetFileName(), host.m_tempName);
  EXPECT_EQ(given.GetPosition(), 2048u);
  ASSERT_EQ(given.SeekBlock(2), 1);
  ASSERT_EQ(given.Write("z", 1), 1);
  EXPECT_EQ(given.GetLength(), 4097u);

  host.m_tempName.clear();
  std::string copied(3000, 'x');
  for (size_t i = 0; i < copied.size(); ++i) copied[i] = static_cast<char>('a' + i % 26);
  CVornFileTemp other;
  ASSERT_EQ(other.Write(copied.data(), copied.size()), 1);
  ASSERT_EQ(given.CopyFrom(other), 1);
  EXPECT_TRUE(other.IsOpen()) << "still used through its descriptor, never opened again by name";
  std::string back(copied.size() + 10, '\0');
  ASSERT_EQ(given.ReadAt(0, back.data(), back.size()), static_cast<int64_t>(copied.size()));
  EXPECT_EQ(back.substr(0, copied.size()), copied);

  // The files change hands; each is still deleted with its object.
  const std::string givenName = given.GetFileName();
  const std::string otherName = other.GetFileName();
  given.SwapNames(other);
  EXPECT_EQ(given.GetFileName(), otherName);
  EXPECT_EQ(other.GetFileName(), givenName);
  char first = 0;
  ASSERT_EQ(other.ReadAt(0, &first, 1), 1);
  EXPECT_EQ(first, 'a');
}

// A process that dies with its spill files open (a crash) leaves them; the
// next start removes them, and only those of processes that have ended.
TEST(TempFilesTest, StaleSpillFilesOfEndedProcessesAreRemoved) {
  TestHost host;
  SpillFolder folder;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CVornFileTempSplit store(16);
    std::vector<Item> window = Items(0, 100);
    const int moved = store.MoveWindow(window, 50, 10);
    ::_exit(moved == 1 && SpillFiles(folder.Path()).size() == 2 ? 0 : 1);  // no destructors: a crash
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(SpillFiles(folder.Path()).size(), 2u);

  // Files of running processes stay: this one's, and its parent's.
  const std::string mine = folder.Path() + "/" + kVornSpillPrefix + std::to_string(::getpid()) + "-a1b2c3.tmp";
  const std::string parents = folder.Path() + "/" + kVornSpillPrefix + std::to_string(::getppid()) + "-a1b2c3.tmp";
  const std::string others = folder.Path() + "/vornspill-x-a1b2c3.tmp";
  for (const std::string& path : {mine, parents, others}) WriteFileBytes(path, "x");
  EXPECT_EQ(VornRemoveStaleSpillFiles(folder.Path()), 2);
  std::vector<std::string> left = SpillFiles(folder.Path());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {mine.substr(folder.Path().size() + 1),
                                       parents.substr(folder.Path().size() + 1), "vornspill-x-a1b2c3.tmp"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(VornRemoveStaleSpillFiles(folder.Path() + "/missing"), 0);
}

}  // namespace
}  // namespace vorn::search::test
