// A crawl whose files cannot be written here (a full disk, a folder the
// spider may not write) must not pass for a crawl of the whole site: the
// run says why once, stops, and reports no file, so that the update fails
// before indexing and the project keeps the textbase it has.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/scoped_env.h"
#include "common/fault_file_system.h"
#include "spider_test_util.h"

namespace {

using spider_test::Count;
using spider_test::FixtureSite;
using vorn::platform::FileCall;
using vorn::platform::FileFault;
using vorn::spider::VornSpider;

class LocalFailureTest : public spider_test::FixtureSiteTest {
 protected:
  LocalFailureTest() : FixtureSiteTest("spider-local-failure") {}

  std::string Base(const std::string& name) const { return m_folder.File(name); }
  std::string Definition(const std::string& base) {
    const std::string path = m_folder.File("site.spd");
    vorn_test::WriteFile(path, "[Global]\nBase Directory=" + base +
                                   "\nTargets=1\nQuit On Error=NO\n[Internet Options]\nRetries=2\n[Target1]\nRoot URL=" +
                                   s_site->Url("/") + "\n");
    return path;
  }
};

TEST_F(LocalFailureTest, AFileThatCannotBeWrittenHereEndsTheRunWithNoFileAndOneMessage) {
  struct Case {
    const char* name;
    FileFault fault;  // its path part is the case's download folder
    const char* error;
  };
  const Case cases[] = {
      {"the disk fills up after two pages", {FileCall::kWrite, "", FileFault::Effect::kFail, ENOSPC, 2, -1},
       "No space left on device"},
      {"the quota is used up at once", {FileCall::kWrite, "", FileFault::Effect::kFail, EDQUOT, 0, -1},
       "Disk quota exceeded"},
      {"a file that may not be made", {FileCall::kOpen, "", FileFault::Effect::kFail, EACCES, 3, -1},
       "Permission denied"},
      {"a read-only file system", {FileCall::kMakeFolder, "", FileFault::Effect::kFail, EROFS, 1, -1},
       "Read-only file system"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = spider_test::TestSource("_" + std::to_string(++n));
    const std::string base = Base("download" + std::to_string(n));
    FileFault fault = c.fault;
    fault.pathPart = base + "/";
    vorn::platform::FaultFileSystem faults;
    faults.Add(fault);
    int files = -1;
    {
      vorn::platform::ScopedFileSystem scope(faults);
      VornSpider spider;
      ASSERT_TRUE(spider.LoadSettings(Definition(base)));
      spider.m_logSource = source;
      files = spider.Run();
    }
    const std::string log = spider_test::LogText(source);
    EXPECT_GE(faults.FaultsHit(), 1);
    EXPECT_EQ(files, 0) << log;
    EXPECT_EQ(Count(log, "Cannot save the downloaded files on this computer"), 1) << log;
    EXPECT_EQ(Count(log, c.error), 1) << log;
    EXPECT_EQ(Count(log, "Cannot open destination file"), 0) << log;
  }
}

// A page whose own name cannot be a file (too long) is that page's fault:
// it is skipped with its message and the crawl goes on.
TEST_F(LocalFailureTest, ANameTooLongStaysTheFaultOfItsPage) {
  const std::string base = Base("download");
  vorn::platform::FaultFileSystem faults;
  faults.Add({FileCall::kOpen, base + "/127.0.0.1/page1.html", FileFault::Effect::kFail, ENAMETOOLONG, 0, -1});
  int files = -1;
  {
    vorn::platform::ScopedFileSystem scope(faults);
    VornSpider spider;
    ASSERT_TRUE(spider.LoadSettings(Definition(base)));
    spider.m_logSource = spider_test::TestSource();
    files = spider.Run();
  }
  const std::string log = spider_test::LogText(spider_test::TestSource());
  EXPECT_GE(faults.FaultsHit(), 1);
  EXPECT_GT(files, 1) << log;
  EXPECT_EQ(Count(log, "Cannot save the downloaded files"), 0) << log;
  EXPECT_EQ(Count(log, "Cannot open destination file \"" + base + "/127.0.0.1/page1.html\": File name too long."),
            1)
      << log;
}

// Out of descriptors, the socket of a download cannot be made: that is this
// computer's fault, named as such, and the run fails as for a file that
// cannot be written (never "Couldn't connect to server", the site's fault
// as it reads).
TEST_F(LocalFailureTest, ASocketThatCannotBeMadeForWantOfDescriptorsIsNamedAsLocal) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks make descriptors (a pipe to probe memory)
  // and report code that is sound as faulty once none is left.
  GTEST_SKIP() << "not under the sanitizers: they need descriptors of their own";
#endif
  const std::string base = Base("no-descriptors");
  VornSpider spider;
  ASSERT_EQ(spider.LoadSettings(Definition(base)), 1);
  spider.m_logSource = spider_test::TestSource();
  ::mkdir(base.c_str(), 0700);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  lowered.rlim_cur = std::min<rlim_t>(before.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  // Every descriptor taken but two: the download's file gets one, and its
  // connection (a socket, and libcurl's pair of its own) cannot be made.
  std::vector<int> taken;
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    taken.push_back(fd);
  }
  const int error = errno;
  ASSERT_FALSE(taken.empty());
  for (int i = 0; i < 2; ++i) {
    ::close(taken.back());
    taken.pop_back();
  }
  const int files = spider.Run();
  for (const int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &before);
  ASSERT_EQ(error, EMFILE);
  EXPECT_EQ(files, 0);
  const std::string reason = spider.GetFailureReason();
  EXPECT_NE(reason.find("for a reason of this computer (on this computer: "), std::string::npos) << reason;
  EXPECT_NE(reason.find("Too many open files"), std::string::npos) << reason;
}

}  // namespace
