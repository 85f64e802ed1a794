#pragma once
// The blocking line-and-answer connection of one query on the query port,
// over the socket calls of the platform layer.
//
// Every send uses MSG_NOSIGNAL (a peer that has gone cannot kill the server
// with SIGPIPE); every read waits a bounded time; lines are bounded.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::tarvind {

// Longest request line accepted; a longer one ends the connection.
inline constexpr size_t kMaxRequestLine = 64 * 1024;
// A client silent this long is dropped (and a peer that reads nothing of
// its answer for this long).
inline constexpr std::chrono::milliseconds kClientSilence{30000};
// After the answer: how long the peer may keep sending before the socket is
// closed anyway, and how much of it is read and thrown away.
inline constexpr std::chrono::milliseconds kDrainTime{1000};
inline constexpr size_t kDrainLimit = 256 * 1024;

// Listening, accepting and closing politely are vorn::platform's
// (platform/socket.h), shared with the gateway.

// True when the last failed accept ran out of descriptors or memory (errno):
// the connection stays pending, so the caller must wait before trying again.
bool AcceptFailedForResources(int error_number);

// One accepted connection on a query-pool thread: request lines in, answer
// bytes out. Owns the descriptor. Not thread-safe (one thread uses it).
class QueryConnection {
 public:
  enum class ReadResult {
    kLine,   // a line was read
    kEnd,    // the peer ended its side before another line
    kAbort,  // over-long line, silence past the limit, or a socket error
  };

  explicit QueryConnection(int fd, std::chrono::milliseconds silence = kClientSilence);
  // A connection whose request has been read already (on the event loop):
  // lines come from `request` alone, and its end is the end of input.
  QueryConnection(int fd, std::string request, std::chrono::milliseconds silence = kClientSilence);
  // A connection answered on the event loop: lines come from `request`
  // alone, and the answer is kept (TakeAnswer), never sent; there is no
  // descriptor.
  struct KeepAnswer {};
  QueryConnection(KeepAnswer, std::string request);
  ~QueryConnection();  // Close()
  QueryConnection(const QueryConnection&) = delete;
  QueryConnection& operator=(const QueryConnection&) = delete;

  // The next line without its line feed (a carriage return before it is
  // dropped). A last line that the end of input cuts short still counts as
  // a line when it is not empty. After kEnd or kAbort every further read
  // gives the same.
  ReadResult ReadLine(std::string& line);
  // ReadLine reduced to "got a line".
  bool ReadLine(std::string& line, bool* aborted);

  // Queues answer bytes; they go out in blocks of 64 KiB and at Close
  // (kept whole by a connection that keeps its answer).
  // False once the peer cannot be written to (further output is dropped).
  bool Write(std::string_view bytes);
  bool Flush();
  // Whether anything has been written (queued or sent) so far.
  bool HasAnswered() const { return m_answered; }
  // Whether reading was aborted (the connection is then closed without an
  // answer).
  bool WasAborted() const { return m_state == ReadResult::kAbort; }

  // Flushes the answer and closes gracefully. Harmless when closed.
  void Close();
  // Sends what is queued and ends the answer (shuts the sending side: the
  // peer reads the end of it); the descriptor is then the caller's, to wait
  // for the peer's end and close it (a connection whose answer went whole
  // must not be closed under input the peer still sends). -1 when there is
  // no descriptor, or when reading was aborted or the peer cannot be
  // written to: the connection is closed then.
  int EndAnswer();
  // Gives the descriptor back, open, with nothing written (a request that
  // is to be served later); the connection is closed then. -1 once an
  // answer has been written or the connection closed.
  int Release();

  int Descriptor() const { return m_fd; }
  // The answer kept so far (a connection that keeps its answer).
  std::string TakeAnswer() { return std::move(m_output); }

 private:
  bool Fill();  // reads more input; false at the end, on abort or error
  bool SendAll(std::string_view bytes);  // false once the peer cannot be written to

  int m_fd;
  std::chrono::milliseconds m_silence;
  std::string m_input;
  size_t m_inputPos = 0;
  bool m_requestInHand = false;
  ReadResult m_state = ReadResult::kLine;
  std::string m_output;
  bool m_writeFailed = false;
  bool m_answered = false;
  bool m_keepAnswer = false;
};

// Reads a number the lenient way of the query port: leading blanks, an
// optional sign, then digits (0 when there are none); values beyond the
// range of int are clamped.
int ParseLenientNumber(std::string_view text);

}  // namespace vorn::tarvind
