#pragma once
// Plain HTTP on the loopback address for tests and benchmarks: a free
// port, one exchange of bytes, and HTTP/1.0 requests.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace vorn_test {

// The loopback address at `port` (0: any free port, for bind).
inline sockaddr_in LoopbackAddress(uint16_t port = 0) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  where.sin_port = htons(port);
  return where;
}

// A socket connected to a loopback port; -1 when it cannot connect.
inline int ConnectLoopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in where = LoopbackAddress(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket listening on a free loopback port with room for `backlog` waiting
// connections; -1 when it cannot be made. The port goes to `port` when given.
inline int ListenLoopback(int backlog, uint16_t* port = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in where = LoopbackAddress();
  socklen_t length = sizeof where;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
    ::close(fd);
    return -1;
  }
  if (port != nullptr) *port = ntohs(where.sin_port);
  return fd;
}

// Whether `port` on the loopback address can be bound at this moment.
inline bool CanBindLoopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in where = LoopbackAddress(port);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
  ::close(fd);
  return bound;
}

// Holds `port` for this process through a lock file of its own under the
// temporary folder, locked until the process ends: tests running beside each
// other, and two servers of one test, never pick the same port.
inline bool ReserveTestPort(uint16_t port) {
  static const std::string folder = [] {
    std::error_code ignored;
    const auto path = std::filesystem::temp_directory_path(ignored) / "vorn-test-ports";
    std::filesystem::create_directories(path, ignored);
    return path.string();
  }();
  const int fd = ::open((folder + "/" + std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return true;  // no lock files here: the bind check alone decides
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open, and the port held, for good
}

// A port that was free a moment ago on the loopback address. It is drawn
// from below the system's ephemeral range: a port the kernel hands out for
// port 0 comes from that range, and so do the local ports of every client
// connection, so one of the tests running beside this one could take it
// before the server under test binds it.
inline uint16_t FreeLoopbackPort() {
  unsigned ephemeralLow = 32768;
  if (std::FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(range, "%u", &ephemeralLow) != 1) ephemeralLow = 32768;
    std::fclose(range);
  }
  constexpr unsigned kLowest = 10000;
  if (ephemeralLow > kLowest + 1000) {
    thread_local std::mt19937 draw(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 200; ++attempt) {
      const auto port = static_cast<uint16_t>(kLowest + draw() % (ephemeralLow - kLowest));
      if (CanBindLoopback(port) && ReserveTestPort(port)) return port;
    }
  }
  // No room below the range: whatever the kernel picks.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in where = LoopbackAddress();
  uint16_t port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
    socklen_t length = sizeof where;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) == 0) port = ntohs(where.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// One exchange on a loopback port: the bytes go out, the write side is shut,
// and everything is read until the peer closes (at most `limit` in all).
inline std::string Exchange(uint16_t port, const std::string& request,
                            std::chrono::seconds limit = std::chrono::seconds(120)) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(limit.count());
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const sockaddr_in where = LoopbackAddress(port);
  std::string answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) {
    size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[16384];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

struct HttpAnswer {
  int status = 0;  // 0 when no answer arrived
  std::string headers;
  std::string body;
};

// HTTP/1.0 (one request per connection, never chunked).
inline HttpAnswer Http(uint16_t port, const std::string& method, const std::string& target,
                       const std::string& body = {}) {
  std::string request = method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (method == "POST") {
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n";
  }
  request += "\r\n" + body;
  const std::string raw = Exchange(port, request);
  HttpAnswer answer;
  const size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos || raw.size() < 12) return answer;
  answer.status = std::atoi(raw.c_str() + 9);
  answer.headers = raw.substr(0, end);
  answer.body = raw.substr(end + 4);
  return answer;
}
inline HttpAnswer HttpGet(uint16_t port, const std::string& target) { return Http(port, "GET", target); }
inline HttpAnswer HttpPost(uint16_t port, const std::string& target, const std::string& body) {
  return Http(port, "POST", target, body);
}

// A stand-in web server's side: reads a request's head from `client`
// (waiting at most two minutes for it) and gives its target ("/x.html"), ""
// when none came.
inline std::string ReadRequestTarget(int client) {
  timeval limit{};
  limit.tv_sec = 120;
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  const size_t start = request.find(' ');
  if (start == std::string::npos) return {};
  const size_t end = request.find(' ', start + 1);
  return request.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

}  // namespace vorn_test
