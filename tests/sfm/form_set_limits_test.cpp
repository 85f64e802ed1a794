// Reading a form set from a file: files past the size bounds, and files
// that are no form set, are refused with the reason in words; a file that
// starts with a UTF-8 byte-order mark reads like one without.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"
#include "sfm/form_set.h"
#include "sfm/search_screen.h"
#include "sfm_test_util.h"

namespace {

using namespace vorn::calvora;
namespace fs = std::filesystem;

std::string Fixture() { return vorn_test::ReadFile(sfm_test::Fixture("one_field.sfm")); }

// The fixture with the text of the screen's first "Text=" key replaced.
std::string WithScreenText(const std::string& text) {
  std::string content = Fixture();
  const size_t at = content.find("Text=Search Docs");
  content.replace(at, 16, "Text=" + text);
  return content;
}

TEST(FormSetLimits, RefusedFilesSayWhyAndGoodOnesLoad) {
  vorn_test::TempFolder folder("sfm-limits");
  ASSERT_FALSE(folder.Path().empty());
  const std::string longest(kMaxFormSetLine - 5, 'x');  // "Text=" and this: the longest line allowed
  const struct {
    const char* what;
    std::string content;  // "" with isFolder: a folder of that name
    bool isFolder;
    const char* reason;  // "" when the file loads
  } cases[] = {
      {"the fixture", Fixture(), false, ""},
      {"with a byte-order mark", "\xEF\xBB\xBF" + Fixture(), false, ""},
      {"with CR LF line ends", [] {
         std::string crlf;
         for (char c : Fixture()) {
           if (c == '\n') crlf += '\r';
           crlf += c;
         }
         return crlf;
       }(), false, ""},
      {"the longest line allowed", WithScreenText(longest), false, ""},
      {"a line one byte longer", WithScreenText(longest + "x"), false, "a key and its value may be at most 65536"},
      {"past the file size", Fixture() + std::string(kMaxFormSetBytes, ';'), false,
       "a form set may be at most 4194304 bytes"},
      {"no Screens section", "[Other]\nNumber=1\n", false, "it is not a form set"},
      {"an empty file", "", false, "it is not a form set"},
      {"too many screens", "[Screens]\nNumber=100000\n", false, "holds 100000 screens; a form set holds 0 to 256"},
      {"a screen that is missing", "[Screens]\nNumber=1\n", false, "the section [Screen 1]"},
      {"a folder", "", true, "it is not a plain file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.Path() + "/form.sfm";
    fs::remove_all(path);
    if (c.isFolder) {
      fs::create_directory(path);
    } else {
      vorn_test::WriteFile(path, c.content);
    }
    VornFileSFM formSet;
    const int loaded = formSet.Load(path);
    if (*c.reason == '\0') {
      ASSERT_EQ(loaded, 1) << formSet.GetLoadError();
      ASSERT_EQ(formSet.GetScreenCount(), 1);
      EXPECT_EQ(formSet.GetScreen(0)->GetID(), "Docs");
    } else {
      EXPECT_EQ(loaded, 0);
      EXPECT_NE(formSet.GetLoadError().find(c.reason), std::string::npos) << formSet.GetLoadError();
    }
  }
  VornFileSFM formSet;
  EXPECT_EQ(formSet.Load(folder.Path() + "/missing.sfm"), 0);
  EXPECT_EQ(formSet.GetLoadError(), "the file does not exist or cannot be reached");
}

}  // namespace
