#include "support/runtime/db_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_lock.h"
#include "common/wait.h"
#include "support/runtime_test_util.h"

namespace {

using runtime_test::Lines;
using runtime_test::ReadFile;
using runtime_test::TestClock;
using runtime_test::WriteFile;

constexpr int kWaitMs = static_cast<int>(vorn_test::kWaitBound.count());

struct Reply {
  int result = -1;
  int status = -1;
  std::string message;
};

// A VornDBAccess living in a child process, driven over pipes: each command
// is one byte, each reply one line "result status message". Every wait is
// bounded.
class RemoteAccess {
 public:
  explicit RemoteAccess(const std::string& path) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(from_child[0]);
      Serve(path, to_child[0], from_child[1]);
      ::_exit(0);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    to_ = to_child[1];
    from_ = from_child[0];
  }
  ~RemoteAccess() { Stop(false); }
  // Ends the child at once (SIGKILL), as a crash would.
  void Kill() { Stop(true); }
  void Stop(bool kill) {
    if (pid_ <= 0) return;
    const char quit = 'q';
    if (kill) {
      ::kill(pid_, SIGKILL);
    } else {
      (void)!::write(to_, &quit, 1);
    }
    ::close(to_);
    ::close(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // 'S' get search access, 's' release it, 'I' get indexing access, 'i'
  // release it; '+' moves the child's test clock on by a second.
  Reply Call(char command) {
    Reply reply;
    if (pid_ <= 0 || ::write(to_, &command, 1) != 1) return reply;
    std::string line;
    for (;;) {
      pollfd wait{from_, POLLIN, 0};
      if (::poll(&wait, 1, kWaitMs) <= 0) return reply;  // bounded: a hung child fails the test
      char c;
      if (::read(from_, &c, 1) != 1) return reply;
      if (c == '\n') break;
      line += c;
    }
    int consumed = 0;
    std::sscanf(line.c_str(), "%d %d %n", &reply.result, &reply.status, &consumed);
    reply.message = line.substr(static_cast<size_t>(consumed));
    return reply;
  }

 private:
  static void Serve(const std::string& path, int in, int out) {
    VornDBAccess access(path);
    access.SetOpenRetries(100, std::chrono::milliseconds(50));
    for (char command; ::read(in, &command, 1) == 1 && command != 'q';) {
      int result = 0;
      switch (command) {
        case 'S': result = access.GetSearchAccess(SEARCH_TIMEOUT); break;
        case 's': result = access.ReleaseSearchAccess(); break;
        case 'I': result = access.GetIndexingAccess(INDEX_TIMEOUT); break;
        case 'i': result = access.ReleaseIndexingAccess(); break;
        case '+': runtime_test::g_now += 1; result = 1; break;
      }
      const std::string line = std::to_string(result) + " " + std::to_string(access.GetIndexingStatus()) + " " +
                               (result ? std::string() : access.GetMessage()) + "\n";
      (void)!::write(out, line.data(), line.size());
    }
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

class AccessFileTest : public runtime_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    file_ = Path("project.acc");
  }
  // An access object owned by another thread of this process.
  static std::unique_ptr<VornDBAccess> OnOtherThread(const std::string& path) {
    std::unique_ptr<VornDBAccess> access;
    std::thread([&] { access = std::make_unique<VornDBAccess>(path); }).join();
    return access;
  }
  std::string file_;
};

std::string HolderLine(const std::string& name, uint32_t thread, const char* renewed, const char* expires) {
  char line[160];
  std::snprintf(line, sizeof line, "%-16s %-8X %s expires %s\n", name.c_str(), thread, renewed, expires);
  return line;
}

TEST_F(AccessFileTest, FirstSearcherCreatesTheFileWithItsLine) {
  TestClock clock;  // 01/12/70 13:46:40 UTC
  VornDBAccess access(file_);
  ASSERT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1) << access.GetMessage();
  EXPECT_EQ(access.GetIndexingStatus(), INDEXING_NONE);
  EXPECT_EQ(access.GetLastUpdateTime(), clock.Now());
  const std::string name = VornDBAccess::ComputerName();
  ASSERT_FALSE(name.empty());
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(ReadFile(file_), HolderLine(name, access.GetThreadNumber(), "13:46:40 12/01/1970", "13:51:40 12/01/1970"));

  // Asking again renews; the expiry never moves back.
  clock.Advance(60);
  ASSERT_EQ(access.GetSearchAccess(std::chrono::seconds(10)), 1);
  EXPECT_EQ(ReadFile(file_), HolderLine(name, access.GetThreadNumber(), "13:47:40 12/01/1970", "13:51:40 12/01/1970"));

  ASSERT_EQ(access.ReleaseSearchAccess(), 1);
  EXPECT_EQ(ReadFile(file_), "");
  EXPECT_EQ(access.ReleaseSearchAccess(), 1);  // not held: still fine
}

// The whole exchange between a searching process and indexing processes.
TEST_F(AccessFileTest, SearcherIndexRequestPromotionAndSecondIndexer) {
  TestClock clock;  // each process moves its own copy on
  VornDBAccess searcher(file_);
  ASSERT_EQ(searcher.GetSearchAccess(SEARCH_TIMEOUT), 1) << searcher.GetMessage();

  RemoteAccess indexer(file_);
  Reply reply = indexer.Call('I');
  EXPECT_EQ(reply.result, 1) << reply.message;
  EXPECT_EQ(reply.status, INDEXING_REQUESTED);

  // No new searcher while the request stands, nor a renewal.
  auto newcomer = OnOtherThread(file_);
  EXPECT_EQ(newcomer->GetSearchAccess(SEARCH_TIMEOUT), 0);
  EXPECT_EQ(newcomer->GetMessage(), "Index requested; searches are not allowed.");
  EXPECT_EQ(newcomer->GetIndexingStatus(), INDEXING_REQUESTED);
  EXPECT_EQ(searcher.GetSearchAccess(SEARCH_TIMEOUT), 0);
  EXPECT_EQ(searcher.GetMessage(), "Index requested; searches are not allowed.");

  RemoteAccess second(file_);
  reply = second.Call('I');
  EXPECT_EQ(reply.result, 0);
  EXPECT_EQ(reply.message, "Index requested by another application.");

  // Renewing the request while the searcher stays keeps it a request.
  reply = indexer.Call('I');
  EXPECT_EQ(reply.result, 1);
  EXPECT_EQ(reply.status, INDEXING_REQUESTED);

  ASSERT_EQ(searcher.ReleaseSearchAccess(), 1);
  // The indexer still remembers the searcher from its last read; a holder
  // whose line left the file drops out once a second has passed.
  indexer.Call('+');
  reply = indexer.Call('I');
  EXPECT_EQ(reply.result, 1);
  EXPECT_EQ(reply.status, INDEXING_ACTIVE);
  const std::vector<std::string> lines = Lines(ReadFile(file_));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[Indexing]       ", 0), 0u) << lines[0];

  reply = second.Call('I');
  EXPECT_EQ(reply.result, 0);
  EXPECT_EQ(reply.message, "The database is being indexed by another application.");
  reply = second.Call('i');
  EXPECT_EQ(reply.result, 0);
  EXPECT_EQ(reply.message, "This thread does not have indexing access.");
  EXPECT_EQ(newcomer->GetSearchAccess(SEARCH_TIMEOUT), 0);
  EXPECT_EQ(newcomer->GetMessage(), "Indexing in progress; searches are not allowed.");

  reply = indexer.Call('i');
  EXPECT_EQ(reply.result, 1) << reply.message;
  clock.Advance(1);  // the next tick, as above
  EXPECT_EQ(newcomer->GetSearchAccess(SEARCH_TIMEOUT), 1) << newcomer->GetMessage();
}

TEST_F(AccessFileTest, IndexerWithoutSearchersIndexesAtOnce) {
  VornDBAccess indexer(file_);
  ASSERT_EQ(indexer.GetIndexingAccess(INDEX_TIMEOUT), 1);
  EXPECT_EQ(indexer.GetIndexingStatus(), INDEXING_ACTIVE);
  // A second indexer of this process (another thread) is kept out too.
  auto other = OnOtherThread(file_);
  EXPECT_EQ(other->GetIndexingAccess(INDEX_TIMEOUT), 0);
  EXPECT_EQ(other->GetMessage(), "The database is being indexed by another application.");
  EXPECT_EQ(indexer.ReleaseIndexingAccess(), 1);
  EXPECT_EQ(indexer.ReleaseIndexingAccess(), 1);  // nothing held any more: fine
  EXPECT_EQ(ReadFile(file_), "");
}

TEST_F(AccessFileTest, ExpiredHoldersAreDropped) {
  TestClock clock;  // 13:46:40 12/01/1970
  const std::string me = VornDBAccess::ComputerName();
  // This computer's searcher that stopped renewing, and another computer's
  // searcher judged by its own clock (an hour behind ours).
  WriteFile(file_, HolderLine(me, 0x1234, "13:30:00 12/01/1970", "13:35:00 12/01/1970") +
                       HolderLine("farhost", 0x99, "12:46:40 12/01/1970", "12:51:40 12/01/1970"));
  VornDBAccess access(file_);
  ASSERT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1) << access.GetMessage();
  std::string text = ReadFile(file_);
  EXPECT_EQ(text.find("1234"), std::string::npos);
  EXPECT_NE(text.find("farhost"), std::string::npos);

