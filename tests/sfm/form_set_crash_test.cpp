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
  int n = 1;
  bool sawBefore = false;
  bool sawReturned = false;
  for (; n < 100; ++n) {
    SCOPED_TRACE("power cut before change " + std::to_string(n));
    WriteFile(path, before);
    const int status = vorn_test::RunCutAt(n, folder.Path(), [&] { return next.SaveAs(path) == 1; });
    const std::string text = ReadFile(path);
    if (status == vorn_test::kNeverCut) {
      EXPECT_EQ(text, after);
      break;
    }
    if (status == vorn_test::kCutAfterReturn) {
      EXPECT_EQ(text, after) << "a save that returned is lost";
      sawReturned = true;
    } else {
      ASSERT_EQ(status, vorn_test::kCutDuring);
    }
    EXPECT_TRUE(text == before || text == after) << text;
    sawBefore = sawBefore || text == before;
    VornFileSFM loaded;
    EXPECT_EQ(loaded.Load(path), 1);
  }
  EXPECT_LT(n, 100);
  EXPECT_GE(n - 2, 4);  // create the temporary file, write, sync, rename
  EXPECT_TRUE(sawBefore);
  EXPECT_TRUE(sawReturned);
}

}  // namespace
