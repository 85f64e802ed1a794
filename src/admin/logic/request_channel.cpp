/*
 * Pairs replies with requests purely by their order in the stream, so replies owed to abandoned
 * requests are used up before the current one is served.
 */
#include "admin/logic/request_channel.h"

namespace vorn::brennick {

using vorn::message::DecodeStatus;

void RequestChannel::Reset() {
  m_stream = vorn::message::MessageStream();
  // The ticket counter is not reset, so a ticket from an earlier connection is not given out again
  // on the new one.
  m_outstanding = false;
  m_owed = 0;
}

bool RequestChannel::Begin(uint64_t& ticket) {
  if (m_outstanding) return false;
  m_outstanding = true;
  ticket = ++m_ticket;
  return true;
}

void RequestChannel::Abandon() {
  if (!m_outstanding) return;
  m_outstanding = false;
  ++m_owed;
}

std::vector<RequestChannel::Reply> RequestChannel::Feed(std::string_view bytes) {
  std::vector<Reply> replies;
  m_stream.Append(bytes);
  for (;;) {
    vorn::message::DecodedMessage next = m_stream.Next();
    if (next.status != DecodeStatus::kComplete) break;
    if (m_owed > 0) {
      --m_owed;  // the late answer to a request given up
      continue;
    }
    if (!m_outstanding) continue;  // nobody asked: nothing to deliver it to
    m_outstanding = false;
    replies.push_back(Reply{m_ticket, std::move(next.message)});
  }
  return replies;
}

}  // namespace vorn::brennick
