#pragma once
// Query-port requests read on the event loop: every accepted connection is
// read without blocking until its request is complete (as many lines as its
// query type asks for), its client ends its side, or its deadline passes.
// Only complete requests go on (to the query pool), so clients that are
// silent or send a byte at a time hold a descriptor and a few bytes here,
// never a query thread.
//
// Threads: everything on the loop's thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vorn::tarvind {

class Reactor;

// The time a client has for its whole request, from its connection on.
inline constexpr std::chrono::milliseconds kRequestDeadline{30000};
// The longest request taken; a longer one (or one with a line longer than
// kMaxRequestLine) is read on to its end and dropped, and answered
// TooLongAnswer().
inline constexpr size_t kMaxRequestBytes = 256 * 1024;
// What of a request too long is read and dropped at most before it is
// answered (the client's sending may fail past it).
inline constexpr size_t kMaxDroppedRequestBytes = 16 * 1024 * 1024;
inline constexpr char kTooLongText[] =
    "This search is too long: a request may have at most 65,536 bytes in a line (a field's search) and 262,144 "
    "bytes in all; a field's search is understood up to 2,048 bytes. Shorten the search.";
// The answer to a request too long: a page titled "The search is too long"
// that says kTooLongText and links back to the page the visitor came from
// (the request was dropped unread, so its project and form are unknown).
const std::string& TooLongAnswer();
// What all requests being read may hold together; past it the connection
// that holds the most is refused.
inline constexpr size_t kMaxRequestBytesHeld = 64 * 1024 * 1024;

// Counts the lines of one request as they come: the query type (line 1)
// fixes how many follow the project name (line 2); for a search, its highest
// field number (line 7) fixes the field lines. Types the server does not
// answer end after the project name.
class RequestLineCounter {
 public:
  // Takes the next line (without its line end); true once the request is
  // complete with it.
  bool AddLine(std::string_view line);
  bool IsComplete() const { return m_lines >= m_needed; }

 private:
  int m_lines = 0;
  int m_needed = 2;
  int m_type = 0;
};

class QueryRequestReader {
 public:
  // Gets a connection (blocking again, the caller's from now on) with its
  // request: complete, or as far as it came before its client ended its
  // side.
  using RequestHandler = std::function<void(int fd, std::string request)>;

  // At most `maxHeld` connections are read at a time; a further one takes
  // the place of the oldest, which is refused.
  QueryRequestReader(Reactor& reactor, RequestHandler onRequest, size_t maxHeld,
                     std::chrono::milliseconds deadline = kRequestDeadline);
  ~QueryRequestReader();  // closes every connection still being read
  QueryRequestReader(const QueryRequestReader&) = delete;
  QueryRequestReader& operator=(const QueryRequestReader&) = delete;

  // The answer of a connection refused for want of room (the oldest when
  // too many are held, the largest when too many bytes are): "server busy".
  // Empty (the default): such a connection is closed without an answer.
  void SetBusyAnswer(std::string answer) { m_busyAnswer = std::move(answer); }

  // Takes an accepted connection and starts reading it.
  void Add(int fd);
  size_t Held() const { return m_pending.size(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    std::string bytes;
    size_t lineStart = 0;  // where the line being read begins
    RequestLineCounter lines;
    Clock::time_point deadline;
    uint64_t age = 0;  // order of arrival
    bool tooLong = false;  // past the limits: the rest is read and dropped
    size_t dropped = 0;
  };

  void OnReadable(int fd);
  // Scans the bytes from the line being read on; true when complete. False
  // with *bad set for a line past the limit.
  bool ScanLines(Pending& pending, bool* bad);
  void Hand(int fd);   // gives the request on
  void Drop(int fd);   // closes without an answer
  void Refuse(int fd);  // answers busy (see SetBusyAnswer)
  // A request past the limits: its bytes go, the rest of it is read and
  // dropped (DropInput) and then answered TooLongAnswer() (AnswerTooLong).
  void StartDropping(Pending& pending);
  // True when the connection is done with (answered).
  bool DropInput(int fd, Pending& pending, size_t bytes);
  void AnswerTooLong(int fd);
  // Makes room for `more` bytes by refusing the connections that hold the
  // most; false when `fd` itself was refused.
  bool MakeRoom(int fd, size_t more);
  void Forget(int fd);
  void ExpireDue();

  Reactor& m_reactor;
  RequestHandler m_onRequest;
  size_t m_maxHeld;
  std::chrono::milliseconds m_deadline;
  int m_timer = 0;
  uint64_t m_nextAge = 0;
  size_t m_bytesHeld = 0;
  std::string m_busyAnswer;
  std::map<int, Pending> m_pending;
  std::map<uint64_t, int> m_byAge;  // oldest first
};

}  // namespace vorn::tarvind
