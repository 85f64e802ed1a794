// The real tarvind's log under a flood of requests that name no project,
// from one address and from hundreds: the lines written before stay, what
// is left out is summed up per client, and repeat counts and summaries are
// written by the timer (or at shutdown) without waiting for a later line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "html_project.h"
#include "server_process.h"

namespace log_flood {
namespace {

using server_test::AskFrom;
using server_test::Occurrences;
using server_test::ServerWorld;
using server_test::WaitFor;

// A search in the project `project` from `source`.
std::string SearchFrom(const std::string& source, uint16_t port, const std::string& project) {
  return AskFrom(source, port, {"1", project, "0", "0", "1", "10", "0", "word"}, true);
}

// What the log holds of the refusals: the lines written in full and the
// counts the summaries and repeat counts give.
struct Accounted {
  int full = 0;      // "Project '...' not found" lines
  int left = 0;      // sum of "N more error message(s)"
  int repeated = 0;  // sum of "repeated N more time(s)"
  size_t longest = 0;
};

Accounted Account(const std::string& log) {
  Accounted a;
  static const std::regex leftOut(R"(: (\d+) more error message\(s\) from (query client \S+|other query clients) )");
  static const std::regex repeated(R"(The message above was repeated (\d+) more time\(s\))");
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    a.longest = std::max(a.longest, line.size());
    std::smatch match;
    if (line.find(" Error: Project '") != std::string::npos && line.find("' not found") != std::string::npos) {
      ++a.full;
    } else if (std::regex_search(line, match, leftOut)) {
      a.left += std::stoi(match[1]);
    } else if (std::regex_search(line, match, repeated)) {
      a.repeated += std::stoi(match[1]);
    }
  }
  return a;
}

class LogFloodTest : public ::testing::Test {
 protected:
  // With `project`, the server serves a small project of that name.
  void Start(uint32_t summarySeconds, const std::string& project = std::string()) {
    m_dir = server_test::MakeTempFolder("log-flood");
    m_world = std::make_unique<ServerWorld>(m_dir);
    if (!project.empty()) {
      const std::string folder = m_dir + "/project";
      const std::string cfg = server_test::WriteHtmlProject(folder, project);
      server_test::WriteDoc(folder, "a.html", "Alpha report", "The quick brown fox jumps over the lazy dog.");
      server_test::WriteDoc(folder, "b.html", "Beta notes", "A lazy cat and a brown cow.");
      m_world->SetStartupList({"*" + cfg});
    }
    m_world->SetNumber("Orvex Info\\Log", "SummarySeconds", summarySeconds);
    // Log files of 1 MB with one older file: the flood below, written
    // whole, would turn them several times.
    m_world->SetNumber("Orvex Info\\Log", "MaxFileSize", 1024);
    m_world->SetNumber("Orvex Info\\Log", "KeepFiles", 1);
    ASSERT_TRUE(m_world->Start()) << m_world->ServerLog();
  }
  void TearDown() override {
    m_world.reset();
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
  }
  std::string Ask(const std::string& project, const std::string& source = "127.0.0.1") const {
    return SearchFrom(source, m_world->QueryPort(), project);
  }
  bool Rotated() const { return std::filesystem::exists(m_dir + "/log/tarvind.txt.1"); }

  std::string m_dir;
  std::unique_ptr<ServerWorld> m_world;
};

TEST_F(LogFloodTest, AFloodOfUnknownNamesLeavesTheLogItsHistory) {
  Start(2);
  const std::string startup = m_world->ServerLog();
  ASSERT_EQ(Occurrences(startup, server_test::kLastStartupLine), 1);

  // A second request in a row for the same name: the count of the line is
  // written by the timer, with no later line to bring it out.
  for (int i = 0; i < 3; ++i) ASSERT_NE(Ask("again").find("Project 'again' not found"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return Account(m_world->ServerLog()).repeated == 2; }))
      << m_world->ServerLog();

