// tarvind as a systemd service: the unit file, the switches -i, -u and -v
// against a unit folder of the test's own, and a server started as systemd
// starts it (a notification socket of the test's own) that tells READY and
// STOPPING. Also: a service never loads the desktop, a taken port ends a
// service with a non-zero status, and a display loads it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <memory>

#include "common/child_process.h"
#include "platform/socket.h"
#include "server/startup/service.h"
#include "server_process.h"

namespace {

using server_test::MakeTempFolder;
using server_test::ReadFile;
using server_test::ServerWorld;

struct ProgramRun {
  int status = -1;
  std::string output;
};

class ServiceSwitchTest : public testing::Test {
 protected:
  ServiceSwitchTest() : m_dir(MakeTempFolder("service-switch")) {
    std::filesystem::create_directories(m_dir + "/units");
  }
  ~ServiceSwitchTest() override { std::filesystem::remove_all(m_dir); }

  // tarvind with one switch: its status and output.
  ProgramRun Run(const std::string& argument, const std::string& systemctl = "/bin/true") {
    ProgramRun run;
    run.status = vorn_test::RunTool({std::string(VORN_BIN_DIR) + "/tarvind", argument},
                                    {"VORN_SYSTEMD_UNIT_DIR=" + m_dir + "/units", "VORN_SYSTEMCTL=" + systemctl,
                                     "VORN_REGISTRY=" + m_dir + "/registry.reg"},
                                    &run.output);
    return run;
  }
  std::string Unit() const { return m_dir + "/units/orvex-tarvind.service"; }
  bool UnitExists() const { return std::filesystem::exists(Unit()); }