  // farhost does not renew: its line ages by our elapsed time.
  clock.Advance(299);
  ASSERT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1);
  EXPECT_NE(ReadFile(file_).find("farhost"), std::string::npos);
  clock.Advance(2);
  ASSERT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1);
  text = ReadFile(file_);
  EXPECT_EQ(text.find("farhost"), std::string::npos);
  EXPECT_EQ(Lines(text).size(), 1u);
}

TEST_F(AccessFileTest, ADeadIndexerIsDroppedAtOnceALiveOneOnlyWhenItLapses) {
  TestClock clock;
  // An indexer that died without releasing: no process holds its lock.
  WriteFile(file_, HolderLine("[Indexing]", 0x77, "13:46:40 12/01/1970", "13:48:40 12/01/1970"));
  {
    VornDBAccess access(file_);
    ASSERT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1) << access.GetMessage();
    EXPECT_EQ(access.GetIndexingStatus(), INDEXING_NONE);
    EXPECT_EQ(ReadFile(file_).find("[Indexing]"), std::string::npos);
    ASSERT_EQ(access.ReleaseSearchAccess(), 1);
  }

  // A live indexer in another process is respected; killed, it is gone at
  // the next read, without waiting for its expiry.
  {
    RemoteAccess indexer(file_);
    ASSERT_EQ(indexer.Call('I').status, INDEXING_ACTIVE);
    VornDBAccess access(file_);
    EXPECT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 0);
    EXPECT_EQ(access.GetIndexingStatus(), INDEXING_ACTIVE);
    indexer.Kill();
    ASSERT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1) << access.GetMessage();
    EXPECT_EQ(access.GetIndexingStatus(), INDEXING_NONE);
    ASSERT_EQ(access.ReleaseSearchAccess(), 1);
  }

  // A live indexer that stops renewing lapses after INDEX_TIMEOUT.
  RemoteAccess hung(file_);
  ASSERT_EQ(hung.Call('I').status, INDEXING_ACTIVE);
  VornDBAccess access(file_);
  EXPECT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 0);
  clock.Advance(121);
  ASSERT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1) << access.GetMessage();
  EXPECT_EQ(access.GetIndexingStatus(), INDEXING_NONE);

  // Another computer's holder seen once, then removed from the file by its
  // owner: the next read a second later does not bring it back.
  WriteFile(file_, ReadFile(file_) + HolderLine("farhost", 0x5, "13:48:00 12/01/1970", "13:53:00 12/01/1970"));
  clock.Advance(1);
  ASSERT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1);
  EXPECT_NE(ReadFile(file_).find("farhost"), std::string::npos);
  std::string without;
  for (const std::string& line : Lines(ReadFile(file_)))
    if (line.find("farhost") == std::string::npos) without += line + "\n";
  WriteFile(file_, without);
  clock.Advance(1);
  ASSERT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1);
  EXPECT_EQ(ReadFile(file_).find("farhost"), std::string::npos);
}

