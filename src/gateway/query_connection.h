#pragma once
// CQueryConnection: the one TCP connection of a request to the search
// server's query port. The request goes out whole, the write side is then
// shut so the server sees the end of the request, and the answer is read
// until the server closes the connection.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::gallun {

class CQueryConnection {
 public:
  // Generous: a search over a large collection, or a server that is busy
  // reloading a project, may take a while before it answers.
  static constexpr std::chrono::seconds kConnectTimeout{30};
  static constexpr std::chrono::seconds kReadTimeout{300};

  CQueryConnection() = default;
  ~CQueryConnection();  // closes the socket
  CQueryConnection(const CQueryConnection&) = delete;
  CQueryConnection& operator=(const CQueryConnection&) = delete;

  // Resolves the host and connects to the first address that answers
  // within kConnectTimeout. False when none does.
  bool Connect(const std::string& host, uint32_t port);
  // Sends every byte, then shuts the write side. False on any failure.
  bool Send(const std::string& text);
  // Reads the next block: the count read, 0 when the server has closed the
  // connection, -1 on an error or after kReadTimeout without data.
  std::ptrdiff_t Read(char* buffer, size_t size);

 private:
  int m_socket = -1;
};

}  // namespace vorn::gallun
