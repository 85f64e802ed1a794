/*
 * Runs the trace, the log and the statistics against real files in a scratch folder and compares
 * what was written, much of it byte for byte. Their lines begin with a time stamp, so tests that
 * compare whole lines first make a TestClock, which holds the time at 01/12/70 13:46:40 until
 * Advance moves it. Settings go into the store before the object that reads them is made.
 * Statistics reach the disk through a VornLog, so their dumps follow the log's rules for file
 * names and line breaks. Where the log's own settings are tested, a forked child makes the log,
 * and its exit code carries the verdict back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "common/child_process.h"
#include "platform/program_path.h"
#include "support/runtime/log.h"
#include "support/util/registry.h"
#include "support/runtime_test_util.h"
#include "support/runtime/statistics.h"
#include "support/runtime/trace.h"

namespace {

using runtime_test::Lines;
using runtime_test::ReadFile;
using runtime_test::TestClock;

// The suites share one base and add nothing to it; the separate names let a gtest filter such as
// TraceTest.* run one part alone.
class TraceTest : public runtime_test::ScratchTest {};
class LogTest : public runtime_test::ScratchTest {};
class StatisticTest : public runtime_test::ScratchTest {};

// --- Trace ---------------------------------------------------------------

TEST_F(TraceTest, WritesLinesWhoseMaskAndLevelPass) {
  TestClock clock;
  const std::string file = Path("trace.txt");
  // Level 2 and module mask 0x80 are the two gates of this test: a call passes when its mask
  // shares a bit with 0x80 and its level is at least 2.
  SetVornValue(CVornRegistry::TRACE_KEY, CVornRegistry::TRACE_LEVEL, 2u);
  SetVornValue(CVornRegistry::TRACE_KEY, CVornRegistry::TRACE_MODULE, 0x80u);
  SetVornValue(CVornRegistry::TRACE_KEY, CVornRegistry::TRACE_FILE_PATH, file);
  VornTrace trace;
  ASSERT_TRUE(trace.IsOn());

  // 0x81 & 0x80 leaves 0x80 and level 2 equals the threshold, so this is written. The next call
  // has 0x01 & 0x80 = 0, which its high level 9 does not make up for, and the one after it has the
  // right bit but level 1.
  trace.Trace("query.cpp", 42, 0x81, 2, "shares a bit, level reached");
  trace.Trace("query.cpp", 43, 0x01, 9, "no common bit");
  trace.Trace("query.cpp", 44, 0x80, 1, "level too low");
  trace.TraceEx("pool.cpp", 7, 0x80, 3, "task %d of \"%s\"", 3, "alpha");
  EXPECT_EQ(ReadFile(file),
            "01/12/70 13:46:40 query.cpp(42): shares a bit, level reached\n"
            "01/12/70 13:46:40 pool.cpp(7): task 3 of \"alpha\"\n");
}

TEST_F(TraceTest, SwitchedOffByModuleZeroOrMissingPath) {
  const std::string file = Path("trace.txt");
  {
    // With a path but no module mask the trace counts as on, yet a mask of 0 shares no bit with
    // any call, so even 0xFFFFFFFF at level 100 writes nothing.
    SetVornValue(CVornRegistry::TRACE_KEY, CVornRegistry::TRACE_FILE_PATH, file);
    VornTrace trace;  // "Module" missing: 0
    EXPECT_TRUE(trace.IsOn());
    trace.Trace("a.cpp", 1, 0xFFFFFFFF, 100, "never");
  }
  EXPECT_EQ(ReadFile(file), "");
  {
    // The opposite case: the mask lets every module through, but without a path in the store the
    // trace is off. The file is the one from the block above, so it must still be empty
    // afterwards.
    DeleteVornValue(CVornRegistry::TRACE_KEY, CVornRegistry::TRACE_FILE_PATH);
    SetVornValue(CVornRegistry::TRACE_KEY, CVornRegistry::TRACE_MODULE, 0xFFFFFFFFu);
    VornTrace trace;
    EXPECT_FALSE(trace.IsOn());
    trace.Trace("a.cpp", 1, 0xFFFFFFFF, 100, "never");
  }
  EXPECT_EQ(ReadFile(file), "");
}

// An empty path given to the constructor is not the same as a path missing from the store: it
// selects default.txt in the program's folder and the trace is on. That file lies outside the
// scratch folder, so the test removes it itself.
TEST_F(TraceTest, EmptyPathMeansDefaultFileBesideTheProgram) {
  VornTrace trace(true, "", 0, 1);
  EXPECT_EQ(trace.GetPath(), vorn::platform::ProgramFolder() + "/default.txt");
  EXPECT_TRUE(trace.IsOn());
  std::filesystem::remove(trace.GetPath());
}

// Capturing starts before the constructor and ends after a Trace call, so the exact comparison
// shows that both together print the message a single time and that the dropped line prints
// nothing.
TEST_F(TraceTest, UnopenableFileIsReportedOnceAndTracingStaysOff) {
  testing::internal::CaptureStdout();
  VornTrace trace(true, Path("missing-folder/trace.txt"), 0, 1);
  trace.Trace("a.cpp", 1, 1, 1, "dropped");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(trace.IsOn());
  EXPECT_EQ(out, "Couldn't open source file: No such file or directory\n");
}

TEST_F(TraceTest, LinesOfManyThreadsStayWhole) {
  const std::string file = Path("trace.txt");
  // The last two arguments are the level and the module mask: level 0 and mask 1 let through the
  // calls below, which pass mask 1 and level 0.
  VornTrace trace(true, file, 0, 1);
  const std::string payload(300, 'x');
  std::vector<std::thread> threads;
  // The thread number is captured by value because the loop changes t while the threads run; the
  // trace and the payload are shared by reference and outlive the threads, which are joined before
  // the file is read.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) trace.TraceEx("t.cpp", t, 1, 0, "%d:%d:%s", t, i, payload.c_str());
    });
  for (auto& thread : threads) thread.join();
  const std::vector<std::string> lines = Lines(ReadFile(file));
  ASSERT_EQ(lines.size(), 1600u);
  // "<date> <time> t.cpp(<t>): <t>:<i>:" and the whole payload, nothing else.
  const std::string tail = ":" + payload;
  for (const std::string& line : lines) {
    // The offsets below count from here: " t.cpp(" is 7 characters, so the thread digit is at +7,
    // "): " and the repeated digit fill +8 to +11, and the colon is at +12. This holds while
    // thread numbers have one digit, so more than 10 threads would need another way of parsing.
    const size_t at = line.find(" t.cpp(");
    ASSERT_NE(at, std::string::npos) << line;
    const char thread = line[at + 7];
    ASSERT_EQ(line.compare(at + 8, 4, std::string("): ") + thread), 0) << line;
    ASSERT_EQ(line[at + 12], ':') << line;
    // The search starts after the colon at +12 and so finds the end of the message number, which
    // has one to three digits. Comparing the whole rest of the line catches a payload that was cut
    // short or mixed with another thread's text.
    const size_t end = line.find(':', at + 13);
    ASSERT_NE(end, std::string::npos) << line;
    ASSERT_EQ(line.substr(end), tail) << line;
  }
}

// --- Log -----------------------------------------------------------------

TEST_F(LogTest, LineFormatAndSeverityThreshold) {
  TestClock clock;
  VornLog log(folder_, 0);  // 0 stands for 4
  EXPECT_EQ(log.GetThreshold(), 4u);
  // Severity 3 is under the threshold of 4 and leaves no line. The threshold is a lower bound, not
  // a match, so severity 5 further down is written although its word is Information.
  log.WriteMessage(3, "alpha", 1, "below the threshold");
  log.WriteMessage(4, "alpha", 1, "disk %s", "full");
  // WriteFormattedMessage takes finished text, so the percent signs reach the file untouched;
  // WriteMessage above fills in its "%s".
  log.WriteFormattedMessage(5, "alpha", 0, "100% as it stands %s");
  EXPECT_EQ(ReadFile(Path("alpha.txt")),
            "01/12/70 13:46:40 Fatal Error: disk full\n"
            "01/12/70 13:46:40 Information: 100% as it stands %s\n");
}

TEST_F(LogTest, SeverityWords) {
  // The words do not rise with the number: 5 is Information again, like 1. Numbers outside 1 to 5
  // give an empty string and not a null pointer, which EXPECT_STREQ would tell apart.
  const std::pair<uint32_t, const char*> words[] = {
      {1, "Information"}, {2, "Warning"}, {3, "Error"}, {4, "Fatal Error"}, {5, "Information"}, {0, ""}, {6, ""}};
  for (const auto& [severity, word] : words) EXPECT_STREQ(VornLog::SeverityWord(severity), word) << severity;
}

TEST_F(LogTest, OneFilePerProjectAndTheProgramsOwnLog) {
  VornLog log(folder_, 1);
  log.WriteMessage(1, "alpha", 1, "one");
  log.WriteMessage(2, "beta", 1, "two");
  log.WriteMessage(3, "alpha", 1, "three");
  log.WriteMessage(1, "", 1, "server");
  EXPECT_EQ(Lines(ReadFile(Path("alpha.txt"))).size(), 2u);
  EXPECT_EQ(Lines(ReadFile(Path("beta.txt"))).size(), 1u);
  // An empty project name is the running program's own log.
  const std::string program = std::filesystem::path(vorn::platform::ProgramPath()).stem();
  EXPECT_EQ(Lines(ReadFile(Path(program + ".txt"))).size(), 1u);
}

TEST_F(LogTest, ProjectNameCannotLeaveTheLogFolder) {
  std::filesystem::create_directory(Path("logs"));
  VornLog log(Path("logs"), 1);
  // The names try a parent folder, a climb out through a subfolder, an absolute path and a bare
  // "..". A slash becomes an underscore, so "../escaped" ends up as ".._escaped.txt" inside the
  // folder.
  for (const char* name : {"../escaped", "a/../../escaped", "/etc/escaped", ".."}) log.WriteMessage(1, name, 1, "x");
  EXPECT_FALSE(std::filesystem::exists(Path("escaped.txt")));
  size_t inside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Path("logs"))) {
    EXPECT_EQ(entry.path().parent_path(), Path("logs"));
    ++inside;
  }
  // Four entries for four names also means that no two of them were mapped to the same file and
  // that the bare ".." got a file of its own.
  EXPECT_EQ(inside, 4u);
  EXPECT_TRUE(std::filesystem::exists(Path("logs/.._escaped.txt")));
}

TEST_F(LogTest, NoFolderWritesNothingAndAnUnopenableFileIsReportedOnceWithItsPath) {
  VornLog off("", 1);
  EXPECT_FALSE(off.Wants(4));

  // The folder is not created by the log, so opening any project's file in it fails. Failures are
  // remembered per file: going back and forth between alpha and beta must not bring the message up
  // again.
  VornLog log(Path("missing"), 1);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 1000; ++i) log.WriteMessage(1, "alpha", 1, "a");
  log.WriteMessage(1, "beta", 1, "b");
  // Files in turn are each said once; many files, a bounded number of times.
  for (int i = 0; i < 1000; ++i) log.WriteMessage(1, i % 2 == 0 ? "alpha" : "beta", 1, "x");
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "Couldn't open file: " + Path("missing/alpha.txt") + ": No such file or directory\n"
                  "Couldn't open file: " + Path("missing/beta.txt") + ": No such file or directory\n");
  testing::internal::CaptureStdout();
  for (int i = 0; i < 1000; ++i) log.WriteMessage(1, "project" + std::to_string(i), 1, "x");
  const std::string many = testing::internal::GetCapturedStdout();
  // The bound covers the whole life of the log. Alpha and beta have used up two of the messages,
  // so the 1000 new projects get the remaining kMaxFailuresSaid - 2.
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), static_cast<long>(VornLog::kMaxFailuresSaid - 2));
}

TEST_F(LogTest, ManyProjectsKeepFewFilesOpenAndLoseNoLine) {
  // Counts the process's open descriptors through Linux's /proc. The iterator holds a descriptor
  // of its own while it counts, but it does so in both counts, so the difference is not affected.
  auto openFiles = [] {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
  };
  const size_t before = openFiles();
  VornLog log(folder_, 1);
  // Going through all 200 projects in each round forces files that were closed to be opened again
  // and appended to. The round number makes a project's messages differ; equal ones would be
  // folded into a repeat count and the three lines expected below would not be there.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 200; ++i) log.WriteMessage(1, "p" + std::to_string(i), 1, "round %d", round);
  EXPECT_LE(openFiles(), before + 40);
  // Steps of 37 sample the projects 0, 37, 74, 111, 148 and 185.
  for (int i = 0; i < 200; i += 37) EXPECT_EQ(Lines(ReadFile(Path("p" + std::to_string(i) + ".txt"))).size(), 3u) << i;
}

// The process's own log reads its folder and its threshold (the server
// settings' log level) from the store; checked in a child process so that
// this process's single objects stay unmade.
TEST_F(LogTest, ProcessLogFollowsTheSettings) {
  // The settings must be in the store before the fork, since the child makes its log from them.
  // With level 3 the warning (2) is dropped and the error (3) is kept.
  SetVornValue(CVornRegistry::LOG_KEY, CVornRegistry::LOG_FILE_PATH, folder_);
  SetVornValue(CVornRegistry::LOG_KEY, CVornRegistry::DEFSPYLEVEL, 3u);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which runs no destructors of static objects and no exit
  // handlers, so it does not go on into the rest of the test program. The kept line therefore has
  // to be in the file as soon as WriteMessage returns.
  if (child == 0) {
    VornLog* log = VornLog::GetLog();
    int code = log == nullptr || log != VornLog::Singleton::GetTheObject() ? 1 : 0;
    if (log) {
      log->WriteMessage(2, "alpha", 1, "warning dropped");
      log->WriteMessage(3, "alpha", 1, "error kept");
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::vector<std::string> lines = Lines(ReadFile(Path("alpha.txt")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" Error: error kept"), std::string::npos);
}

// What reaches the file of a message from outside: cut to its bound,
// control bytes escaped, and no line break that starts a line of its own.
TEST_F(LogTest, LoggedTextsAreBoundedEscapedAndCannotForgeALine) {
  TestClock clock;
  // The text of that case is 60000 bytes: 9 for "Project '" and 59991 times 'n'. The first
  // kMaxMessageBytes of them are kept, again counting the 9, and the note names the number of
  // bytes left out.
  const std::string cut = std::to_string(60000 - VornLog::kMaxMessageBytes);
  const struct {
    const char* name;
    std::string text;
    std::string logged;  // after "<date> <time> Information: "
  } cases[] = {
      {"plain", "Project 'pgdoc' not found", "Project 'pgdoc' not found"},
      {"a 60,000-byte name", "Project '" + std::string(60000 - 9, 'n'),
       "Project '" + std::string(VornLog::kMaxMessageBytes - 9, 'n') + " [" + cut + " more bytes not logged]"},
      {"a forged line", "listing\n01/12/70 13:46:40 Fatal Error: forged",
       "listing\n\t01/12/70 13:46:40 Fatal Error: forged"},
      {"a carriage return and escape", "a\rb\x1b[2Jc\x7f", "a\\x0Db\\x1B[2Jc\\x7F"},
      {"a nul byte", std::string("x\0y", 3), "x\\x00y"},
      {"tabs stay", "\tPerformed queries:  3", "\tPerformed queries:  3"},
      {"continuation lines keep their indent", "Statistics:\n\tone\n  two", "Statistics:\n\tone\n  two"},
      {"line ends at the end stay", "done\n\n", "done\n\n"},
      {"blank lines inside", "one\n\ntwo", "one\n\n\ttwo"},
      {"UTF-8 stays", "Caf\xc3\xa9", "Caf\xc3\xa9"},
  };
  // What the table shows about line breaks: a tab is put in front of a following line that starts
  // with text, so it cannot pass for an entry. Lines that already begin with a tab or a space stay
  // as they are, and so do empty ones: in "one\n\ntwo" the tab goes before "two".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with a new file and a new log, so the comparison sees one entry and no
    // repeat state left over from the case before.
    std::filesystem::remove(Path("alpha.txt"));
    VornLog log(folder_, 1);
    log.WriteFormattedMessage(1, "alpha", 1, c.text);
    EXPECT_EQ(ReadFile(Path("alpha.txt")), "01/12/70 13:46:40 Information: " + c.logged + "\n");
  }
}

TEST_F(LogTest, ARepeatedMessageIsWrittenOnceWithItsCount) {
  TestClock clock;
  VornLog log(folder_, 1);
  // The first of the 1000 is written and 999 are counted. The count comes out when a different
  // message arrives, here the one for 'y', and stands before it.
  for (int i = 0; i < 1000; ++i) log.WriteMessage(2, "alpha", 1, "Project '%s' not found", "x");
  log.WriteMessage(2, "alpha", 1, "Project '%s' not found", "y");
  log.WriteMessage(3, "alpha", 1, "Project '%s' not found", "y");  // another severity is another message
  for (int i = 0; i < 10; ++i) log.WriteMessage(1, "alpha", 1, "query");
  // Moves the clock from 13:46:40 to 13:47:40. The loop above wrote "query" once and counted 9;
  // the next one is the tenth repeat and, the interval being over, brings out the count of 10.
  clock.Advance(VornLog::kRepeatSummarySeconds);
  log.WriteMessage(1, "alpha", 1, "query");  // a repeat that has waited long enough is counted now
  // This repeat starts a new count, which is still waiting when the file is read because the log
  // is open; that is why the expected text ends with the 10.
  log.WriteMessage(1, "alpha", 1, "query");
  const std::string written =
      "01/12/70 13:46:40 Warning: Project 'x' not found\n"
      "01/12/70 13:46:40 Information: The message above was repeated 999 more time(s).\n"
      "01/12/70 13:46:40 Warning: Project 'y' not found\n"
      "01/12/70 13:46:40 Error: Project 'y' not found\n"
      "01/12/70 13:46:40 Information: query\n"
      "01/12/70 13:47:40 Information: The message above was repeated 10 more time(s).\n";
  EXPECT_EQ(ReadFile(Path("alpha.txt")), written);
}

TEST_F(LogTest, ACountNotSaidYetIsWrittenWhenTheLogCloses) {
  TestClock clock;
  {
    VornLog log(folder_, 1);
    // One line and two repeats. The inner block ends the log's life before the file is read, and
    // its destructor writes the count that was due.
    for (int i = 0; i < 3; ++i) log.WriteMessage(1, "alpha", 1, "query");
  }
  EXPECT_EQ(ReadFile(Path("alpha.txt")),
            "01/12/70 13:46:40 Information: query\n"
            "01/12/70 13:46:40 Information: The message above was repeated 2 more time(s).\n");
}

// With no later message the count is said by the log's timer once the
// interval has passed since the line was written; repeats after it start a
// count of their own, said by the timer again.
TEST_F(LogTest, ACountIsSaidByTheTimerWithoutALaterMessage) {
  // The last argument sets the summary interval to 1 second. No TestClock is made here, since the
  // timer has to fire in real time; said() waits for the text instead of expecting it at once.
  VornLog log(folder_, 1, VornLog::kDefaultMaxFileBytes, VornLog::kDefaultKeepFiles, 1);
  EXPECT_EQ(log.GetSummarySeconds(), 1u);
  for (int i = 0; i < 3; ++i) log.WriteMessage(3, "alpha", 1, "Update of project '%s' failed", "alpha");
  log.WriteMessage(3, "beta", 1, "other");
  log.WriteMessage(3, "beta", 1, "other");
  const auto said = [&](const std::string& project, const std::string& text) {
    return vorn_test::WaitFor([&] { return ReadFile(Path(project + ".txt")).find(text) != std::string::npos; });
  };
  EXPECT_TRUE(said("alpha", "Information: The message above was repeated 2 more time(s).\n"))
      << ReadFile(Path("alpha.txt"));
  EXPECT_TRUE(said("beta", "Information: The message above was repeated 1 more time(s).\n"))
      << ReadFile(Path("beta.txt"));
  // Still a repeat, though its count was written and beta's messages came in between: the last
  // message is remembered per project. So the text itself is not written again, and alpha.txt ends
  // with three lines: the message, the count of 2 and the count of 1.
  log.WriteMessage(3, "alpha", 1, "Update of project '%s' failed", "alpha");
  EXPECT_TRUE(said("alpha", "Information: The message above was repeated 1 more time(s).\n"))
      << ReadFile(Path("alpha.txt"));
  const std::vector<std::string> lines = Lines(ReadFile(Path("alpha.txt")));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("Error: Update of project 'alpha' failed"), std::string::npos);
}

TEST_F(LogTest, AFilePastItsCapIsRotatedKeepingTheGivenNumberOfOlderFiles) {
  TestClock clock;
  const uint64_t cap = 1000;
  {
    VornLog log(folder_, 1, cap, 2);
    // A line is 84 bytes with its stamp, severity word and line break, so at most 11 lines (924
    // bytes) fit under the cap of 1000, and 100 lines force several rotations. The running number
    // also keeps the lines from being folded as repeats.
    for (int i = 0; i < 100; ++i) log.WriteMessage(1, "alpha", 1, "message %03d %s", i, std::string(40, '.').c_str());
  }
  const std::string current = ReadFile(Path("alpha.txt"));
  const std::string one = ReadFile(Path("alpha.txt.1"));
  const std::string two = ReadFile(Path("alpha.txt.2"));
  for (const std::string* file : {&current, &one, &two}) {
    EXPECT_LE(file->size(), cap);
    EXPECT_FALSE(file->empty());
  }
  EXPECT_FALSE(std::filesystem::exists(Path("alpha.txt.3")));
  // The newest lines are in the file under the log's name, whole; the
  // older ones moved up in order.
  EXPECT_NE(current.find("message 099"), std::string::npos);
  EXPECT_EQ(current.back(), '\n');
  // A failed find returns npos, which is larger than any size, so this checks that the text is
  // there.
  EXPECT_LT(two.find("message"), two.size());
  // The 8 skips "message " to reach the three digits, which stoi reads as decimal despite leading
  // zeros. The last number in .2 must be below the first in .1, and the last in .1 exactly one
  // below the first in the current file, so no line was lost in the latest rotation.
  EXPECT_LT(std::stoi(two.substr(two.rfind("message ") + 8, 3)), std::stoi(one.substr(one.find("message ") + 8, 3)));
  EXPECT_EQ(std::stoi(one.substr(one.rfind("message ") + 8, 3)) + 1,
            std::stoi(current.substr(current.find("message ") + 8, 3)));

  // Kept files 0: the full file is dropped.
  std::filesystem::remove(Path("beta.txt"));
  VornLog none(folder_, 1, cap, 0);
  for (int i = 0; i < 100; ++i) none.WriteMessage(1, "beta", 1, "message %03d %s", i, std::string(40, '.').c_str());
  EXPECT_LE(ReadFile(Path("beta.txt")).size(), cap);
  EXPECT_FALSE(std::filesystem::exists(Path("beta.txt.1")));
}

// Two logs (as of two processes) writing one file: the one that turns it
// leaves the other writing into the new file, not into the old one.
TEST_F(LogTest, ARotationIsSeenByAnotherWriterOfTheSameFile) {
  TestClock clock;
  // Both logs have the same cap and take turns, the first writing the even numbers and the second
  // the odd ones. Finding 058 and 059 in the current file shows that both ended up in the same
  // one.
  VornLog first(folder_, 1, 1000, 1);
  VornLog second(folder_, 1, 1000, 1);
  for (int i = 0; i < 60; ++i) {
    (i % 2 == 0 ? first : second).WriteMessage(1, "alpha", 1, "message %03d %s", i, std::string(40, '.').c_str());
  }
  const std::string current = ReadFile(Path("alpha.txt"));
  // The bound leaves room for one more line of 84 bytes than the cap allows.
  EXPECT_LE(current.size(), 1000u + 100u);
  EXPECT_NE(current.find("message 059"), std::string::npos);
  EXPECT_NE(current.find("message 058"), std::string::npos);
}

// The cap and the number of kept files come from the log's settings.
TEST_F(LogTest, TheCapAndTheKeptFilesAreSettable) {
  SetVornValue(CVornRegistry::LOG_KEY, CVornRegistry::LOG_FILE_PATH, folder_);
  // An empty optional means the value is not in the store. The rows cover missing values, zeros
  // (the default for the size and the interval, but a real 0 for the kept files), values outside
  // the limits, which are moved to the nearest limit, and values taken as given: 2048 KB becomes
  // 2097152 bytes.
  const struct {
    std::optional<uint32_t> kilobytes;
    std::optional<uint32_t> keep;
    std::optional<uint32_t> summary;
    uint64_t bytes;
    uint32_t kept;
    uint32_t seconds;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, VornLog::kDefaultMaxFileBytes, VornLog::kDefaultKeepFiles, 60},
      {0u, 0u, 0u, VornLog::kDefaultMaxFileBytes, 0, 60},
      {1u, 50u, 100000u, VornLog::kMinMaxFileBytes, VornLog::kMaxKeepFiles, VornLog::kMaxSummarySeconds},
      {2048u, 5u, 2u, 2048u * 1024u, 5, 2},
  };
  for (const auto& c : cases) {
    // The store keeps its values between cases, so the three are deleted first; otherwise a row
    // with empty optionals would see the numbers of an earlier one.
    DeleteVornValue(CVornRegistry::LOG_KEY, CVornRegistry::LOG_MAX_FILE_SIZE);
    DeleteVornValue(CVornRegistry::LOG_KEY, CVornRegistry::LOG_KEEP_FILES);
    DeleteVornValue(CVornRegistry::LOG_KEY, CVornRegistry::LOG_SUMMARY_SECONDS);
    if (c.kilobytes) SetVornValue(CVornRegistry::LOG_KEY, CVornRegistry::LOG_MAX_FILE_SIZE, *c.kilobytes);
    if (c.keep) SetVornValue(CVornRegistry::LOG_KEY, CVornRegistry::LOG_KEEP_FILES, *c.keep);
    if (c.summary) SetVornValue(CVornRegistry::LOG_KEY, CVornRegistry::LOG_SUMMARY_SECONDS, *c.summary);
    // In a child, so that this process's single objects stay unmade.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      VornLog log;
      ::_exit(log.GetMaxFileBytes() == c.bytes && log.GetKeepFiles() == c.kept &&
                      log.GetSummarySeconds() == c.seconds
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.bytes << " " << c.kept << " " << c.seconds;
  }
}

// --- Statistics ----------------------------------------------------------

TEST_F(StatisticTest, CountsAndSums) {
  VornStatistic stats(1, 0);
  stats.Occured("alpha", DB_EVENT_QUERY);
  stats.Occured("alpha", DB_EVENT_QUERY);
  stats.Occured("beta", DB_EVENT_QUERY);
  stats.Occured("alpha", 0);    // never counted
  stats.Occured("alpha", 9);    // outside the record: ignored
  stats.Occured("alpha", -1);
  EXPECT_EQ(stats.HowMany("alpha", DB_EVENT_QUERY), 2u);
  EXPECT_EQ(stats.HowMany("alpha", 0), 0u);
  EXPECT_EQ(stats.HowMany("gamma", DB_EVENT_QUERY), 0u);
  EXPECT_EQ(stats.HowMany("alpha", 9), 0u);
  // The sum over projects needs a record for the empty name.
  EXPECT_EQ(stats.HowMany("", DB_EVENT_QUERY), 0u);
  // Counting any event under the empty name creates the record that HowMany needs for its sum. The
  // event is an update, so it adds nothing to the queries: 2 of alpha and 1 of beta make 3.
  stats.Occured("", DB_EVENT_UPDATE);
  EXPECT_EQ(stats.HowMany("", DB_EVENT_QUERY), 3u);
}

TEST_F(StatisticTest, Reset) {
  struct Case {
    const char* project;
    int kind;
    uint32_t alpha_queries, alpha_docs, beta_queries;
  };
  // Kind 0 stands for all counters and an empty project for all projects, but the two combine in
  // one way only: an empty project with a single kind changes nothing. Kind 1 is the query
  // counter, as the third row shows by clearing the queries and keeping the document.
  const Case cases[] = {
      {"alpha", 0, 0, 0, 1},   // all counters of alpha
      {"", 0, 0, 0, 0},        // everything
      {"alpha", 1, 0, 1, 1},   // one counter
      {"", 1, 2, 1, 1},        // nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.project) + "/" + std::to_string(c.kind));
    VornStatistic stats(1, 0);
    stats.Occured("alpha", DB_EVENT_QUERY);
    stats.Occured("alpha", DB_EVENT_QUERY);
    stats.Occured("alpha", DB_EVENT_DOCUMENT);
    stats.Occured("beta", DB_EVENT_QUERY);
    stats.ResetDatBaseEvent(c.project, c.kind);
    EXPECT_EQ(stats.HowMany("alpha", DB_EVENT_QUERY), c.alpha_queries);
    EXPECT_EQ(stats.HowMany("alpha", DB_EVENT_DOCUMENT), c.alpha_docs);
    EXPECT_EQ(stats.HowMany("beta", DB_EVENT_QUERY), c.beta_queries);
  }
}

TEST_F(StatisticTest, DumpTextGoesToEachProjectsLog) {
  TestClock clock;
  VornLog log(folder_, 1);
  VornStatistic stats(1, 0);
  stats.Occured("alpha", DB_EVENT_QUERY);
  stats.Occured("alpha", DB_EVENT_QUERY);
  stats.Occured("alpha", DB_EVENT_REJECTED_QUERY);
  stats.Occured("alpha", DB_EVENT_DICTIONARY);
  stats.Occured("alpha", DB_EVENT_DOCUMENT);
  stats.Occured("alpha", DB_EVENT_START);
  stats.Occured("alpha", DB_EVENT_STOP);
  stats.Occured("alpha", DB_EVENT_UPDATE);
  stats.Occured("50%s", DB_EVENT_QUERY);  // written as it stands, not as a format
  // The block goes to the log as one message whose further lines begin with a tab, so the log
  // leaves them as they are. It ends in a line break of its own and the log adds another, which
  // gives the empty line at the end.
  stats.Dump(&log, 1);
  EXPECT_EQ(ReadFile(Path("alpha.txt")),
            "01/12/70 13:46:40 Information: Statistics for database 'alpha':\n"
            "\tPerformed queries:  2\n"
            "\tRejected queries:   1\n"
            "\tDictionary queries: 1\n"
            "\tDocuments viewed:   1\n"
            "\tStart count:        1\n"
            "\tStop count:         1\n"
            "\tUpdates:            1\n"
            "\n");
  EXPECT_NE(ReadFile(Path("50%s.txt")).find("Statistics for database '50%s':\n\tPerformed queries:  1\n"),
            std::string::npos);
  stats.Dump(nullptr, 1);  // no log: nothing
}

TEST_F(StatisticTest, DumpWaitsForItsIntervalUnlessForced) {
  TestClock clock;
  VornLog log(folder_, 1);
  // The clock has to be in place before this line, because the interval is measured from the time
  // of construction.
  VornStatistic stats(1, 3600);  // made now: counts as the last dump
  stats.Occured("alpha", DB_EVENT_QUERY);
  // A block has 9 lines: the heading, seven counters and the empty line. With nothing written for
  // alpha the result is 0.
  auto dumps = [&] { return Lines(ReadFile(Path("alpha.txt"))).size() / 9; };

  clock.Advance(3599);
  stats.Dump(&log, 0);
  EXPECT_EQ(dumps(), 0u);
  // 3599 + 1 seconds reach the interval exactly, and that is enough. The dump then sets the start
  // of the next interval, so 10 seconds later nothing is due and only the forced call writes.
  clock.Advance(1);
  stats.Dump(&log, 0);
  EXPECT_EQ(dumps(), 1u);
  clock.Advance(10);
  stats.Dump(&log, 0);
  EXPECT_EQ(dumps(), 1u);
  stats.Dump(&log, 1);
  // The second block has the same counts as the first and is still written in full, not folded
  // into the log's repeat count.
  EXPECT_EQ(dumps(), 2u);
}

// A dump period of 0 (the default) writes no periodic dumps, however often
// the server's tick asks; a forced dump still writes. What was counted
// under the empty name (requests naming no project) is never dumped.
TEST_F(StatisticTest, NoPeriodNoPeriodicDumpAndNeverABlockForTheEmptyName) {
  TestClock clock;
  VornLog log(folder_, 1);
  VornStatistic stats(1, 0);
  stats.Occured("alpha", DB_EVENT_QUERY);
  stats.Occured("", DB_EVENT_REJECTED_QUERY);
  const auto dumps = [&] { return Lines(ReadFile(Path("alpha.txt"))).size() / 9; };
  for (int tick = 0; tick < 5; ++tick) {
    clock.Advance(60);
    stats.Dump(&log, 0);
  }
  EXPECT_EQ(dumps(), 0u);
  stats.Dump(&log, 1);
  EXPECT_EQ(dumps(), 1u);

  // Its interval starts at the present time of the clock. After 3600 seconds the periodic call and
  // the forced one each write a block, which with the one from above makes 3.
  VornStatistic hourly(1, 3600);
  hourly.Occured("", DB_EVENT_REJECTED_QUERY);
  hourly.Occured("alpha", DB_EVENT_QUERY);
  clock.Advance(3600);
  hourly.Dump(&log, 0);
  hourly.Dump(&log, 1);
  EXPECT_EQ(dumps(), 3u);
  // Goes through every file in the folder, because a block for the empty name would land in the
  // program's own log and not in alpha.txt.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_EQ(ReadFile(entry.path().string()).find("Statistics for database '':"), std::string::npos)
        << entry.path();
  }
}

TEST_F(StatisticTest, CountingAndDumpingFromManyThreads) {
  VornLog log(folder_, 1);
  VornStatistic stats(1, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        // Threads 1 and 3 count for alpha and 0 and 2 for beta, so two threads compete for each
        // counter and 2 x 1000 must come out. The 40 dumps in between must leave the counters
        // alone, or the totals would fall short.
        stats.Occured(t % 2 ? "alpha" : "beta", DB_EVENT_QUERY);
        if (i % 100 == 0) stats.Dump(&log, 1);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stats.HowMany("alpha", DB_EVENT_QUERY), 2000u);
  EXPECT_EQ(stats.HowMany("beta", DB_EVENT_QUERY), 2000u);
}

}  // namespace