  std::string m_dir;
};

TEST_F(ServiceSwitchTest, InstallVersionAndRemoveIgnoringCase) {
  const std::string program = std::string(VORN_BIN_DIR) + "/tarvind";
  struct Step {
    const char* argument;
    int status;
    std::string output;
    bool installedAfter;
  };
  const Step steps[] = {
      {"-v", 0, "Orvex Tarvind Version 1.0\nThe service is not installed\n", false},
      {"-u", 0, "Orvex Tarvind is not installed\n", false},
      {"-I", 0, "Orvex Tarvind installed\n", true},
      {"-i", 0, "Orvex Tarvind is already installed\n", true},
      {"-V", 0, "Orvex Tarvind Version 1.0\nThe service is currently installed\n", true},
      {"-U", 0,
       "Orvex Tarvind removed. (You must delete the file (" + std::filesystem::canonical(program).string() +
           ") yourself.)\n",
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.argument);
    const ProgramRun run = Run(step.argument);
    EXPECT_EQ(run.status, step.status);
    // The note about a missing service user may follow the installed line.
    EXPECT_EQ(run.output.substr(0, step.output.size()), step.output);
    EXPECT_EQ(UnitExists(), step.installedAfter);
  }
}

TEST_F(ServiceSwitchTest, TheUnitIsOfTypeNotifyWithItsOwnUserAndNotEnabled) {
  ASSERT_EQ(Run("-i").status, 0);
  const std::string unit = ReadFile(Unit());
  EXPECT_NE(unit.find("\nType=notify\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nUser=tarvind\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nTimeoutStopSec=90\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Environment=\"VORN_REGISTRY=" + m_dir + "/registry.reg\"\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("ExecStart=\"" + std::filesystem::canonical(std::string(VORN_BIN_DIR) + "/tarvind").string() +
                      "\"\n"),
            std::string::npos)
      << unit;
  // Nothing was linked into a target's wants folder: not enabled.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir + "/units"), {}), 1);
}

TEST_F(ServiceSwitchTest, ASystemdThatCannotBeReloadedIsReportedClearly) {
  ProgramRun run = Run("-i", "/nonexistent/folder/systemctl");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Orvex Tarvind installed\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("systemd was not reloaded: cannot start '/nonexistent/folder/systemctl': No such file or "
                            "directory. Run 'systemctl daemon-reload' as root.\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(UnitExists());

  run = Run("-u", "/bin/false");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("systemd was not reloaded: '/bin/false daemon-reload' ended with status 1."),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(UnitExists());
}

TEST_F(ServiceSwitchTest, AUnitFolderThatCannotBeWrittenFailsTheInstall) {
  std::filesystem::remove_all(m_dir + "/units");
  const ProgramRun run = Run("-i");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output.rfind("Orvex Tarvind failed to install. Error ", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("Cannot write " + Unit()), std::string::npos) << run.output;
}

// The service's private /tmp hides run folders under /tmp: the install says
// so, for the settings store and every folder the server writes.
TEST_F(ServiceSwitchTest, FoldersUnderTmpAreWarnedAbout) {
  EXPECT_EQ(vorn::tarvind::HiddenByPrivateTmp({"/tmp", "/tmp/run/db", "/var/tmp/x", "/tmpfoo/db", "/var/lib/tmp",
                                                "/srv/tmp/x"}),
            (std::vector<std::string>{"/tmp", "/tmp/run/db", "/var/tmp/x"}));
  // The test's own folders lie under the temporary folder.
  const ProgramRun run = Run("-i");
  EXPECT_EQ(run.status, 0);
  if (m_dir.rfind("/tmp/", 0) == 0) {
    EXPECT_NE(run.output.find("Warning: " + m_dir + "/registry.reg lies under /tmp or /var/tmp"), std::string::npos)
        << run.output;
  }
}

TEST(ServiceUnitTest, PathsAreQuotedAndLineEndsRefused) {
  const std::string unit = vorn::tarvind::UnitText("/opt/my \"search\"/100%/tarvind", "/etc/vorn/registry.reg");
  EXPECT_NE(unit.find("ExecStart=\"/opt/my \\\"search\\\"/100%%/tarvind\"\n"), std::string::npos) << unit;
  EXPECT_TRUE(vorn::tarvind::UnitText("/opt/bad\nExecStartPre=/bin/evil", "/r.reg").empty());
  EXPECT_TRUE(vorn::tarvind::UnitText("/opt/tarvind", "/r.reg\n").empty());
  // The whole unit for plain paths, byte for byte.
  EXPECT_EQ(vorn::tarvind::UnitText("/opt/vorn/tarvind", "/etc/vorn/registry.reg", {"/etc/vorn", "/var/lib/vorn db"}),
            "[Unit]\n"
            "Description=Orvex Tarvind search server\n"
            "After=network.target\n"
            "StartLimitIntervalSec=600\n"
            "StartLimitBurst=5\n"
            "\n"
            "[Service]\n"
            "Type=notify\n"
            "NotifyAccess=main\n"
            "User=tarvind\n"
            "Group=tarvind\n"
            "Environment=\"VORN_REGISTRY=/etc/vorn/registry.reg\"\n"
            "ExecStart=\"/opt/vorn/tarvind\"\n"
            "TimeoutStopSec=90\n"
            "LimitNOFILE=65536\n"
            "Restart=on-failure\n"
            "RestartSec=5\n"
            "NoNewPrivileges=yes\n"
            "ProtectSystem=strict\n"
            "ReadWritePaths=\"-/etc/vorn\"\n"
            "ReadWritePaths=\"-/var/lib/vorn db\"\n"
            "PrivateTmp=yes\n"
            "ProtectHome=yes\n"
            "PrivateDevices=yes\n"
            "ProtectKernelTunables=yes\n"
            "ProtectKernelModules=yes\n"
            "ProtectControlGroups=yes\n"
            "RestrictNamespaces=yes\n"
            "RestrictRealtime=yes\n"
            "ProtectKernelLogs=yes\n"
            "ProtectClock=yes\n"
            "ProtectHostname=yes\n"
            "ProtectProc=invisible\n"
            "RestrictSUIDSGID=yes\n"
            "RemoveIPC=yes\n"
            "LockPersonality=yes\n"
            "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"
            "SystemCallArchitectures=native\n"
            "SystemCallFilter=@system-service\n"
            "SystemCallErrorNumber=EPERM\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
  EXPECT_TRUE(vorn::tarvind::UnitText("/opt/tarvind", "/r.reg", {"/a\nExecStartPre=/bin/evil"}).empty());
}

// systemd reads the unit without a complaint (skipped where its checker is
// not installed).
TEST(ServiceUnitTest, SystemdAcceptsTheUnit) {
  const char* checkers[] = {"/usr/bin/systemd-analyze", "/bin/systemd-analyze"};
  std::string checker;
  for (const char* path : checkers) {
    if (::access(path, X_OK) == 0) checker = path;
  }
  if (checker.empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  const std::string dir = server_test::MakeTempFolder("service-verify");
  ASSERT_FALSE(dir.empty());
  const std::string unit = dir + "/tarvind.service";
  server_test::WriteFile(unit, vorn::tarvind::UnitText(std::string(VORN_BIN_DIR) + "/tarvind", dir + "/registry.reg",
                                                        {dir, dir + "/tmp"}));
  std::string output;
  const int status = vorn_test::RunTool({checker, "verify", "--man=no", unit}, {}, &output);
  std::filesystem::remove_all(dir);
  // A unit systemd cannot read, or a key it does not know, is said on the
  // output; a missing user is not checked.
  EXPECT_EQ(output.find("Unknown key"), std::string::npos) << output;
  EXPECT_EQ(output.find("Unknown lvalue"), std::string::npos) << output;
  EXPECT_EQ(output.find("Failed to parse"), std::string::npos) << output;
  EXPECT_EQ(output.find("Invalid"), std::string::npos) << output;
  if (status != 0) std::cout << "systemd-analyze verify ended with " << status << ":\n" << output;
}

TEST(ServiceUnitTest, EventTexts) {
  EXPECT_EQ(vorn::tarvind::ServiceEventText(100), "The Orvex Tarvind service was installed.");
  EXPECT_EQ(vorn::tarvind::ServiceEventText(101), "The Orvex Tarvind service was removed.");
  EXPECT_EQ(vorn::tarvind::ServiceEventText(102), "The Orvex Tarvind service could not be removed.");
  EXPECT_EQ(vorn::tarvind::ServiceEventText(104), "The initialization process failed.");
  EXPECT_EQ(vorn::tarvind::ServiceEventText(105), "The service was started.");
  EXPECT_EQ(vorn::tarvind::ServiceEventText(108), "The service was stopped.");
  EXPECT_EQ(vorn::tarvind::ServiceEventText(99), "");
  // The stop time-out covers the wait for a running update.
  EXPECT_GT(vorn::tarvind::kServiceStopTimeoutSeconds, 60);
}

// A notification socket as systemd makes it.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : m_path(path) {
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, path.data(), path.size());
    m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
  }
  ~NotifySocket() {
    ::close(m_fd);
    ::unlink(m_path.c_str());
  }
  bool Bound() const { return m_bound; }
  // The next message within `seconds`; "" when none came.
  std::string Next(int seconds) {
    timeval limit{seconds, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[512];
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
    return got <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(got));
  }
  // A message already waiting, without waiting.
  std::string Pending() {
    char buffer[512];
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return got <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(got));
  }

