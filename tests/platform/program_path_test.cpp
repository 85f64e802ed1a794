/*
 * Checks how the running program finds its own file and the library that holds a given function.
 * The expected paths are built from VORN_BIN_DIR, resolved first so that links in it do not cause
 * a difference.
 */
#include "platform/program_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/error_text.h"

namespace {

// With a null buffer realpath allocates the result, which is copied and then freed. A path that
// cannot be resolved gives an empty string.
std::string RealPath(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  free(resolved);
  return result;
}

// Needed only for its address, which lies in the program and not in a library.
int FunctionOfTheProgram() { return 1; }

}  // namespace

TEST(ProgramPath, ProgramAndLibraryFolders) {
  const std::string bin = RealPath(VORN_BIN_DIR);
  ASSERT_FALSE(bin.empty());
  EXPECT_EQ(vorn::platform::ProgramFolder(), bin);
  EXPECT_EQ(vorn::platform::ProgramPath(), bin + "/platform_tests");
  // The program itself, whatever argv[0] was.
  EXPECT_EQ(vorn::platform::ModulePath(reinterpret_cast<const void*>(&FunctionOfTheProgram)),
            vorn::platform::ProgramPath());
  // A function of libvornsupport.so, which the build puts beside it.
  EXPECT_EQ(vorn::platform::ModulePath(reinterpret_cast<const void*>(&vorn::platform::ErrorText)),
            bin + "/libvornsupport.so");
  EXPECT_EQ(vorn::platform::ModuleFolder(reinterpret_cast<const void*>(&vorn::platform::ErrorText)), bin);
  EXPECT_EQ(vorn::platform::ModulePath(nullptr), "");
}

TEST(ProgramPath, FolderOf) {
  // The root keeps its slash, and a path without any slash has an empty folder.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/lib/x.so", "/usr/lib"}, {"/x", "/"}, {"x", ""}, {"a/b", "a"}, {"", ""},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(vorn::platform::FolderOf(path), folder) << path;
}
