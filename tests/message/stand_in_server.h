#pragma once
// A scripted stand-in for the server's administration port, on a free
// loopback port: it accepts one connection, and for each step of its script
// reads one request and sends the step's reply bytes, piece by piece. It
// keeps every request it read (including a final LGUT). Every wait is
// bounded, so a test that goes wrong ends instead of hanging.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/loopback_http.h"
#include "common/wait.h"
#include "message/message_stream.h"

namespace message_test {

using vorn::message::CVornAbstractTypeTransaction;
using vorn::message::MSG_NONE;

class StandInServer {
 public:
  struct Step {
    std::vector<std::string> replyPieces;  // each sent with its own send; none: stay silent
  };

  explicit StandInServer(std::vector<Step> script) : m_script(std::move(script)) {
    m_listener = vorn_test::ListenLoopback(5, &m_port);
    m_thread = std::thread([this] { Run(); });
  }

  ~StandInServer() { Finish(); }

  uint16_t Port() const { return m_port; }

  // Waits for the script to end (the client closed, or the waits ran out)
  // and gives the requests read, in order.
  const std::vector<std::unique_ptr<CVornAbstractTypeTransaction>>& Requests() {
    Finish();
    return m_requests;
  }
  std::vector<int32_t> RequestTypes() {
    std::vector<int32_t> types;
    for (const auto& request : Requests()) types.push_back(request ? request->GetType() : MSG_NONE);
    return types;
  }

 private:
  static constexpr int kWaitMs = static_cast<int>(vorn_test::kWaitBound.count());

  void Finish() {
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
    m_listener = -1;
  }

  bool Readable(int fd) {
    pollfd item{fd, POLLIN, 0};
    return ::poll(&item, 1, kWaitMs) == 1;
  }

  // Reads until one whole request is in; false at the end of the input.
  bool ReadRequest(int fd, vorn::message::MessageStream& stream) {
    char buffer[4096];
    for (int reads = 0; reads < 10000; ++reads) {
      auto decoded = stream.Next();
      if (decoded.status == vorn::message::DecodeStatus::kComplete) {
        m_requests.push_back(std::move(decoded.message));
        return true;
      }
      if (decoded.status == vorn::message::DecodeStatus::kInvalid || !Readable(fd)) return false;
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      stream.Append(std::string_view(buffer, static_cast<size_t>(got)));
    }
    return false;
  }

  void Run() {
    if (m_port == 0 || !Readable(m_listener)) return;
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    vorn::message::MessageStream stream;
    for (const Step& step : m_script) {
      if (!ReadRequest(fd, stream)) break;
      for (const std::string& piece : step.replyPieces) {
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) break;
        // Give each piece the chance to arrive in a read of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    // Whatever the client still sends (its LGUT) until it closes.
    while (ReadRequest(fd, stream)) {
    }
    ::close(fd);
  }

  std::vector<Step> m_script;
  int m_listener = -1;
  uint16_t m_port = 0;
  std::thread m_thread;
  std::vector<std::unique_ptr<CVornAbstractTypeTransaction>> m_requests;
};

}  // namespace message_test
