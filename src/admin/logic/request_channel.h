#pragma once
// The client's side of the one-request-at-a-time exchange, without any
// socket: the bytes of the connection go in, and the one reply that belongs
// to the request outstanding comes out.
//
// A request given up (its window timed out or closed) stays owed a reply by
// the server; the channel counts it, and each such request takes exactly
// one whole reply out of the stream and drops it, so a late reply is never
// read as the answer to a newer request. Replies may arrive in any pieces
// and several in one read.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "message/message_stream.h"
#include "message/message_types.h"

namespace vorn::brennick {

class RequestChannel {
 public:
  using Message = vorn::message::CVornAbstractTypeTransaction;

  // A new connection: nothing outstanding, nothing owed.
  void Reset();

  // Marks a request as sent; false (nothing changes) while one is
  // outstanding. The ticket names the request in Feed's answers.
  bool Begin(uint64_t& ticket);
  bool Outstanding() const { return m_outstanding; }
  // The outstanding request is given up: its reply will be dropped.
  void Abandon();
  // Replies still owed to requests that were given up.
  int Owed() const { return m_owed; }

  struct Reply {
    uint64_t ticket = 0;
    std::unique_ptr<Message> message;  // null when the bytes decoded to no object
  };
  // Appends received bytes; returns the reply to the outstanding request
  // when it has come whole (at most one: the server answers one request
  // with one reply; anything else is dropped).
  std::vector<Reply> Feed(std::string_view bytes);
  // The bytes can no longer be followed (an unknown code or a damaged
  // length): the connection is of no further use.
  bool Broken() const { return m_stream.Broken(); }

 private:
  vorn::message::MessageStream m_stream;
  bool m_outstanding = false;
  uint64_t m_ticket = 0;
  int m_owed = 0;
};

}  // namespace vorn::brennick
