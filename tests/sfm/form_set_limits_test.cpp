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

// The fixture with one line replaced (the first that starts with `from`,
// after the given section header).
std::string WithLine(const std::string& section, const std::string& from, const std::string& to) {
  std::string content = Fixture();
  const size_t header = content.find("[" + section + "]\n");
  const size_t at = content.find("\n" + from, header) + 1;
  content.replace(at, content.find('\n', at) - at, to);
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
      {"a screen that is missing", "[Screens]\nNumber=1\n", false,
       "the screen [Screen 1]: its key \"ID\" is missing or not readable"},
      {"a folder", "", true, "it is not a plain file"},
      // A control or screen at fault is named, with its section and key.
      {"a control without Visible", WithLine("Screen 1 Control 1", "Visible=", "Visible=maybe"), false,
       "the control \"Title Field\" [Screen 1 Control 1]: its key \"Visible\" is missing or not readable"},
      {"a control of no known kind", WithLine("Screen 1 Control 0", "Control Type=", "Control Type=Slider"), false,
       "the control \"Title Label\" [Screen 1 Control 0]: its \"Control Type\" Slider is no kind of control"},
      {"a control without a kind", WithLine("Screen 1 Control 0", "Control Type=", "Kind=Label"), false,
       "[Screen 1 Control 0]: its key \"Control Type\" is missing or empty"},
      {"a control whose ID is only points", WithLine("Screen 1 Control 2", "ID=", "ID=. ."), false,
       "[Screen 1 Control 2]: its ID holds nothing but blanks and points"},
      {"a screen without its colour", WithLine("Screen 1", "Background Color=", "Background Color="), false,
       "the screen [Screen 1]: its key \"Background Color\" is missing or not readable"},
      {"too many controls", WithLine("Screen 1", "Controls Number=", "Controls Number=5000"), false,
       "the screen [Screen 1] says it holds 5000 controls; a screen holds 0 to 4096"},
      // Geometry: past the bounds is refused, the bounds themselves load.
      {"a control a million pixels wide", WithLine("Screen 1 Control 1", "Width=", "Width=1000000"), false,
       "the control \"Title Field\" [Screen 1 Control 1]: its Width 1000000 is not within 0 to 2048"},
      {"a screen far to the left", WithLine("Screen 1", "Left=", "Left=-2147483648"), false,
       "the screen [Screen 1]: its Left -2147483648 is not within -2048 to 2048"},
      {"a control of negative height", WithLine("Screen 1 Control 0", "Height=", "Height=-1"), false,
       "its Height -1 is not within 0 to 2048"},
      {"a control one pixel wider", WithLine("Screen 1 Control 1", "Width=", "Width=2049"), false,
       "its Width 2049 is not within 0 to 2048"},
      // A number past int's range is quoted as the file has it.
      {"a control wider than int", WithLine("Screen 1 Control 1", "Width=", "Width=99999999999"), false,
       "its Width 99999999999 is not within 0 to 2048"},
      {"a screen far beyond int to the left", WithLine("Screen 1", "Left=", "Left=-99999999999"), false,
       "the screen [Screen 1]: its Left -99999999999 is not within -2048 to 2048"},
      {"a control as large as allowed", WithLine("Screen 1 Control 1", "Width=", "Width=2048"), false, ""},
      {"a control as far up as allowed", WithLine("Screen 1 Control 1", "Top=", "Top=-2048"), false, ""},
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
