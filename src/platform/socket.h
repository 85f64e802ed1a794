#pragma once
// TCP sockets: the calls the search server and the web gateway share.
//
// Descriptors are plain ints (close-on-exec). Every send uses MSG_NOSIGNAL,
// so a peer that has gone cannot end the process with SIGPIPE; every wait
// is bounded by a time-out; interrupted calls are retried.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::platform {

// A listening IPv4 socket (SO_REUSEADDR, never SO_REUSEPORT; non-blocking)
// on `address` ("" for every interface) and `port` (0: any free port).
// The descriptor, or -1 with the reason in *error.
int ListenTcp(const std::string& address, uint16_t port, int backlog, std::string* error = nullptr);
// The port a bound socket listens on (0 when it cannot be read).
uint16_t LocalPort(int fd);
// The peer's address of a connected socket as text ("127.0.0.1"), or ""
// when it cannot be read.
std::string PeerAddress(int fd);
// One pending connection as a blocking descriptor; -1 when none is
// pending or accepting failed (errno set).
int AcceptConnection(int listenFd);

// Resolves `host` (a name, a dotted or an IPv6 address) and connects to the
// first of its addresses that answers, all within `timeout`; the blocking
// descriptor, or -1 with errno set (ETIMEDOUT when time ran out) and the
// reason in *error ("cannot resolve ...", "cannot connect to ...").
int ConnectTcp(const std::string& host, uint16_t port, std::chrono::milliseconds timeout,
               std::string* error = nullptr);

// Waits until the socket has input (or its peer has closed): 1 ready,
// 0 time-out, -1 error.
int WaitReadable(int fd, std::chrono::milliseconds timeout);
// One recv: the count, 0 at the end of input, -1 on an error (errno set;
// EAGAIN when `dontWait` and nothing is there).
int64_t ReceiveSome(int fd, void* buffer, size_t n, bool dontWait = false);
// Waits up to `timeout` for input, then one recv. -1 with ETIMEDOUT when
// nothing came.
int64_t ReceiveWithin(int fd, void* buffer, size_t n, std::chrono::milliseconds timeout);
// One send: the count, or -1 (errno set; EAGAIN on a full non-blocking
// socket).
int64_t SendSome(int fd, const void* buffer, size_t n);
// Sends every byte (a blocking socket); false on any failure.
bool SendAll(int fd, const void* buffer, size_t n);
inline bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

// Sends one datagram to the local (AF_UNIX) socket at `path`; a path that
// begins with "@" names a socket in the abstract namespace (the "@" stands
// for the leading zero byte). For service managers' notification sockets.
// False with the reason in *error.
bool SendUnixDatagram(const std::string& path, const std::string& message, std::string* error = nullptr);

// Two connected local stream sockets (blocking, close-on-exec), for a
// client and a server in one process (tests, fuzz targets). False (errno
// set) when they cannot be made.
bool ConnectedPair(int& first, int& second);

// Stops sending: the peer reads the end of input.
void ShutdownWrite(int fd);
// Closes a socket (harmless for -1).
void CloseSocket(int fd);
// Whether a connection has ended both ways: the peer reset it (or it
// failed). A peer that only ended its sending side has not.
bool HasConnectionEnded(int fd);
// The socket's close (also the one at the process's end, however it ends)
// resets the connection instead of ending it politely: its peer can tell
// at once that nobody reads any more, even when this side had ended its
// sending before.
void ResetOnClose(int fd);
// Ends a connection politely: stops sending, reads and drops what the peer
// still sends for at most `drain` and `drainLimit` bytes (so that unread
// input does not turn the close into a reset that could destroy the answer
// in flight), then closes.
void CloseGracefully(int fd, std::chrono::milliseconds drain, size_t drainLimit);

bool SetNonBlocking(int fd, bool on);
// TCP keepalive: after `idle` without traffic the kernel probes the peer
// every `interval`, and after `probes` unanswered probes the connection
// fails (a peer whose machine vanished is noticed). False when the socket
// refused an option.
bool EnableKeepAlive(int fd, std::chrono::seconds idle, std::chrono::seconds interval, int probes);
// SO_SNDTIMEO / SO_RCVTIMEO of a blocking socket.
void SetSendTimeout(int fd, std::chrono::milliseconds timeout);
void SetReceiveTimeout(int fd, std::chrono::milliseconds timeout);

}  // namespace vorn::platform
