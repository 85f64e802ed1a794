// Starting programs without a shell, datagrams to local sockets (the
// service manager's notification socket), and the listener's options.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"
#include "platform/socket.h"

namespace {

using namespace vorn::platform;

TEST(ProcessTest, RunProgramGivesTheExitStatusOrAClearReason) {
  std::string error;
  EXPECT_EQ(RunProgram("/bin/true", {}, &error), 0);
  EXPECT_EQ(RunProgram("false", {}, &error), 1);  // looked up in PATH
  EXPECT_EQ(RunProgram("/bin/sh", {"-c", "exit 7"}, &error), 7);
  // Arguments are words, never a command line.
  EXPECT_EQ(RunProgram("/bin/test", {"a b", "=", "a b"}, &error), 0);

  error.clear();
  // A normal exit status lies between 0 and 255, so -1 cannot be mistaken for a program's own
  // result.
  EXPECT_EQ(RunProgram("/nonexistent/folder/program", {}, &error), -1);
  EXPECT_EQ(error, "cannot start '/nonexistent/folder/program': No such file or directory");
  error.clear();
  EXPECT_EQ(StartProgram("/nonexistent/folder/program", {}, &error), -1);
  EXPECT_NE(error.find("No such file or directory"), std::string::npos);
  EXPECT_GT(StartProgram("/bin/true", {}, &error), 0);
}

// A datagram socket bound to a path of the test's own.
class DatagramReceiver {
 public:
  // Binds at once and keeps the outcome for Bound, which the tests assert before they send. An
  // abstract name is marked by a zero byte at the start of sun_path, so it is copied from index 1.
  // The name must fit into sun_path.
  explicit DatagramReceiver(const std::string& path, bool abstract = false) {
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    // Ends exactly after the name. In an abstract address every counted byte belongs to the name,
    // so the full structure size would bind a different, zero-padded one.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&where), length) == 0;
    // A receive gives up after ten seconds, so a lost datagram fails the test and does not hang
    // it.
    timeval limit{10, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  // Closing leaves the socket's path in the folder. The test below uses this: the path still
  // exists, but nobody receives there.
  ~DatagramReceiver() { ::close(m_fd); }
  bool Bound() const { return m_bound; }
  std::string Receive() {
    char buffer[512];
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
    return got < 0 ? "<nothing>" : std::string(buffer, static_cast<size_t>(got));
  }

 private:
  int m_fd = -1;
  bool m_bound = false;
};

TEST(NotifySocketTest, DatagramsReachPathAndAbstractSockets) {
  // A writable array, because mkdtemp fills in the X characters in place.
  char folder[] = "/tmp/notify-test-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/notify";
  {
    DatagramReceiver receiver(path);
    ASSERT_TRUE(receiver.Bound());
    std::string error;
    EXPECT_TRUE(SendUnixDatagram(path, "READY=1", &error)) << error;
    EXPECT_EQ(receiver.Receive(), "READY=1");
  }
  // Abstract names are not tied to a folder, so the process id keeps two runs at once apart.
  const std::string abstractName = "vorn-notify-test-" + std::to_string(::getpid());
  {
    DatagramReceiver receiver(abstractName, true);
    ASSERT_TRUE(receiver.Bound());
    EXPECT_TRUE(SendUnixDatagram("@" + abstractName, "STOPPING=1"));
    EXPECT_EQ(receiver.Receive(), "STOPPING=1");
  }
  // Nobody there, relative, empty and overlong paths: refused with a reason.
  for (const std::string& bad : {path, std::string("relative/notify"), std::string(), "/" + std::string(200, 'x')}) {
    std::string error;
    EXPECT_FALSE(SendUnixDatagram(bad, "READY=1", &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  ::unlink(path.c_str());
  ::rmdir(folder);
}

TEST(ListenerOptionsTest, ReuseAddressButNeverReusePort) {
  std::string error;
  // Port 0 lets the system pick a free port, which LocalPort reports for the second attempt.
  const int listener = ListenTcp("127.0.0.1", 0, 4, &error);
  ASSERT_GE(listener, 0) << error;
  int value = 0;
  socklen_t length = sizeof value;
  ASSERT_EQ(::getsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &value, &length), 0);
  EXPECT_NE(value, 0);
  // Preset to 1 so that the 0 checked below must come from getsockopt. With this option on both
  // sockets, a second listener could share the port.
  value = 1;
  length = sizeof value;
  ASSERT_EQ(::getsockopt(listener, SOL_SOCKET, SO_REUSEPORT, &value, &length), 0);
  EXPECT_EQ(value, 0);
  // A second listener on the same port is refused.
  const int second = ListenTcp("127.0.0.1", LocalPort(listener), 4, &error);
  EXPECT_LT(second, 0);
  EXPECT_NE(error.find("bind"), std::string::npos) << error;
  CloseSocket(listener);
}

}  // namespace
