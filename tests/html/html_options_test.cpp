/*
 * Checks how the HTML options of a document type are read from an INI section, changed one at a
 * time and saved back. A test fills its own temporary file with Write, Section opens a worker on
 * it, Read turns the keys into a property array, and String, List, Boolean and OptionWord query
 * that array. The rule behind the tests is that "Normal HTML Options", which is on when its key is
 * absent, holds the letter case and tag closing rules at their built-in values whatever the
 * section says.
 */
#include "html/html_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "html/tag_options.h"
#include "support/project/ini_worker.h"
#include "support/project/properties.h"

using namespace vorn::html;

namespace {

class HTMLOptionsTest : public ::testing::Test {
 protected:
  // mkstemp replaces the XXXXXX in m_path itself, so it needs the writable buffer, and it creates
  // the file empty. A test that never calls Write therefore reads a section without keys. Only the
  // name is needed later, so the descriptor is closed at once.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    m_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/html_options_XXXXXX";
    const int fd = mkstemp(m_path.data());
    ASSERT_GE(fd, 0);
    close(fd);
  }
  void TearDown() override { std::remove(m_path.c_str()); }

  // Replaces the whole file. The stream is a temporary that is flushed and closed at the end of
  // the statement, so a Read right after it sees the new text.
  void Write(const std::string& text) { std::ofstream(m_path) << text; }
  std::string Contents() const {
    std::ifstream in(m_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Makes a new worker for each call, so a Read after a Write or Save does not depend on what an
  // earlier worker had loaded.
  INIWorker Section() const {
    INIWorker worker(m_path, 1);
    worker.SetSection("FileType1");
    return worker;
  }

  std::string m_path;
};

TEST_F(HTMLOptionsTest, DefaultsOfAnEmptySection) {
  VornPropertyArray options;
  VornHTMLOptions::Read(options, Section());
  EXPECT_EQ(options.GetSize(), kHTMLOptionCount);
  EXPECT_EQ(VornHTMLOptions::String(options, kHighlightStartOption), "<FONT COLOR=\"red\">");
  EXPECT_EQ(VornHTMLOptions::String(options, kHighlightEndOption), "</FONT>");
  EXPECT_EQ(VornHTMLOptions::String(options, kHighlightAnchorOption), "<A NAME=\"HLN%d\"/>");
  EXPECT_EQ(VornHTMLOptions::String(options, kBaseTagOption), "BASE&HREF");
  EXPECT_EQ(VornHTMLOptions::List(options, kEndTagImmediatelyOption),
            VornHTMLOptions::DefaultEndTagImmediately());
  EXPECT_TRUE(VornHTMLOptions::List(options, kLinkTagsOption).empty());
  // Four of the yes/no options are on by default; VORN_TAG_AUTO_CLOSE is the one missing from the
  // word.
  EXPECT_EQ(VornHTMLOptions::OptionWord(options), VORN_TAG_IGNORE_CASE | VORN_TAG_IGNORE_CLOSE |
                                                      VORN_TAG_IGNORE_EOF_CLOSE |
                                                      VORN_TAG_IGNORE_CLOSE_WITH_ATTRIBUTES);
  for (int n : {4, 5, 6, 7}) EXPECT_TRUE(options.GetByNumber(n)->IsLocked()) << n;
  // Read leaves option 8 unlocked here, while switching the normal options back on through Change
  // locks 4 to 8, as a later test expects.
  EXPECT_FALSE(options.GetByNumber(8u)->IsLocked());
  EXPECT_EQ(options.GetByNumber(5u)->GetName(), "Ignore Tag Closing errors");
  EXPECT_EQ(options.GetByNumber(5u)->GetType(), VornProperty::PT_YESNO);
  EXPECT_EQ(options.GetByNumber(9u)->GetType(), VornProperty::PT_LIST);
}

TEST_F(HTMLOptionsTest, NormalOptionsIgnoreTheClosingKeysOfTheSection) {
  // The section has no "Normal HTML Options" key, so its NO and YES for the closing rules and its
  // list with "p" have no effect. The highlight mark and the link tags lie outside that rule and
  // are taken. A list is stored as a Size key plus items counted from 0.
  Write("[FileType1]\n"
        "Highlight Start=<B>\n"
        "Ignore Lettercase=NO\n"
        "Automatically Close=YES\n"
        "End Tag Immediately Size=1\nEnd Tag Immediately Item 0=p\n"
        "Link Tags Size=2\nLink Tags Item 0=a&href\nLink Tags Item 1=img&src\n");
  VornPropertyArray options;
  VornHTMLOptions::Read(options, Section());
  EXPECT_EQ(VornHTMLOptions::String(options, kHighlightStartOption), "<B>");
  EXPECT_EQ(VornHTMLOptions::Boolean(options, kIgnoreLettercaseOption), 1);
  EXPECT_EQ(VornHTMLOptions::Boolean(options, kAutoCloseOption), 0);
  EXPECT_EQ(VornHTMLOptions::List(options, kEndTagImmediatelyOption),
            VornHTMLOptions::DefaultEndTagImmediately());
  EXPECT_EQ(VornHTMLOptions::List(options, kLinkTagsOption), (std::vector<std::string>{"a&href", "img&src"}));
}

TEST_F(HTMLOptionsTest, WithoutNormalOptionsEveryKeyIsReadAndNothingIsLocked) {
  Write("[FileType1]\n"
        "Normal HTML Options=NO\n"
        "Ignore Lettercase=NO\n"
        "Ignore Tag Close=NO\n"
        "Automatically Close=YES\n"
        "End Tag Immediately Size=1\nEnd Tag Immediately Item 0=p\n");
  VornPropertyArray options;
  VornHTMLOptions::Read(options, Section());
  // The two keys set to NO drop their flags and "Automatically Close" adds its own; the two rules
  // the section leaves out keep their default of on.
  EXPECT_EQ(VornHTMLOptions::OptionWord(options),
            VORN_TAG_IGNORE_EOF_CLOSE | VORN_TAG_IGNORE_CLOSE_WITH_ATTRIBUTES | VORN_TAG_AUTO_CLOSE);
  EXPECT_EQ(VornHTMLOptions::List(options, kEndTagImmediatelyOption), (std::vector<std::string>{"p"}));
  for (int n = 4; n <= 8; ++n) EXPECT_FALSE(options.GetByNumber(static_cast<uint32_t>(n))->IsLocked()) << n;

  // An absent list of tags to end immediately still gives the defaults.
  Write("[FileType1]\nNormal HTML Options=NO\n");
  // Reads into the array already filled above, so the earlier list with only "p" must be replaced,
  // not kept.
  VornHTMLOptions::Read(options, Section());
  EXPECT_EQ(VornHTMLOptions::List(options, kEndTagImmediatelyOption),
            VornHTMLOptions::DefaultEndTagImmediately());
}

TEST_F(HTMLOptionsTest, ClosingRulesChangeOnlyWhileNormalOptionsAreOff) {
  VornPropertyArray options;
  VornHTMLOptions::Read(options, Section());
  // Change finds the option by its number, here 5, and not by the name "x". It returns 0 when it
  // refuses, and the value stays as it was.
  EXPECT_EQ(VornHTMLOptions::Change(options, VornProperty("x", 0, 5u, 0u, 0)), 0);
  EXPECT_EQ(VornHTMLOptions::Boolean(options, kIgnoreTagCloseOption), 1);
  EXPECT_EQ(VornHTMLOptions::Change(options, VornProperty("x", 0, 14u, 0u, 0)), 0);

  // Option 3 is the switch itself. Changing it returns 2 rather than 1, as it also alters the
  // locks of options 4 to 8.
  EXPECT_EQ(VornHTMLOptions::Change(options, VornProperty("Normal HTML Options", 0, 3u, 0u, 0)), 2);
  for (int n = 4; n <= 8; ++n) EXPECT_FALSE(options.GetByNumber(static_cast<uint32_t>(n))->IsLocked()) << n;
  EXPECT_EQ(VornHTMLOptions::Change(options, VornProperty("Ignore Tag Closing errors", 0, 5u, 0u, 0)), 1);
  EXPECT_EQ(VornHTMLOptions::Boolean(options, kIgnoreTagCloseOption), 0);

  // Switching back on also restores the values: option 5, set to 0 just above, is 1 again without
  // another Read.
  EXPECT_EQ(VornHTMLOptions::Change(options, VornProperty("Normal HTML Options", 1, 3u, 0u, 0)), 2);
  EXPECT_EQ(VornHTMLOptions::Boolean(options, kIgnoreTagCloseOption), 1);
  EXPECT_EQ(VornHTMLOptions::Boolean(options, kAutoCloseOption), 0);
  for (int n = 4; n <= 8; ++n) EXPECT_TRUE(options.GetByNumber(static_cast<uint32_t>(n))->IsLocked()) << n;

  // The highlight mark can be changed even while the closing rules are locked.
  const VornProperty start("Highlight Start", std::string("<EM>"), 0u, 0u, 0, VornProperty::PT_STRING);
  EXPECT_EQ(VornHTMLOptions::Change(options, start), 1);
  EXPECT_EQ(VornHTMLOptions::String(options, kHighlightStartOption), "<EM>");
}

// Every option is written with the value it holds, so that reading the
// section back gives the same options.
TEST_F(HTMLOptionsTest, SaveThenReadGivesTheSameOptions) {
  // Normal options are off so that the NO for a rule that defaults to on is really read; a Save
  // that dropped it would bring the default back. The second section shows that Save leaves other
  // sections in place.
  Write("[FileType1]\nNormal HTML Options=NO\nIgnore Tag Closing With Attributes=NO\n"
        "[Other]\nKeep=1\n");
  VornPropertyArray options;
  VornHTMLOptions::Read(options, Section());
  // The empty names do no harm, since the numbers 9 and 1 pick the options.
  VornHTMLOptions::Change(options, VornProperty("", VornProperty::StringList{"td", "th"}, 9u, 0u, 0,
                                                VornProperty::PT_LIST));
  VornHTMLOptions::Change(options, VornProperty("", std::string("<I>"), 1u, 0u, 0, VornProperty::PT_STRING));
  ASSERT_EQ(VornHTMLOptions::Save(options, Section()), 1);
  const std::string saved = Contents();
  EXPECT_NE(saved.find("Ignore Tag Closing With Attributes=NO"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Keep=1"), std::string::npos);

  // A fresh array, so that each value compared below must have come from the saved file.
  VornPropertyArray again;
  VornHTMLOptions::Read(again, Section());
  for (int n = 0; n < kHTMLOptionCount; ++n) {
    const VornProperty* a = options.GetByNumber(static_cast<uint32_t>(n));
    const VornProperty* b = again.GetByNumber(static_cast<uint32_t>(n));
    // Text, number and list are all compared for each option, so the loop needs no case for the
    // property's type.
    EXPECT_EQ(a->GetStringValue(), b->GetStringValue()) << n;
    EXPECT_EQ(a->GetIntValue(), b->GetIntValue()) << n;
    EXPECT_EQ(a->GetValues(), b->GetValues()) << n;
  }
  EXPECT_EQ(VornHTMLOptions::OptionWord(again), VornHTMLOptions::OptionWord(options));
}

}  // namespace