  // 3,000 distinct names of 3 KB from one address.
  const int flood = 3000;
  for (int i = 0; i < flood; ++i) {
    const std::string name = std::to_string(i) + std::string(3000, 'x');
    const std::string answer = Ask(name);
    ASSERT_NE(answer.find("not found"), std::string::npos) << i << ": " << answer.substr(0, 200);
  }
  // Every refusal is accounted for, once its period has ended: written in
  // full or counted in a summary.
  EXPECT_TRUE(WaitFor(
      [&] {
        const Accounted a = Account(m_world->ServerLog());
        return a.full - 1 + a.left == flood;
      }))
      << m_world->ServerLog().substr(0, 20000);

  // Then from 300 addresses at once, two names each: more clients than the
  // table holds.
  const int sources = 300;
  for (int round = 0; round < 2; ++round) {
    for (int s = 0; s < sources; ++s) {
      const std::string source = "127.0." + std::to_string(1 + s / 250) + "." + std::to_string(2 + s % 250);
      ASSERT_NE(Ask("n" + std::to_string(round) + "-" + std::to_string(s) + std::string(100, '\x01'), source)
                    .find("not found"),
                std::string::npos)
          << source;
    }
  }
  EXPECT_TRUE(WaitFor(
      [&] {
        const Accounted a = Account(m_world->ServerLog());
        return a.full - 1 + a.left == flood + 2 * sources;
      }))
      << m_world->ServerLog().substr(0, 20000);

  const std::string log = m_world->ServerLog();
  const Accounted a = Account(log);
  // The history stays: nothing was turned out of the file.
  EXPECT_FALSE(Rotated());
  EXPECT_EQ(log.substr(0, startup.size()), startup);
  EXPECT_LT(log.size(), 1024u * 1024u);
  // Names are logged cut short and escaped.
  EXPECT_LT(a.longest, 300u);
  EXPECT_EQ(log.find(std::string(65, 'x')), std::string::npos);
  EXPECT_NE(log.find("\\x01\\x01"), std::string::npos);
  EXPECT_NE(log.find(" more error message(s) from query client 127.0.0.1 in the last 2 second(s) were not logged."),
            std::string::npos);
  // No statistics block for the server's own log (it counts no project).
  EXPECT_EQ(log.find("Statistics for database"), std::string::npos);
}

// Counts and summaries not said yet are written when the server stops.
TEST_F(LogFloodTest, WhatIsHeldBackIsWrittenAtShutdown) {
  Start(3600);
  for (int i = 0; i < 2; ++i) ASSERT_NE(Ask("twice").find("not found"), std::string::npos);
  for (int i = 0; i < 8; ++i) ASSERT_NE(Ask("other" + std::to_string(i)).find("not found"), std::string::npos);
  EXPECT_EQ(m_world->Stop(), 0);
  const std::string log = m_world->ServerLog();
  const Accounted a = Account(log);
  EXPECT_EQ(a.repeated, 1) << log;
  // "twice" and three others: five in full, one of them said as a repeat.
  EXPECT_EQ(a.full, 4) << log;
  EXPECT_EQ(a.left, 5) << log;
  EXPECT_NE(log.find("5 more error message(s) from query client 127.0.0.1 in the last 3600 second(s)"),
            std::string::npos)
      << log;
}

