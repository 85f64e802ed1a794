// A form set saved over an older one and cut by a power failure at every
// step of the save (the fault file system ends a child process before its
// nth change and takes back what was not synced): the file afterwards loads
// as the old form set or the new one, byte for byte, and as the new one when
// the save had returned.
#include <gtest/gtest.h>

#include <string>

#include "common/power_cut.h"
#include "common/temp_folder.h"
#include "sfm/form_set.h"

namespace {

using vorn::calvora::VornFileSFM;
using vorn_test::ReadFile;
using vorn_test::WriteFile;

// The bytes the writer itself gives a fixture's form set.
std::string SavedBytes(const std::string& fixture, const std::string& path) {
  VornFileSFM formSet;
  EXPECT_EQ(formSet.Load(std::string(VORN_SOURCE_DIR) + "/tests/sfm/fixtures/" + fixture), 1) << fixture;
  EXPECT_EQ(formSet.SaveAs(path), 1) << fixture;
  return ReadFile(path);
}

TEST(FormSetCrash, ASaveKilledAtAnyStepLeavesTheOldOrTheNewFormSet) {
  vorn_test::TempFolder folder("sfm-crash");
  const std::string path = folder.Path() + "/Docs.sfm";
  const std::string before = SavedBytes("three_fields.sfm", path);
  const std::string after = SavedBytes("one_field.sfm", path);
  ASSERT_NE(before, after);
  VornFileSFM next;
  ASSERT_EQ(next.Load(std::string(VORN_SOURCE_DIR) + "/tests/sfm/fixtures/one_field.sfm"), 1);
  const int steps = vorn_test::CutAtEveryStep(folder.Path(), path, before, after, [&] { return next.SaveAs(path) == 1; },
                                              [&] {
                                                VornFileSFM loaded;
                                                EXPECT_EQ(loaded.Load(path), 1);
                                              });
  EXPECT_GE(steps, 4);  // create the temporary file, write, sync, rename
}

}  // namespace