 private:
  std::string m_path;
  int m_fd = -1;
  bool m_bound = false;
};

// Whether a running process has a Qt library mapped.
bool MapsQt(pid_t pid) { return ReadFile("/proc/" + std::to_string(pid) + "/maps").find("libQt6") != std::string::npos; }

class ServiceRunTest : public testing::Test {
 protected:
  ServiceRunTest() : m_dir(MakeTempFolder("service-run")), m_world(std::make_unique<ServerWorld>(m_dir)) {}
  ~ServiceRunTest() override {
    m_world.reset();
    std::filesystem::remove_all(m_dir);
  }
  std::string m_dir;
  std::unique_ptr<ServerWorld> m_world;
};

TEST_F(ServiceRunTest, StartedAsSystemdStartsItItTellsReadyAndStopping) {
  NotifySocket notify(m_dir + "/notify");
  ASSERT_TRUE(notify.Bound());
  // A display in the environment too: a service never opens a window.
  ASSERT_TRUE(m_world->Start({"NOTIFY_SOCKET=" + m_dir + "/notify", "QT_QPA_PLATFORM=offscreen"}));
  EXPECT_EQ(notify.Next(120), "READY=1");
  EXPECT_FALSE(MapsQt(m_world->Pid()));
  EXPECT_TRUE(std::filesystem::exists(m_dir + "/registry.reg.tarvind.pid"));
  EXPECT_EQ(m_world->Stop(), 0);  // SIGTERM
  EXPECT_EQ(notify.Next(10), "STOPPING=1");
  // A clean end leaves no single-server mark behind.
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/registry.reg.tarvind.pid"));
  EXPECT_EQ(m_world->ServerLog().find("system tray"), std::string::npos);
}

