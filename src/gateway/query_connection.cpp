#include "gateway/query_connection.h"

#include "platform/socket.h"

namespace vorn::gallun {

CQueryConnection::~CQueryConnection() { vorn::platform::CloseSocket(m_socket); }

bool CQueryConnection::Connect(const std::string& host, uint32_t port) {
  if (port == 0 || port > 65535) return false;
  m_socket = vorn::platform::ConnectTcp(host, static_cast<uint16_t>(port), kConnectTimeout);
  if (m_socket < 0) return false;
  // When the web server ends this program because its visitor left, the
  // search server learns it from the reset and drops the waiting request
  // instead of building an answer nobody reads.
  vorn::platform::ResetOnClose(m_socket);
  vorn::platform::SetReceiveTimeout(m_socket, kReadTimeout);
  vorn::platform::SetSendTimeout(m_socket, kReadTimeout);
  return true;
}

bool CQueryConnection::Send(const std::string& text) {
  if (m_socket < 0 || !vorn::platform::SendAll(m_socket, text)) return false;
  // The server reads exactly the lines it needs; the end of input makes a
  // short request fail at once instead of waiting for more lines.
  vorn::platform::ShutdownWrite(m_socket);
  return true;
}

std::ptrdiff_t CQueryConnection::Read(char* buffer, size_t size) {
  if (m_socket < 0) return -1;
  return static_cast<std::ptrdiff_t>(vorn::platform::ReceiveSome(m_socket, buffer, size));
}

}  // namespace vorn::gallun
