// The screen script: every statement through parse, print and check (with
// the error texts), then runs that change controls and variables, stop at
// errors, and start a program without a shell.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sfm/form_set.h"
#include "sfm/program_launch.h"
#include "sfm/screen_script.h"
#include "sfm/script_statements.h"
#include "sfm/search_buttons.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"
#include "sfm_test_util.h"
#include "support/project/properties.h"

namespace {

using namespace vorn::calvora;
namespace fs = std::filesystem;
using vorn_test::ReadFile;

// Two screens, "Main" (a label, an edit for field 1, the button "Go" that
// owns the scripts) and "Other" (an edit).
class ScriptTest : public sfm_test::FormWriterTest {
 protected:
  // Builds the two screens on top of the base fixture's scratch project, so names like "Title
  // Field", "Main" and "Other.X" in the tests resolve to real controls. The insertion order
  // matters: the tests and the lines below fetch controls by index.
  void SetUp() override {
    FormWriterTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so without this
    // check the setup would go on with half-made settings.
    if (HasFatalFailure()) return;
    MakeProject(sfm_test::ThreeFields());
    // The form set gets plain pointers to the project and field list. Both belong to the base
    // class, whose members are destroyed after those of this class, so they outlive the form set.
    m_formSet = std::make_unique<VornFileSFM>(project_.get(), fields_.get());
    auto main = std::make_unique<VornSearchScreen>(m_formSet.get(), "Main", 400, 300, 0, "Arial", "Tahoma", 9, "",
                                                   "");
    // One params object serves all the controls. What is set stays set: field 1, given for the
    // edit, also goes to "Go" and to "X", while the label is made before it and keeps the default.
    ControlParams params;
    params.id = "Title Label";
    main->InsertControl(std::make_unique<VornSearchLabel>(params, "", 0), -1);
    params.id = "Title Field";
    params.field = 1;
    main->InsertControl(std::make_unique<VornSearchEdit>(params, 0), -1);
    params.id = "Go";
    main->InsertControl(std::make_unique<VornSearchButton>(params, nullptr, CWebAction(), 0), -1);
    // Index 2 is "Go" and index 1 is "Title Field", since inserting at -1 appends. The pointers
    // stay good after the screen moves into the form set, because moving a unique_ptr leaves the
    // object where it is.
    m_button = dynamic_cast<VornSearchButton*>(main->GetControl(2));
    m_edit = dynamic_cast<VornSearchEdit*>(main->GetControl(1));
    m_formSet->InsertScreen(std::move(main), -1);
    auto other = std::make_unique<VornSearchScreen>(m_formSet.get(), "Other", 400, 300, 0, "", "", 9, "", "");
    params.id = "X";
    other->InsertControl(std::make_unique<VornSearchEdit>(params, 0), -1);
    m_formSet->InsertScreen(std::move(other), -1);
  }

  // The script belongs to the button, so the tests change it in place, and names in it are looked
  // up from the button's position on "Main".
  VornScript& Script() { return m_button->GetScript(); }

