// Every way the server's start can fail names its cause where the
// administrator looks: in the server's log, or on standard error when there
// is no log to write to. The log folder does not exist before any of these
// starts: it is made before anything else can fail, so the causes that come
// after it reach the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/socket.h"
#include "server_process.h"

namespace {

using server_test::MakeTempFolder;
using server_test::ReadFile;
using server_test::ServerWorld;

enum class SaidIn { kLog, kStandardError };

struct StartupFailure {
  const char* what;
  // Arranges the failure in a configured world (its folder given); may
  // return what must be released after the start (a port held, a server).
  std::function<std::function<void()>(ServerWorld&, const std::string&)> arrange;
  SaidIn where;
  std::function<std::string(const std::string&)> said;  // from the world's folder
};

// A port held by the test until the returned step releases it.
std::function<void()> HoldPort(uint16_t port) {
  std::string error;
  const int holder = vorn::platform::ListenTcp("127.0.0.1", port, 1, &error);
  EXPECT_GE(holder, 0) << error;
  return [holder] { vorn::platform::CloseSocket(holder); };
}

TEST(StartupFailures, EachCauseReachesTheLogOrStandardError) {
  const StartupFailure cases[] = {
      {"no settings file",
       [](ServerWorld&, const std::string& dir) {
         std::filesystem::remove(dir + "/registry.reg");
         return std::function<void()>();
       },
       SaidIn::kStandardError,
       [](const std::string& dir) { return "The settings file '" + dir + "/registry.reg' does not exist"; }},
      {"a settings file without the server's key",
       [](ServerWorld&, const std::string& dir) {
         std::ofstream(dir + "/registry.reg") << "not settings\n";
         return std::function<void()>();
       },
       SaidIn::kStandardError, [](const std::string&) { return std::string("holds no server settings"); }},
      {"a log folder that cannot be made",
       [](ServerWorld& world, const std::string& dir) {
         std::ofstream(dir + "/a-file") << "";
         world.SetText("Orvex Info\\Log", "LogFilePath", dir + "/a-file/log");
         return std::function<void()>();
       },
       SaidIn::kStandardError,
       [](const std::string& dir) {
         return "The folder '" + dir + "/a-file/log' (\"LogFilePath\") does not exist and cannot be created: ";
       }},
      {"a log folder that is a file",
       [](ServerWorld& world, const std::string& dir) {
         std::ofstream(dir + "/a-file") << "";
         world.SetText("Orvex Info\\Log", "LogFilePath", dir + "/a-file");
         return std::function<void()>();
       },
       SaidIn::kStandardError,
       [](const std::string& dir) { return "The folder '" + dir + "/a-file' (\"LogFilePath\") is not a folder."; }},
      {"a single-server mark that cannot be taken",
       [](ServerWorld&, const std::string& dir) {
         std::filesystem::create_directories(dir + "/registry.reg.tarvind.pid");
         return std::function<void()>();
       },
       SaidIn::kLog,
       [](const std::string& dir) { return "Cannot take the single-server mark " + dir + "/registry.reg.tarvind.pid: "; }},
      {"a temporary folder that cannot be made",
       [](ServerWorld& world, const std::string& dir) {
         std::ofstream(dir + "/a-file") << "";
         world.SetText("Orvex Server", "TmpRoot", dir + "/a-file/tmp");
         return std::function<void()>();
       },
       SaidIn::kLog,
       [](const std::string& dir) {
         return "The folder '" + dir + "/a-file/tmp' (\"TmpRoot\") does not exist and cannot be created: ";
       }},
      {"a database folder that is a file",
       [](ServerWorld& world, const std::string& dir) {
         std::ofstream(dir + "/a-file") << "";
         world.SetText("Orvex Server", "DBRoot", dir + "/a-file");
         return std::function<void()>();
       },
       SaidIn::kLog, [](const std::string& dir) { return "The folder '" + dir + "/a-file' (\"DBRoot\") is not a folder."; }},
      {"a query port in use",
       [](ServerWorld& world, const std::string&) { return HoldPort(world.QueryPort()); }, SaidIn::kLog,
       [](const std::string&) { return std::string("Cannot listen to the specified port, aborting"); }},
      {"an administration port in use",
       [](ServerWorld& world, const std::string&) { return HoldPort(world.AdminPort()); }, SaidIn::kLog,
       [](const std::string&) { return std::string("Cannot listen to administration TCP/IP port "); }},
  };
  for (const StartupFailure& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = MakeTempFolder("startup-failure");
    {
      ServerWorld world(dir);
      // A log folder that is not there yet.
      std::filesystem::remove_all(dir + "/log");
      world.SetText("Orvex Info\\Log", "LogFilePath", dir + "/log");
      const std::function<void()> release = c.arrange(world, dir);
      EXPECT_FALSE(world.Start());
      EXPECT_EQ(world.ExitStatus(), 1);
      if (release) release();
      const std::string log = ReadFile(dir + "/log/tarvind.txt");
      const std::string standardError = ReadFile(dir + "/tarvind.out");
      const std::string& where = c.where == SaidIn::kLog ? log : standardError;
      EXPECT_NE(where.find(c.said(dir)), std::string::npos)
          << "log:\n" << log << "\nstandard error:\n" << standardError;
      // The log folder is made before the checks that come after it.
      if (c.where == SaidIn::kLog) {
        EXPECT_TRUE(std::filesystem::is_directory(dir + "/log"));
      }
    }
    std::filesystem::remove_all(dir);
  }
}

// A second server on the same settings store ends at once, saying so on its
// standard error only: the log is the running server's.
TEST(StartupFailures, ASecondServerSaysSoOnStandardError) {
  const std::string dir = MakeTempFolder("startup-second");
  {
    ServerWorld first(dir);
    ASSERT_TRUE(first.Start());
    ServerWorld second(dir, false);  // the same store, as it stands
    EXPECT_FALSE(second.Start());
    EXPECT_NE(ReadFile(dir + "/tarvind.out").find("already runs on this settings store"), std::string::npos)
        << ReadFile(dir + "/tarvind.out");
    EXPECT_EQ(first.Stop(), 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