// The errors of requests that name a project but are not well formed go to
// that project's log, limited the same way, per client.
TEST_F(LogFloodTest, BadRequestsForAProjectAreLimitedInItsLog) {
  Start(3600, "Manual");
  const std::vector<std::string> search = {"1", "Manual", "0", "0", "1", "10", "0", "brown"};
  ASSERT_TRUE(WaitFor([&] { return m_world->Ask(search).find("2 Matching items found") != std::string::npos; },
                      std::chrono::seconds(240)))
      << m_world->ProjectLog("Manual");
  // (The searches above, refused while the project was being indexed for
  // the first time, have used 127.0.0.1's share.) From 127.0.0.3,
  // alternately: an unknown request type, a search that ends too soon.
  for (int i = 0; i < 30; ++i) {
    ASSERT_NE(AskFrom("127.0.0.3", m_world->QueryPort(), {std::to_string(100 + i), "Manual"}, true)
                  .find("Invalid query type"),
              std::string::npos);
    ASSERT_NE(AskFrom("127.0.0.3", m_world->QueryPort(), {"1", "Manual", "0"}, true).find("parameters is missing"),
              std::string::npos);
  }
  // From 127.0.0.2, the same unknown type again and again.
  for (int i = 0; i < 10; ++i) {
    ASSERT_NE(AskFrom("127.0.0.2", m_world->QueryPort(), {"7", "Manual"}, true).find("Invalid query type"),
              std::string::npos);
  }
  EXPECT_EQ(m_world->Stop(), 0);
  const std::string log = m_world->ProjectLog("Manual");
  EXPECT_EQ(Occurrences(log, "Error: Invalid query type 1"), 3) << log;
  EXPECT_EQ(Occurrences(log, "Error: At least one of query parameters is missing"), 2) << log;
  const size_t seven = log.find("Error: Invalid query type 7\n");
  ASSERT_NE(seven, std::string::npos) << log;
  EXPECT_EQ(Occurrences(log, "Error: Invalid query type 7\n"), 1) << log;
  EXPECT_EQ(Account(log.substr(seven)).repeated, 4) << log;
  EXPECT_EQ(Occurrences(log, "Error: 55 more error message(s) from query client 127.0.0.3 "), 1) << log;
  EXPECT_EQ(Occurrences(log, "Error: 5 more error message(s) from query client 127.0.0.2 "), 1) << log;
}

// Answered queries write a bounded share of their project's log: a stream
// of them, mixing every answered type, leaves the update history where it
// was, and every query is accounted for in a line of its own or a count.
TEST_F(LogFloodTest, AStreamOfAnsweredQueriesLeavesTheUpdateHistory) {
  Start(3600, "Manual");
  const std::vector<std::string> search = {"1", "Manual", "0", "0", "1", "10", "0", "brown"};
  std::string first;
  ASSERT_TRUE(WaitFor(
      [&] {
        first = m_world->Ask(search);
        return first.find("2 Matching items found") != std::string::npos;
      },
      std::chrono::seconds(240)))
      << m_world->ProjectLog("Manual");
  const size_t at = first.find("resNo=");
  ASSERT_NE(at, std::string::npos);
  const std::string resNo = std::to_string(std::atoi(first.c_str() + at + 6));
  const std::string history = m_world->ProjectLog("Manual");
  ASSERT_NE(history.find("was successfully updated"), std::string::npos) << history;
  const std::vector<std::vector<std::string>> kinds = {
      {"1", "Manual", "0", "0", "1", "10", "0", "lazy"},
      {"4", "Manual", resNo, "0", "1", "10"},
      {"3", "Manual", resNo, "0", "1", "10", "1"},
      {"10", "Manual", "1", "5", "0"},
      {"11", "Manual", "1", "5", "b"},
  };
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& request : kinds) ASSERT_FALSE(m_world->Ask(request, true).empty()) << request[0];
  }
  EXPECT_EQ(m_world->Stop(), 0);
  const std::string log = m_world->ProjectLog("Manual");
  EXPECT_EQ(log.substr(0, history.size()), history);
  const std::string stream = log.substr(history.size());
  // Lines in full, a run of equal ones folded into a repeat count.
  const int full = Occurrences(stream, " has been finished\n") + Account(stream).repeated;
  EXPECT_LE(full, 10) << stream;
  static const std::regex counted(R"((\d+) more queries have been finished in the last 3600 second\(s\) \(not logged one by one: ([^)]*)\)\.)");
  int left = 0;
  int lines = 0;
  for (std::sregex_iterator it(stream.begin(), stream.end(), counted), end; it != end; ++it) {
    left += std::stoi((*it)[1]);
    ++lines;
    EXPECT_NE((*it)[2].str().find("of type 3"), std::string::npos) << (*it)[0];
  }
  EXPECT_EQ(lines, 1) << stream;
  // The first search of the history's own is in it already.
  EXPECT_EQ(full + left, kRounds * static_cast<int>(kinds.size())) << stream;
  EXPECT_LT(stream.size(), 4096u) << stream;
}

}  // namespace
}  // namespace log_flood