  std::unique_ptr<VornFileSFM> m_formSet;
  // Not owned: both controls live in screen "Main" and go when m_formSet does.
  VornSearchButton* m_button = nullptr;
  VornSearchEdit* m_edit = nullptr;
};

// One line of script and three separate expectations: whether it parses, how it prints and what
// Check returns. They can differ. "Search Nothing" parses and prints but fails the check, while
// "Define x as Colour" does not parse and still checks as 0.
struct StatementCase {
  const char* line;
  bool valid;
  const char* printed;
  int check;
};

// The printed form need not equal the input: "Open Help" prints with a trailing blank, and "Open
// Document page.html" gains ",0". Names of missing controls or screens are a matter for Check, not
// for parsing.
TEST_F(ScriptTest, EveryStatementParsesPrintsAndChecksAsTheLanguageSays) {
  const StatementCase cases[] = {
      {"Search Title Field", true, "Search Title Field", 0},
      {"Search Title Label", true, "Search Title Label", kScriptNoSearch},
      {"Search Nothing", true, "Search Nothing", kScriptInvalidControl},
      {"Search ", true, "Search ", kScriptNoSearch},
      {"Open Dictionary Title Field,3", true, "Open Dictionary Title Field,3", 0},
      {"Open Dictionary Title Field", true, "Open Dictionary Title Field", 0},
      {"Open Dictionary Title Label,3", true, "Open Dictionary Title Label,3", kScriptNoSearch},
      {"Open Dictionary Nothing", true, "Open Dictionary Nothing", kScriptInvalidControl},
      {"Open Result Title Field", true, "Open Result Title Field", 0},
      {"Open Result Title Field,4", true, "Open Result Title Field,4", kScriptInvalidControl},
      {"Open Entry(Expression) Title Field,2", true, "Open Entry(Expression) Title Field,2", 0},
      {"Open Entry(Search) anything", true, "Open Entry(Search) anything", 0},
      {"Open Search Other", true, "Open Search Other", 0},
      {"Open Search Nowhere", true, "Open Search Nowhere", kScriptInvalidScreen},
      {"Open Help", true, "Open Help ", 0},
      {"Open Help 12", true, "Open Help 12", 0},
      {"Open Help Go", true, "Open Help Go", 0},
      {"Open Help what", true, "Open Help what", kScriptInvalidString},
      {"Open Query", true, "Open Query ", kScriptInvalidString},
      {"Open Query title:x", true, "Open Query title:x", 0},
      {"Open ID 17", true, "Open ID 17", 0},
      {"Open Document page.html,0,some text", true, "Open Document page.html,0,some text", kScriptInvalidHandler},
      {"Open Document page.html", true, "Open Document page.html,0", kScriptInvalidHandler},
      {"Open Sesame x", false, "Open  x", kScriptInvalidInstruction},
      {"Close Other", true, "Close Other", 0},
      {"Close Nowhere", true, "Close Nowhere", kScriptInvalidScreen},
      {"Close ", true, "Close ", 0},
      {"Set Title Field.Text=\"\"", true, "Set Title Field.Text=\"\"", 0},
      {"Set Main.Title Field.Text=new", true, "Set Main.Title Field.Text=new", 0},
      {"Set Title Field.Text", false, "Set =", kScriptInvalidTarget},
      {"Set \"x\"=1", true, "Set \"x\"=1", kScriptInvalidTarget},
      {"Set Nothing.Text=a", true, "Set Nothing.Text=a", kScriptInvalidTarget},
      {"Set Title Field.Visible=\"abc\"", true, "Set Title Field.Visible=\"abc\"", kScriptDifferentTypes},
      {"Set Title Field.Visible=Yes", true, "Set Title Field.Visible=Yes", 0},
      {"Set Title Field.Visible=maybe", true, "Set Title Field.Visible=maybe", kScriptDifferentTypes},
      {"Set Title Field.Left=Title Field.Top", true, "Set Title Field.Left=Title Field.Top", 0},
      {"Set Title Field.Left=Title Field.Text", true, "Set Title Field.Left=Title Field.Text", kScriptDifferentTypes},
      {"Define x as String", true, "Define x as String", 0},
      {"Define a colour as Color", true, "Define a colour as Color", 0},
      {"Define x as Colour", false, "", 0},
      {"Define as String", false, "", 0},
      {"Run prog a b", true, "Run prog a b", 0},
      {"Run \"my prog\" -x \"y z\"", true, "Run \"my prog\" -x \"y z\"", 0},
      {"Run \"a\"\"b c\"", true, "Run \"a\"\"b c\"", 0},
      {"Run \"unterminated", false, "Run  ", kScriptInvalidInstruction},
      {"Run \"\"", false, "Run  ", kScriptInvalidInstruction},
      {"Run \"x\"y", false, "Run  ", kScriptInvalidInstruction},
      {"Run ", true, "Run  ", kScriptInvalidInstruction},
      {"Run", false, "", kScriptInvalidInstruction},
      {"Frobnicate x", false, "", kScriptInvalidInstruction},
      {"", false, "", kScriptInvalidInstruction},
  };
  for (const StatementCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::unique_ptr<VornInstruction> statement = CreateInstruction(&Script(), c.line);
    EXPECT_EQ(statement->IsValid() != 0, c.valid);
    EXPECT_EQ(statement->ToText(), c.printed);
    // The script takes over the statement here, so the validity and the text are tested before the
    // move. Each case replaces slot 0, and Check then runs on the statement as held by the script.
    Script().SetInstruction(0, std::move(statement));
    EXPECT_EQ(Script().GetInstruction(0)->Check(), c.check);
  }
}

TEST_F(ScriptTest, ErrorTextsAndTheLineOfTheError) {
  // The position in the array is the error code, so the order must follow the codes, with an empty
  // text at 0 for no error.
  const char* texts[] = {"",
                         "Error while Loading",
                         "Invalid Instruction",
                         "Invalid Screen ID",
                         "Invalid Control ID",
                         "Searching Control which has no Search",
                         "Error while Searching",
                         "Error while Opening Screen",
                         "Error while Closing Screen",
                         "Error while executing an application",
                         "Definition Error",
                         "Warning - Variable Already Defined",
                         "Trying to set into Invalid Method or Variable",
                         "Trying to set Invalid Value",
                         "Trying to set Differect Types",
                         "Trying to set an Invalid String",
                         "Invalid talking head number",
                         "Invalid query"};
  // The upper limit has to match the 18 entries above, 0 to 17. A larger one would read past the
  // array.
  for (int code = 0; code <= 17; ++code) EXPECT_EQ(VornScript::GetErrorText(code), texts[code]) << code;
  EXPECT_EQ(VornScript::GetErrorText(18), "");
  EXPECT_EQ(VornScript::GetErrorText(-1), "");

  // Searching a label is well-formed, so Parse returns 1 and the error comes at run time. The
  // third statement stops the run, which leaves "a" at "x" because the fourth is not reached.
  ASSERT_EQ(Script().Parse({"Define a as String", "Set a=\"x\"", "Search Title Label", "Set a=\"y\""}), 1);
  EXPECT_EQ(Script().Run(), 0);
  EXPECT_EQ(Script().GetErrorCode(), kScriptNoSearch);
  EXPECT_EQ(Script().GetErrorMessage(), "Searching Control which has no Search At Line 3");
  EXPECT_EQ(Script().GetVariable("a")->GetProperty()->GetStringValue(), "x");
}

TEST_F(ScriptTest, ParseStopsAtTheFirstInvalidLineAndKeepsIt) {
  EXPECT_EQ(Script().Parse({"Search Title Field", "Define x as Colour", "Search Title Field"}), 0);
  EXPECT_EQ(Script().GetCount(), 2);
  EXPECT_EQ(Script().GetErrorCode(), kScriptLoadError);
  EXPECT_EQ(Script().GetErrorLine(), 1);
  // The invalid line keeps its place as a statement that prints as empty text. The third line is
  // not added, though it is valid.
  EXPECT_EQ(Script().GetLines(), (std::vector<std::string>{"Search Title Field", ""}));
}

// The targets cover a control on the own screen, one on another screen, a variable and a list
// entry. Setting the empty text must clear the edit and count as success.
TEST_F(ScriptTest, SetChangesControlsThroughTheirPropertiesAndVariables) {
  ASSERT_EQ(Script().Parse({"Set Title Field.Text=\"hello\""}), 1);
  EXPECT_EQ(Script().Run(), 1);
  EXPECT_EQ(m_edit->GetText(), "hello");
  ASSERT_EQ(Script().Parse({"Set Title Field.Text=\"\""}), 1);
  EXPECT_EQ(Script().Run(), 1);
  EXPECT_EQ(m_edit->GetText(), "");
  EXPECT_EQ(Script().GetErrorCode(), 0);

  // The number 42 reaches the edit as the text "42". The list takes an entry at index 2 though
  // nothing was put before it, and "Other.X" reaches across screens.
  ASSERT_EQ(Script().Parse({"Define n as Number", "Set n=42", "Set Title Field.Text=n", "Define l as List",
                            "Set l[2]=\"c\"", "Set Other.X.Text=l[2]", "Set Main.Title Label.Text=Plain"}),
            1);
  EXPECT_EQ(Script().Run(), 1) << Script().GetErrorMessage();
  EXPECT_EQ(m_edit->GetText(), "42");
  EXPECT_EQ(m_formSet->FindScreen("Other")->FindControl("X")->GetText(), "c");
  // An unquoted name that finds no property is its own value.
  EXPECT_EQ(m_formSet->FindScreen("Main")->FindControl("Title Label")->GetText(), "Plain");

  // These lines parse and fail when run. The codes tell the side at fault: a stray bracket, or an
  // index on a plain text property, spoils the target, while an unclosed quote spoils the value.
  const std::pair<const char*, int> failures[] = {
      {"Set Title Field.Text=abc\"", kScriptInvalidValue},
      {"Set Title Field.Text]=x", kScriptInvalidTarget},
      {"Set Nothing.Text=x", kScriptInvalidTarget},
      {"Set Title Field.Text[1]=x", kScriptInvalidTarget},
      {"Set Title Field.Visible=perhaps", kScriptDifferentTypes},
      {"Set Title Field.Type=\"Label\"", kScriptInvalidString},
      {"Set Title Field.Text[x]=y", kScriptInvalidTarget},
  };
  for (const auto& [line, code] : failures) {
    // An ASSERT, because if the line did not parse, the error code after the run would say nothing
    // about running it.
    ASSERT_EQ(Script().Parse({line}), 1) << line;
    EXPECT_EQ(Script().Run(), 0) << line;
    EXPECT_EQ(Script().GetErrorCode(), code) << line;
  }
}

TEST_F(ScriptTest, DeeplyNestedIndexesEndWithAnErrorNotACrash) {
  std::string target = "v";
  // Wraps the name from the inside out: v, v[v], v[v[v]] and so on, 5000 levels deep. Unbounded
  // recursion per bracket could exhaust the stack and end the whole test program.
  for (int i = 0; i < 5000; ++i) target = "v[" + target + "]";
  ASSERT_EQ(Script().Parse({"Define v as List", "Set " + target + "=x"}), 1);
  EXPECT_EQ(Script().Run(), 0);
  EXPECT_EQ(Script().GetErrorCode(), kScriptInvalidTarget);
}

TEST_F(ScriptTest, ADefinitionAgainReplacesTheVariableAndIsReported) {
  // Parse accepts the repeated name; the clash is found when the second Define runs. Despite the
  // word "Warning" Run returns 0, yet the new type is in force.
  ASSERT_EQ(Script().Parse({"Define v as String", "Define v as Number"}), 1);
  EXPECT_EQ(Script().Run(), 0);
  EXPECT_EQ(Script().GetErrorMessage(), "Warning - Variable Already Defined At Line 2");
  EXPECT_EQ(Script().GetVariable("v")->GetType(), kTypeNumber);
}

TEST_F(ScriptTest, FindControlAndFindScreenFollowTheOwner) {
  VornScript& s = Script();
  VornSearchScreen* main = m_formSet->FindScreen("Main");
  // An empty name means the script's owner, and "Parent" the screen that holds it. A screen's own
  // name is also accepted where a control is expected.
  EXPECT_EQ(s.FindControl(""), m_button);
  EXPECT_EQ(s.FindControl("Go"), m_button);
  EXPECT_EQ(s.FindControl("Parent"), main);
  EXPECT_EQ(s.FindControl("Main"), main);
  EXPECT_EQ(s.FindControl("Title Field"), m_edit);
  EXPECT_EQ(s.FindControl("Parent.Title Field"), m_edit);
  EXPECT_EQ(s.FindControl("Other.X"), m_formSet->FindScreen("Other")->GetControl(0));
  // A name with a screen in front is looked up in that screen alone: "Title Field" exists on
  // "Main", but the search does not fall back to it.
  EXPECT_EQ(s.FindControl("Other.Title Field"), nullptr);
  EXPECT_EQ(s.FindControl("Nowhere.X"), nullptr);
  EXPECT_EQ(s.FindScreen("Other"), m_formSet->GetScreen(1));
  // Screen names are matched by case.
  EXPECT_EQ(s.FindScreen("other"), nullptr);
}

TEST_F(ScriptTest, CopiesCloneTheStatementsForTheirOwnScript) {
  ASSERT_EQ(Script().Parse({"Define v as String", "Set v=\"a\""}), 1);
  VornScript copy(Script());
  ASSERT_EQ(copy.GetCount(), 2);
  // Each clone has to point to the new script. One still tied to the source would work on the
  // wrong script, and its pointer would dangle once the source is gone.
  EXPECT_EQ(copy.GetInstruction(1)->GetScript(), &copy);
  EXPECT_EQ(copy.GetLines(), Script().GetLines());
  // Valid indexes end at kMaxStatements - 1, so the limit itself is refused with 0.
  EXPECT_EQ(Script().SetInstruction(VornScript::kMaxStatements, CreateInstruction(&Script(), "Search x")), 0);
  // Setting slot 5 of a two-statement script grows it to 6. Slots 2 to 4 are left as gaps that
  // print as empty lines, as slot 3 shows.
  EXPECT_EQ(Script().SetInstruction(5, CreateInstruction(&Script(), "Search x")), 1);
  EXPECT_EQ(Script().GetCount(), 6);
  EXPECT_EQ(Script().GetLines()[3], "");
}

TEST(ProgramLaunch, ParametersSplitAtBlanksOutsideQuotes) {
  EXPECT_EQ(SplitParameters(""), std::vector<std::string>{});
  EXPECT_EQ(SplitParameters("  a  b "), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitParameters("\"a b\" c"), (std::vector<std::string>{"a b", "c"}));
  // Inside quotes a doubled quote stands for one quote character. Of the three at the end, two
  // give the quote after hi and the last closes the parameter.
  EXPECT_EQ(SplitParameters("\"say \"\"hi\"\"\""), (std::vector<std::string>{"say \"hi\""}));
  // A quote may open in the middle of a word: the quoted part joins what stands before it, and the
  // blank inside does not split.
  EXPECT_EQ(SplitParameters("x\"y z\""), (std::vector<std::string>{"xy z"}));
  EXPECT_EQ(SplitParameters("; rm -rf $HOME"), (std::vector<std::string>{";", "rm", "-rf", "$HOME"}));
}

TEST_F(ScriptTest, RunStartsTheProgramWithItsArgumentsAndNoShell) {
  const std::string program = std::string(VORN_BIN_DIR) + "/vorn_record_args";
  const std::string first = Path("first.txt");
  // The helper program writes the arguments after its first, one a line. A shell would expand
  // $HOME, run what follows the semicolon and redirect into x; here these must arrive as plain
  // text.
  ASSERT_EQ(Script().Parse({"Run " + program + " " + first + " \"two words\" $HOME;echo `x` >x"}), 1);
  EXPECT_EQ(Script().Run(), 1) << Script().GetErrorMessage();
  // WrittenFile waits for the file to appear, since the program may still be at work when Run
  // returns.
  EXPECT_EQ(sfm_test::WrittenFile(first), "two words\n$HOME;echo\n`x`\n>x\n");

  // File and parameters are values: a variable gives its text.
  const std::string second = Path("second.txt");
  // The variable's text is split after it is fetched: p holds the path and "one", which become two
  // arguments, so the helper writes "one" into second.txt.
  ASSERT_EQ(Script().Parse({"Define p as String", "Set p=\"" + second + " one\"", "Run " + program + " p"}), 1);
  EXPECT_EQ(Script().Run(), 1) << Script().GetErrorMessage();
  EXPECT_EQ(sfm_test::WrittenFile(second), "one\n");

  // Both programs end, and their ends are collected.
  EXPECT_TRUE(vorn_test::WaitFor([] { return ReapStartedPrograms() == 0; }));

  // Parse does not look for the program, so a missing file shows up as an error of the run.
  ASSERT_EQ(Script().Parse({"Run " + Path("no-such-program") + " x"}), 1);
  EXPECT_EQ(Script().Run(), 0);
  EXPECT_EQ(Script().GetErrorCode(), kScriptRunError);
}

}  // namespace