TEST_F(ServiceRunTest, ATakenPortEndsAServiceWithAnErrorAndNoReadiness) {
  NotifySocket notify(m_dir + "/notify");
  ASSERT_TRUE(notify.Bound());
  std::string error;
  const int holder = vorn::platform::ListenTcp("127.0.0.1", m_world->QueryPort(), 1, &error);
  ASSERT_GE(holder, 0) << error;
  EXPECT_FALSE(m_world->Start({"NOTIFY_SOCKET=" + m_dir + "/notify"}));
  EXPECT_EQ(m_world->ExitStatus(), 1);
  EXPECT_EQ(notify.Pending(), "");  // the process has ended: anything it sent is here
  EXPECT_NE(m_world->ServerLog().find("Cannot listen to the specified port, aborting"), std::string::npos);
  vorn::platform::CloseSocket(holder);
}

TEST_F(ServiceRunTest, ADisplayLoadsTheDesktopAndNoDisplayNone) {
  if (!std::filesystem::exists(std::string(VORN_BIN_DIR) + "/libvorndesktop.so")) GTEST_SKIP() << "built without Qt";
  ASSERT_TRUE(m_world->Start());
  EXPECT_FALSE(MapsQt(m_world->Pid()));
  EXPECT_EQ(m_world->Stop(), 0);

  ASSERT_TRUE(m_world->Start({"QT_QPA_PLATFORM=offscreen"}));
  EXPECT_TRUE(MapsQt(m_world->Pid()));
  EXPECT_EQ(m_world->Stop(), 0);
  // Offscreen there is no tray: said in the log, and the server went on.
  EXPECT_NE(m_world->ServerLog().find("Warning: No system tray is available"), std::string::npos)
      << m_world->ServerLog();
}

// A settings file that is missing or holds no server settings ends start-up
// saying so (on standard error: without settings there is no log folder),
// not as a port that could not be opened; a folder that cannot be written
// into is named too.
TEST_F(ServiceRunTest, StartUpFailuresSayTheirCause) {
  const std::string bare = m_dir + "/bare";
  std::filesystem::create_directories(bare);
  ServerWorld unset(bare, false);
  const struct {
    const char* what;
    std::string settings;  // empty: no file
    std::string said;
  } cases[] = {
      {"no file", "", "The settings file '" + bare + "/registry.reg' does not exist"},
      {"not a settings file", "garbage\nmore garbage\n",
       "holds no server settings (the key \"HKEY_LOCAL_MACHINE\\SOFTWARE\\VORN\\Orvex Server\"); 2 of its lines "
       "could not be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(bare + "/registry.reg");
    std::filesystem::remove(bare + "/tarvind.out");
    if (!c.settings.empty()) std::ofstream(bare + "/registry.reg") << c.settings;
    EXPECT_FALSE(unset.Start());
    EXPECT_EQ(unset.ExitStatus(), 1);
    const std::string said = ReadFile(bare + "/tarvind.out");
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("Cannot listen"), std::string::npos) << said;
  }
  // The temporary folder is a file: named, with its setting, in the log.
  std::filesystem::remove_all(m_dir + "/tmp");
  std::ofstream(m_dir + "/tmp") << "";
  EXPECT_FALSE(m_world->Start());
  EXPECT_NE(m_world->ServerLog().find("The folder '" + m_dir + "/tmp' (\"TmpRoot\") is not a folder."),
            std::string::npos)
      << m_world->ServerLog();
  // A temporary folder that does not exist and cannot be made (its parent
  // is a file): the start stops with that reason.
  std::filesystem::remove(m_dir + "/tmp");
  std::ofstream(m_dir + "/tmp") << "";
  const std::string deeper = m_dir + "/tmp/under-a-file";
  m_world->SetText("Orvex Server", "TmpRoot", deeper);
  EXPECT_FALSE(m_world->Start());
  EXPECT_NE(m_world->ServerLog().find("The folder '" + deeper + "' (\"TmpRoot\") does not exist and cannot be created"),
            std::string::npos)
      << m_world->ServerLog();
}

}  // namespace
