// The file-system layer: the POSIX helpers, and the fault-injecting file
// system that the disk-full, short-read, failed-rename and crash tests of
// the other subsystems stand on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>

#include "common/temp_folder.h"
#include "common/fault_file_system.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"

namespace {

using namespace vorn::platform;
using vorn_test::TempFolder;

// Each step works on what the earlier ones left on disk, so their order matters.
TEST(FileSystemTest, HelpersWriteReadCopyAndRemoveThroughTheLayer) {
  TempFolder dir;
  const std::string a = dir.File("a/b/c.txt");
  ASSERT_TRUE(MakeFolders(dir.File("a/b")));
  EXPECT_TRUE(MakeFolders(dir.File("a/b")));  // already there
  ASSERT_TRUE(WriteFile(a, "hello"));
  ASSERT_TRUE(AppendToFile(a, " world"));
  std::string text;
  ASSERT_TRUE(ReadFile(a, text));
  EXPECT_EQ(text, "hello world");
  ASSERT_TRUE(CopyFile(a, dir.File("copy.txt")));
  // The string still holds the first file's text, so the equal result also shows that ReadFile
  // replaces the content and does not append to it.
  ASSERT_TRUE(ReadFile(dir.File("copy.txt"), text));
  EXPECT_EQ(text, "hello world");
  EXPECT_TRUE(IsRegularFile(a));
  EXPECT_TRUE(IsFolder(dir.File("a")));
  EXPECT_FALSE(ReadFile(dir.File("missing"), text));
  // Has to follow the failed read directly, as another call in between could overwrite errno.
  EXPECT_EQ(errno, ENOENT);

  // A link inside a removed tree is removed as a name; its target stays.
  ASSERT_EQ(::symlink(dir.File("copy.txt").c_str(), dir.File("a/b/link").c_str()), 0);
  EXPECT_TRUE(RemoveTree(dir.File("a")));
  EXPECT_FALSE(PathExists(dir.File("a")));
  EXPECT_TRUE(IsRegularFile(dir.File("copy.txt")));
  EXPECT_TRUE(RemoveTree(dir.File("a")));  // absent counts as removed
  EXPECT_TRUE(RemoveFile(dir.File("copy.txt")));
  // The file is already gone here; as with RemoveTree, absent counts as removed.
  EXPECT_TRUE(RemoveFile(dir.File("copy.txt")));
}

// Inside-folder checks resolve links and "..", so that neither leads out.
TEST(FileSystemTest, IsInsideFolderResolvesLinksAndDots) {
  TempFolder dir;
  ASSERT_TRUE(MakeFolders(dir.File("root/sub")));
  ASSERT_TRUE(MakeFolders(dir.File("outside")));
  // The two links make name and real place disagree in both directions: root/out is named under
  // root but leads outside, while in is named outside but leads to root/sub.
  ASSERT_EQ(::symlink(dir.File("outside").c_str(), dir.File("root/out").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("root/sub").c_str(), dir.File("in").c_str()), 0);
  struct Case {
    const char* path;
    bool inside;
    bool insideOrSame;
  };
  // The first flag is the strict answer, the second the one that also accepts the folder itself.
  // For example, "root/sub/.." resolves to root, so it is false and then true. A path that does
  // not exist is outside, even when its name begins with the folder's, as with root/missing.
  const Case cases[] = {
      {"root/sub", true, true},   {"root", false, true},        {"root/out", false, false},
      {"root/sub/..", false, true}, {"root/../outside", false, false}, {"in", true, true},
      {"root/missing", false, false}, {"rootx", false, false},
  };
  const std::string root = dir.File("root");
  for (const Case& c : cases) {
    EXPECT_EQ(IsInsideFolder(dir.File(c.path), root), c.inside) << c.path;
    EXPECT_EQ(IsInsideFolder(dir.File(c.path), root, true), c.insideOrSame) << c.path;
  }
  EXPECT_EQ(RealPath(dir.File("in")), RealPath(dir.File("root/sub")));
  // A path that cannot be resolved gives an empty string, not the path as it was passed in.
  EXPECT_EQ(RealPath(dir.File("missing")), "");
  uint64_t free = 0;
  // The result is only a status, 0 or -1; the number of free bytes comes back through the second
  // argument.
  EXPECT_EQ(Files().FreeSpace(dir.Path(), free), 0);
  EXPECT_GT(free, 0u);
  EXPECT_EQ(Files().FreeSpace(dir.File("missing"), free), -1);
}

// Over a missing file and over an existing one, for both kinds of file; a
// scratch file whose swap of names the file system refuses (the first
// rename call, EINVAL) comes in by the plain rename.
TEST(FileSystemTest, ReplacingAFileLeavesNoTemporaryBehind) {
  using Replace = bool (*)(const std::string&, std::string_view);
  struct Case {
    const char* name;
    Replace replace;
    // Serves both as the number of times the rename fault fires and as the number of hits expected
    // afterwards.
    int refusedSwaps;
  };
  const Case cases[] = {
      {"synced", [](const std::string& path, std::string_view text) {
         // This function takes a std::string and an optional error argument, so the lambda fits it
         // to the common signature. The lambdas must stay without captures, or they no longer
         // convert to the function pointer.
         return ReplaceFileAtomically(path, std::string(text));
       }, 0},
      {"scratch", [](const std::string& path, std::string_view text) { return ReplaceScratchFile(path, text); }, 0},
      {"scratch, no swap", [](const std::string& path, std::string_view text) {
         return ReplaceScratchFile(path, text);
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string path = dir.File("list.rst");
    // Covers the missing file: this call runs before the faults are in place, and the one inside
    // the scope then replaces an existing file.
    ASSERT_TRUE(c.replace(path, "first"));
    FaultFileSystem faults;
    // With a count of 0 no rename fails. With 1 the first rename gets EINVAL and the next goes
    // through, which is the path the third case needs.
    faults.Add({FileCall::kRename, "list.rst", FileFault::Effect::kFail, EINVAL, 0, c.refusedSwaps});
    {
      ScopedFileSystem scope(faults);
      ASSERT_TRUE(c.replace(path, "second"));
    }
    EXPECT_EQ(faults.FaultsHit(), c.refusedSwaps);
    std::string text;
    ASSERT_TRUE(ReadFile(path, text));
    EXPECT_EQ(text, "second");
    std::vector<FolderEntry> entries;
    ASSERT_EQ(Files().ListFolder(dir.Path(), entries), 0);
    // A temporary left behind would be a second entry in the folder.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "list.rst");
  }
}

// Each fault: the old file is whole afterwards, and no temporary stays.
TEST(FaultFileSystemTest, AFailedReplaceKeepsTheOldFile) {
  struct Case {
    const char* name;
    FileFault fault;
  };
  // The write, sync and open faults match the temporary by its ".tmp", so the target itself is
  // never what fails there; the rename fault matches the target's name.
  const Case cases[] = {
      {"disk full", {FileCall::kWrite, ".tmp", FileFault::Effect::kFail, ENOSPC, 0, -1}},
      {"failed sync", {FileCall::kSync, ".tmp", FileFault::Effect::kFail, EIO, 0, -1}},
      {"failed rename", {FileCall::kRename, "list.rst", FileFault::Effect::kFail, EXDEV, 0, -1}},
      {"refused create", {FileCall::kOpen, ".tmp", FileFault::Effect::kFail, EACCES, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string path = dir.File("list.rst");
    ASSERT_TRUE(WriteFile(path, "old list"));
    FaultFileSystem faults;
    faults.Add(c.fault);
    std::string error;
    {
      ScopedFileSystem scope(faults);
      EXPECT_FALSE(ReplaceFileAtomically(path, std::string(10000, 'n'), &error));
    }
    // The cleanup of the temporary runs after the failure and must not change errno, since callers
    // read the cause from it.
    EXPECT_EQ(errno, c.fault.error);
    EXPECT_FALSE(error.empty());
    // One hit shows that the replace gives up at the first failed call and does not try it again.
    EXPECT_EQ(faults.FaultsHit(), 1);
    std::string text;
    ASSERT_TRUE(ReadFile(path, text));
    EXPECT_EQ(text, "old list");
    std::vector<FolderEntry> entries;
    ASSERT_EQ(Files().ListFolder(dir.Path(), entries), 0);
    EXPECT_EQ(entries.size(), 1u);
  }
}

TEST(FaultFileSystemTest, ShortReadsAreReadToTheEndAndSkippedCallsPassThrough) {
  TempFolder dir;
  std::string content;
  // The letters repeat every 26 bytes, so a piece put at the wrong offset shows. Offset 2500, for
  // example, must hold 'e', as 2500 % 26 is 4.
  for (int i = 0; i < 5000; ++i) content += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(WriteFile(dir.File("f"), content));
  FaultFileSystem faults;
  faults.ShortenReads("/f");
  ScopedFileSystem scope(faults);
  FileHandle file(Files().Open(dir.File("f"), O_RDONLY));
  ASSERT_TRUE(file.IsOpen());
  char one[100];
  EXPECT_EQ(Files().ReadAt(file.Fd(), one, sizeof one, 0), 50);  // one call: half
  std::string whole(content.size(), '\0');
  // A single call would stop at 2500 of the 5000 bytes, so ReadFully has to go on from where each
  // short read ended.
  EXPECT_EQ(ReadFully(file.Fd(), whole.data(), whole.size(), 0), static_cast<int64_t>(content.size()));
  EXPECT_EQ(whole, content);
  std::string again;
  EXPECT_TRUE(ReadFile(dir.File("f"), again));
  EXPECT_EQ(again, content);

  // skip/times: the second write fails once, the third goes through.
  faults.Add(FileFault{FileCall::kWrite, "/g", FileFault::Effect::kFail, ENOSPC, 1, 1});
  // The fault was added while the scope was already active and still applies. It names only "/g",
  // and the shortened reads name only "/f", so the two do not disturb each other.
  FileHandle g(Files().Open(dir.File("g"), O_WRONLY | O_CREAT | O_TRUNC));
  EXPECT_EQ(Files().Write(g.Fd(), "1", 1), 1);
  EXPECT_EQ(Files().Write(g.Fd(), "2", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(Files().Write(g.Fd(), "3", 1), 1);
}

// The first half runs a replace without faults to learn the number of each change; the second half
// uses such a number to pick the place of the crash.
TEST(FaultFileSystemTest, CountsAndLogsChangesAndCrashesAtTheChosenOne) {
  TempFolder dir;
  FaultFileSystem counting;
  {
    ScopedFileSystem scope(counting);
    ASSERT_TRUE(ReplaceFileAtomically(dir.File("x"), "data"));
    Files().CrashPoint("after-x");
  }
  // open, write, sync, rename, sync of the folder, the crash point.
  const std::vector<std::string> log = counting.ChangeLog();
  // Has to stop the test on a mismatch, because the lines below index the log.
  ASSERT_EQ(log.size(), 6u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0].rfind("open ", 0), 0u);
  EXPECT_EQ(log[1].rfind("write ", 0), 0u);
  EXPECT_EQ(log[2].rfind("sync ", 0), 0u);
  EXPECT_EQ(log[3].rfind("rename ", 0), 0u);
  EXPECT_EQ(log[4], "sync " + dir.Path());
  EXPECT_EQ(log[5], "crash-point after-x");
  // The first four changes name x or its temporary. The folder's sync does not, and "after-x" has
  // no slash before the x.
  EXPECT_EQ(counting.ChangesSeen("/x"), 4);

  // A crash ends the process before the chosen change runs.
  ::fflush(nullptr);
  // The crash ends the whole process, so it runs in a child. The flush before the fork keeps the
  // child from inheriting buffered output that it could print again.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FaultFileSystem crashing;
    // Changes count from 1 in the order logged above: open 1, write 2, sync 3, rename 4.
    crashing.CrashAtChange(4);  // the rename
    ScopedFileSystem scope(crashing);
    // Should not return. If it does, the exit with 0 makes the parent's status check fail and
    // keeps the child from running on into the remaining tests.
    ReplaceFileAtomically(dir.File("x"), "new data");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only for a child that ended by exiting, not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), FaultFileSystem::kCrashExitStatus);
  std::string text;
  ASSERT_TRUE(ReadFile(dir.File("x"), text));
  // The new bytes had reached only the temporary, so the name still leads to the old content.
  EXPECT_EQ(text, "data");
}

// What a power cut leaves: each file its data at its last sync, each folder
// the names it had at its last sync. The changes run through the layer, the
// cut comes at a crash point (in this process: the crash action returns).
TEST(FaultFileSystemTest, APowerCutPutsBackDataAndNamesNotSynced) {
  struct Case {
    const char* name;
    std::function<void(const std::string& root)> change;
    std::map<std::string, std::string> after;  // files ("/" ends a folder)
  };
  // Must agree with the folders and the file that the loop below creates for every case.
  const std::map<std::string, std::string> start = {{"a/", ""}, {"a/old", "old"}, {"b/", ""}};
  // Builds an expected result from the start state by adding or replacing entries and then erasing
  // the ones in gone. For example, with({}, {"a/old"}) leaves just "a/" and "b/".
  const auto with = [&](std::map<std::string, std::string> changes, std::vector<std::string> gone = {}) {
    std::map<std::string, std::string> files = start;
    for (auto& [path, bytes] : changes) files[path] = bytes;
    for (const std::string& path : gone) files.erase(path);
    return files;
  };
  const Case cases[] = {
      {"a new file in a folder not synced goes",
       [](const std::string& root) {
         WriteFile(root + "/a/new", "new");
         // This saves the bytes but not the name, which belongs to folder a; without a sync of
         // that folder the file cannot be reached after the cut.
         SyncFile(root + "/a/new");
       },
       start},
      {"a file replaced atomically stays", [](const std::string& root) { ReplaceFileAtomically(root + "/a/old", "new"); },
       with({{"a/old", "new"}})},
      {"a rename over a file in a folder not synced is undone",
       [](const std::string& root) {
         WriteFile(root + "/a/tmp", "new");
         SyncFile(root + "/a/tmp");
         Files().Rename(root + "/a/tmp", root + "/a/old");
       },
       start},
      {"a file renamed into place unsynced is empty",
       [](const std::string& root) {
         WriteFile(root + "/a/tmp", "new");
         Files().Rename(root + "/a/tmp", root + "/a/old");
         // Makes the new name last, but the file behind it never had its data synced, so a/old
         // comes back with no bytes.
         SyncFolder(root + "/a");
       },
       with({{"a/old", ""}})},
      {"a removed file comes back", [](const std::string& root) { Files().Remove(root + "/a/old"); }, start},
      {"a removal synced stays",
       [](const std::string& root) {
         Files().Remove(root + "/a/old");
         SyncFolder(root + "/a");
       },
       with({}, {"a/old"})},
      {"a file moved where only the new folder is synced is in both",
       [](const std::string& root) {
         Files().Rename(root + "/a/old", root + "/b/old");
         // Folder a still has its last synced list, with old in it, while b now lists the file
         // too.
         SyncFolder(root + "/b");
       },
       with({{"b/old", "old"}})},
      {"a new folder not synced goes with its files",
       [](const std::string& root) {
         MakeFolders(root + "/c/d");
         // Syncs the file and its own folder, yet the name c in the root was never synced, so
         // everything below it is lost.
         ReplaceFileAtomically(root + "/c/d/new", "new");
       },
       start},
      {"a folder set aside and removed comes back whole",
       [](const std::string& root) {
         Files().Rename(root + "/a", root + "/a..old");
         // The root is not synced in this case, so its name a still means the first folder. The
         // removal inside that folder is undone, and the second a disappears together with its
         // synced file.
         RemoveTree(root + "/a..old");
         MakeFolders(root + "/a");
         ReplaceFileAtomically(root + "/a/other", "other");
       },
       start},
      {"a folder set aside, synced, is where it was put",
       [](const std::string& root) {
         Files().Rename(root + "/a", root + "/b/a");
         // Both parents need a sync: the root to forget a, and b to remember it. With only one of
         // them done, the folder would be in both places or in neither.
         SyncFolder(root);
         SyncFolder(root + "/b");
       },
       {{"b/", ""}, {"b/a/", ""}, {"b/a/old", "old"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    ::mkdir(dir.File("a").c_str(), 0777);
    ::mkdir(dir.File("b").c_str(), 0777);
    // The start state is made before the fault system is in place, so it counts as already on
    // disk.
    vorn_test::WriteFile(dir.File("a/old"), "old");
    // Its time, which readers compare (a definition with its files), comes
    // back with its data.
    const timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.File("a/old").c_str(), old, 0), 0);
    FaultFileSystem cutting;
    cutting.SimulatePowerCut();
    // The cut must still honour the syncs that the case asks for, or "a removal synced stays"
    // would fail.
    cutting.SkipSyncs();
    cutting.SetCrashAction([] {});
    cutting.Add(FileFault{FileCall::kCrashPoint, "cut", FileFault::Effect::kCrash, 0, 0, 1});
    {
      // The scope ends before the folder is examined, so the walk below sees what the cut left.
      ScopedFileSystem scope(cutting);
      c.change(dir.Path());
      Files().CrashPoint("cut");
    }
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
      // The extra 1 drops the slash after the root: with root "/t/x", "/t/x/a/old" becomes
      // "a/old".
      const std::string rel = entry.path().string().substr(dir.Path().size() + 1);
      found[entry.is_directory() ? rel + "/" : rel] = entry.is_directory() ? "" : vorn_test::ReadFile(entry.path());
    }
    // Compares the whole tree, so a leftover such as a/tmp fails the case as well as a missing
    // name does.
    EXPECT_EQ(found, c.after);
    struct stat status {};
    // The time is checked only where the old data is back; a replaced file has a time of its own.
    if (found.count("a/old") != 0 && found["a/old"] == "old" && ::stat(dir.File("a/old").c_str(), &status) == 0) {
      EXPECT_EQ(status.st_mtim.tv_sec, 1600000000);
    }
  }
}

TEST(FileSystemTest, FileInputStreamReadsSeeksAndFailsOnAMissingFile) {
  TempFolder dir;
  std::string content;
  // The byte at offset i is the digit i % 10, so a single character tells whether a seek landed in
  // the right place.
  for (int i = 0; i < 200000; ++i) content += static_cast<char>('0' + i % 10);  // several blocks
  ASSERT_TRUE(WriteFile(dir.File("big"), content));
  FaultFileSystem faults;
  // The stream must not take a short read for the end of the file.
  faults.ShortenReads("big");
  ScopedFileSystem scope(faults);
  FileInputStream in(dir.File("big"));
  ASSERT_TRUE(in.good());
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, content);
  in.clear();
  // 123457 % 10 is 7, the digit expected next.
  ASSERT_TRUE(in.seekg(123457));
  char c = 0;
  ASSERT_TRUE(in.get(c));
  EXPECT_EQ(c, '7');
  ASSERT_TRUE(in.seekg(-3, std::ios::end));
  std::string tail(3, '\0');
  ASSERT_TRUE(in.read(tail.data(), 3));
  EXPECT_EQ(tail, content.substr(content.size() - 3));
  ASSERT_TRUE(in.seekg(5, std::ios::beg));
  // Counts from the reader's position, not from the end of what has been buffered: 5 + 2 is offset
  // 7, which holds '7'.
  ASSERT_TRUE(in.seekg(2, std::ios::cur));
  ASSERT_TRUE(in.get(c));
  EXPECT_EQ(c, '7');
  FileInputStream missing(dir.File("none"));
  // A failed open shows in the stream's state, as with the standard file streams, and does not
  // throw here.
  EXPECT_TRUE(missing.fail());
}

}  // namespace