TEST_F(AccessFileTest, MalformedFilesFailTheReadAndStayUntouched) {
  const std::string good = HolderLine("farhost", 0xAB, "10:00:00 01/02/2030", "10:05:00 01/02/2030");
  const std::string good_body = good.substr(0, good.size() - 1);
  struct Case {
    const char* what;
    std::string content;
    std::string message;  // empty: the read succeeds
  };
  const Case cases[] = {
      {"comment", "; written by hand\n" + good, ""},
      {"98 characters", ";" + std::string(97, 'c') + "\n", ""},
      {"99 characters", ";" + std::string(98, 'c') + "\n", "Line 1 is too long."},
      {"blank line", good + "\n", "Line 2 is invalid."},
      {"last line unterminated", good + good_body, "Line 2 is too long."},
      {"missing expiry", "farhost AB 10:00:00 01/02/2030 expires\n", "Line 1 is invalid."},
      {"no word expires", "farhost AB 10:00:00 01/02/2030 until 10:05:00 01/02/2030\n", "Line 1 is invalid."},
      {"thread not hex", "farhost XYZ 10:00:00 01/02/2030 expires 10:05:00 01/02/2030\n", "Line 1 is invalid."},
      {"hour 25", "farhost AB 25:00:00 01/02/2030 expires 10:05:00 01/02/2030\n", "Line 1 is invalid."},
      {"month 13", "farhost AB 10:00:00 01/13/2030 expires 10:05:00 01/13/2030\n", "Line 1 is invalid."},
      {"huge number", "farhost AB 99999999999:00:00 01/02/2030 expires 10:05:00 01/02/2030\n", "Line 1 is invalid."},
      {"name of 17 characters", "abcdefghijklmnopq AB 10:00:00 01/02/2030 expires 10:05:00 01/02/2030\n",
       "Line 1 is invalid."},
      {"name of 15 characters", "abcdefghijklmno AB 10:00:00 01/02/2030 expires 10:05:00 01/02/2030\n", ""},
      {"CR LF line ends", "; dos\r\n" + good_body + "\r\n", ""},
      {"binary", std::string("\0\xff\x01 AB\n", 7), "Line 1 is invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file_, c.content);
    VornDBAccess access(file_);
    const int result = access.GetSearchAccess(SEARCH_TIMEOUT);
    if (c.message.empty()) {
      EXPECT_EQ(result, 1) << access.GetMessage();
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(access.GetMessage(), c.message);
      EXPECT_EQ(ReadFile(file_), c.content);
    }
  }
}

TEST_F(AccessFileTest, BusyFileIsRetriedThenRefusedWithTheReason) {
  WriteFile(file_, "");
  // A transaction of this process holds the file (another open of it).
  const int fd = ::open(file_.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(vorn::platform::LockDescriptor(fd, vorn::platform::LockKind::OpenFileDescription,
                                             vorn::platform::LockMode::Exclusive, false));
  VornDBAccess access(file_);
  access.SetOpenRetries(3, std::chrono::milliseconds(10));
  EXPECT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 0);
  EXPECT_EQ(access.GetMessage(), file_ + ": " + vorn::platform::ErrorText(EAGAIN) + ".");
  ::close(fd);
  EXPECT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1) << access.GetMessage();

  // Another process holds it until told to let go: the retries wait it out.
  int locked[2];
  int release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(release[1]);
    // What a transaction locks: the text's range, below the holders' bytes.
    const int held = ::open(file_.c_str(), O_RDWR);
    vorn::platform::LockRange(held, 0, uint64_t{1} << 40, vorn::platform::LockMode::Exclusive, true);
    (void)!::write(locked[1], "L", 1);
    char ignored;
    (void)!::read(release[0], &ignored, 1);  // ends when the parent closes its end
    ::_exit(0);  // the lock ends with the process
  }
  ::close(locked[1]);
  ::close(release[0]);
  pollfd wait{locked[0], POLLIN, 0};
  ASSERT_EQ(::poll(&wait, 1, kWaitMs), 1);
  ::close(locked[0]);
  access.SetOpenRetries(1, std::chrono::milliseconds(0));
  EXPECT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 0);  // held right now, however long this took
  // Let go while the retries run (had they not started yet, the first try
  // simply finds it free).
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(release[1]);
  });
  access.SetOpenRetries(2400, std::chrono::milliseconds(50));  // bounded: at most two minutes
  EXPECT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 1) << access.GetMessage();
  letGo.join();
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST_F(AccessFileTest, UnopenablePathReportsTheSystemError) {
  VornDBAccess access(Path("missing/project.acc"));
  EXPECT_EQ(access.GetSearchAccess(SEARCH_TIMEOUT), 0);
  EXPECT_EQ(access.GetMessage(), Path("missing/project.acc") + ": No such file or directory.");
}

TEST(StopIndexingEvent, CreatedByTheIndexerOpenedByTheServer) {
  EXPECT_EQ(GetStopIndexingEvent("/db/alpha/alpha.cfg", 0), nullptr);
  vorn::platform::EventHandle indexer_side = GetStopIndexingEvent("/db/alpha/alpha.cfg", 1);
  ASSERT_NE(indexer_side, nullptr);
  EXPECT_EQ(indexer_side->Name(), "/db/alpha/alpha.cfg:stop");
  EXPECT_TRUE(indexer_side->IsManualReset());
  EXPECT_FALSE(indexer_side->IsSet());
  vorn::platform::EventHandle server_side = GetStopIndexingEvent("/db/alpha/alpha.cfg", 0);
  ASSERT_NE(server_side, nullptr);
  EXPECT_EQ(GetStopIndexingEvent("/db/beta/beta.cfg", 0), nullptr);
  server_side->Set();
  EXPECT_TRUE(indexer_side->IsSet());
  EXPECT_TRUE(indexer_side->IsSet());  // manual reset: stays set
}

}  // namespace
