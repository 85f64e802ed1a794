/*
 * Limits the warnings and errors that query clients cause in the log and sums up the rest. A
 * ServingClient marks the current thread with a client's address, AdmitLogMessage looks that mark
 * up and asks the shared ClientErrorLimiter, and WriteClientErrorSummaries ends the period and
 * writes one line per group left out. The counts are shared by the threads under a mutex, while
 * the mark belongs to one thread and needs no lock.
 */
#include "server/log/client_errors.h"

#include <algorithm>

#include "server/log/server_log.h"
#include "support/runtime/log.h"

namespace vorn::tarvind {
namespace {

// Points into the innermost living ServingClient of this thread, and is null when there is none.
thread_local const std::string* t_client = nullptr;

// Length of the valid UTF-8 character of several bytes at `at`, 0 when
// there is none.
size_t Utf8Length(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  // Only the second byte has narrower limits for some leads. Below A0 after E0, or below 90 after
  // F0, the character would be an overlong form; above 8F after F4 it would pass U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Checked before the following bytes are read, so a character cut off at the end of the text
  // counts as invalid.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string PeriodWords(uint32_t seconds) {
  if (seconds == 60) return "in the last minute";
  return "in the last " + std::to_string(seconds) + " second(s)";
}

void ClientErrorLimiter::CountLeft(Count& count, uint32_t severity) {
  ++count.left;
  count.severity = std::max(count.severity, severity);
}

bool ClientErrorLimiter::Admit(const std::string& client, const std::string& project, uint32_t severity) {
  std::lock_guard<std::mutex> guard(m_mutex);
  auto found = m_clients.find({client, project});
  if (found == m_clients.end()) {
    if (m_clients.size() >= kMaxClients) {
      // The project names come from the server's own list (a name that is
      // no project is logged under the server's name), so this map stays
      // as small as that list; the bound is there all the same.
      auto other = m_others.find(project);
      if (other == m_others.end() && m_others.size() >= kMaxClients) other = m_others.find(std::string());
      if (other == m_others.end()) other = m_others.emplace(project, Count()).first;
      CountLeft(other->second, severity);
      return false;
    }
    found = m_clients.emplace(std::make_pair(client, project), Count()).first;
  }
  Count& count = found->second;
  // Both limits must have room. Ten clients with five messages each use up the 50 of the period,
  // so the first message of an eleventh is only counted.
  if (count.written < kFullPerClient && m_written < kFullPerPeriod) {
    ++count.written;
    ++m_written;
    return true;
  }
  CountLeft(count, severity);
  return false;
}

std::vector<ClientErrorLimiter::Summary> ClientErrorLimiter::EndPeriod(uint32_t seconds) {
  std::map<std::pair<std::string, std::string>, Count> clients;
  std::map<std::string, Count> others;
  {
    // The lock covers just the swap and the reset, so threads that log do not wait while the
    // summary texts are built.
    std::lock_guard<std::mutex> guard(m_mutex);
    clients.swap(m_clients);
    others.swap(m_others);
    m_written = 0;
  }
  std::vector<Summary> summaries;
  const std::string period = PeriodWords(seconds);
  for (const auto& [key, count] : clients) {
    if (count.left == 0) continue;
    summaries.push_back({key.second, count.severity,
                         std::to_string(count.left) + " more error message(s) from query client " +
                             LoggedClientText(key.first) + " " + period + " were not logged."});
  }
  for (const auto& [project, count] : others) {
    summaries.push_back({project, count.severity,
                         std::to_string(count.left) + " more error message(s) from other query clients " + period +
                             " were not logged."});
  }
  return summaries;
}

ClientErrorLimiter& ClientErrors() {
  static ClientErrorLimiter limiter;
  return limiter;
}

// Keeps the previous mark so that nested objects work like a stack. They must be destroyed on the
// same thread in reverse order, or the mark would point to a dead address.
ServingClient::ServingClient(std::string address) : m_address(std::move(address)), m_outer(t_client) {
  t_client = &m_address;
}

ServingClient::~ServingClient() { t_client = m_outer; }

const std::string* ServingClient::Current() { return t_client; }

bool AdmitLogMessage(uint32_t severity, const std::string& project) {
  const std::string* client = ServingClient::Current();
  // Threads that serve no client, and severities outside the range from warning to fatal error,
  // bypass the limiter and use up no share.
  if (client == nullptr || severity < kWarning || severity > kFatalError) return true;
  return ClientErrors().Admit(*client, project, severity);
}

void WriteClientErrorSummaries() {
  VornLog* log = VornLog::GetLog();
  // Leaves before EndPeriod, so without a log the counts are kept instead of being cleared unseen.
  if (log == nullptr) return;
  for (const ClientErrorLimiter::Summary& summary : ClientErrors().EndPeriod(log->GetSummarySeconds())) {
    log->WriteFormattedMessage(summary.severity, summary.project, 1, summary.text);
  }
}

std::string LoggedClientText(const std::string& text, size_t bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    // Length 0 marks a byte that starts no valid character; it is escaped alone and the loop moves
    // on by one byte.
    const size_t length = c >= 0x80 ? Utf8Length(text, at) : 1;
    std::string piece;
    if (length > 1) {
      piece = text.substr(at, length);
    } else if (c == '\\') {
      piece = "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      piece = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    } else {
      piece = std::string(1, static_cast<char>(c));
    }
    // The limit applies to the text as written: an invalid byte takes four, so 20 of them at the
    // default of 64 give 16 escapes and then the note of 20 bytes. The note itself is not counted.
    if (out.size() + piece.size() > bytes) break;
    out += piece;
    at += std::max<size_t>(length, 1);
  }
  if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace vorn::tarvind
