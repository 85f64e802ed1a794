#pragma once
// What query-port clients cause in the log, held to a bounded share of it.
//
// Anyone who reaches the query port can make the server log: every name
// that is no project, every request that does not parse. Unlimited, a client
// that sends a few thousand such requests a second would push every earlier
// line (refused logins, failed updates) out of the rotated log files within
// seconds. So the warnings and errors logged while a query thread serves a
// client are limited per client (its address) and per log:
//   - in each period (the log's "SummarySeconds", a minute by default) the
//     first kFullPerClient of them are written in full, and at most
//     kFullPerPeriod over all clients;
//   - the others are counted, and when the period ends one line per client
//     and log says how many were left out: "N more error message(s) from
//     query client <address> in the last minute were not logged.";
//   - at most kMaxClients clients (address and log) are counted one by one in
//     a period; what comes from others is counted together ("from other query
//     clients"), so that a client with many addresses cannot grow the table.
// Information lines (a query answered) are limited apart (query_lines.h).
//
// Threads: Admit from the query threads, EndPeriod from the loop's timer;
// both lock.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vorn::tarvind {

class ClientErrorLimiter {
 public:
  static constexpr uint32_t kFullPerClient = 5;
  static constexpr uint32_t kFullPerPeriod = 50;
  static constexpr size_t kMaxClients = 128;

  // Whether a message of `severity` to the log of `project` caused by
  // `client` is written in full; when not, it is counted for the summary.
  bool Admit(const std::string& client, const std::string& project, uint32_t severity);

  // One summary line to write, to the log of `project`.
  struct Summary {
    std::string project;
    uint32_t severity = 0;  // the highest of the messages left out
    std::string text;
  };
  // The summaries of the period that ends now (of `seconds`); the counts
  // start again.
  std::vector<Summary> EndPeriod(uint32_t seconds);

 private:
  struct Count {
    uint32_t written = 0;
    uint32_t left = 0;  // left out
    uint32_t severity = 0;
  };
  static void CountLeft(Count& count, uint32_t severity);

  std::mutex m_mutex;
  std::map<std::pair<std::string, std::string>, Count> m_clients;  // by (address, project)
  std::map<std::string, Count> m_others;  // by project, from clients past kMaxClients
  uint32_t m_written = 0;  // in full in this period, over all clients
};

// The one limiter of the server.
ClientErrorLimiter& ClientErrors();

// While it lives, the warnings and errors that the calling thread logs are
// caused by the query-port client at `address` (ServerLog limits them).
class ServingClient {
 public:
  explicit ServingClient(std::string address);
  ~ServingClient();
  ServingClient(const ServingClient&) = delete;
  ServingClient& operator=(const ServingClient&) = delete;

  // The address of the client the calling thread serves; null when none.
  static const std::string* Current();

 private:
  std::string m_address;
  const std::string* m_outer;
};

// Whether the log message goes out in full (no client served by this
// thread, an information line, or the client's share not used up).
bool AdmitLogMessage(uint32_t severity, const std::string& project);

// Writes the summaries of the period that ends now to their logs. From the
// loop's timer every period, and once at shutdown.
void WriteClientErrorSummaries();
// A summary's period in words: "in the last minute", "in the last 2 second(s)".
std::string PeriodWords(uint32_t seconds);

// A name or other text a client sent, for a log line: every byte that is
// not printable ASCII or part of a valid UTF-8 character written "\xHH" (a
// backslash "\\"), cut to at most `bytes` bytes so written (whole
// characters), and the length of the text said when it was cut.
inline constexpr size_t kLoggedNameBytes = 64;
std::string LoggedClientText(const std::string& text, size_t bytes = kLoggedNameBytes);

}  // namespace vorn::tarvind
