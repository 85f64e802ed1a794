#pragma once
// Turns for building document answers (query type 3). A shown document
// costs a few times its size while it is parsed, marked and sent (a 4 MB
// page gives an answer of some 19 MB), so the documents built at once are
// bounded twice: in number (the turns) and in the bytes of the documents
// themselves.
//
// How a document gets its turn, without a query thread ever waiting for
// one:
//   1. The request waits in the scheduler's document lane (a bounded
//      waiting room of its own, query_scheduler.h) until a turn is free and
//      the bytes held are below the bound. Its size is not known yet: only
//      the stored result list and the document's record tell it.
//   2. On its query thread it loads the list, looks the document's record
//      up and asks for the document's bytes (SchedulableTask::
//      TakeDocumentBytes). When they fit beside the bytes held, or nothing
//      else is held (a document larger than the bound is built alone), it
//      holds them until its answer is sent, and builds the page.
//   3. When they do not fit, it writes nothing, hands its socket and its
//      request to a new task that goes back to the document lane with the
//      size now known (SchedulableTask::WaitForDocumentBytes), and its
//      thread is free at once. Those documents wait first in line, in the
//      order they came back: none of unknown size starts while one waits,
//      so a large document is never passed over for good by small ones.
//      The bytes are taken for it before it starts again, and its second
//      run goes straight on.
//
// This class keeps the count; the scheduler's lock guards it (it is not
// thread-safe itself).
#include <cstdint>

namespace vorn::tarvind {

class DocumentTurns {
 public:
  static constexpr int kConcurrentDocuments = 4;
  // The documents built at once weigh at most this much (their answers
  // some five times it): four pages of 4 MB, or one page of any size alone.
  static constexpr uint64_t kDocumentBytes = 16u << 20;

  explicit DocumentTurns(int turns = kConcurrentDocuments, uint64_t bytes = kDocumentBytes)
      : m_turns(turns < 1 ? 1 : turns), m_bytesLimit(bytes) {}

  // Whether a document whose size is not known yet may start: a turn is
  // free and some bytes are.
  bool CanStartUnknown() const { return m_running < m_turns && m_held < m_bytesLimit; }
  // Whether a document of `bytes` may start: a turn is free and its bytes
  // fit (or nothing is held: a larger one goes alone).
  bool CanStart(uint64_t bytes) const { return m_running < m_turns && Fits(bytes); }
  // Whether `bytes` more may be held now.
  bool Fits(uint64_t bytes) const { return m_held == 0 || (bytes <= m_bytesLimit && m_held <= m_bytesLimit - bytes); }

  // A document starts, holding `bytes` (0 while its size is unknown).
  void Start(uint64_t bytes) {
    ++m_running;
    m_held += bytes;
  }
  // A running document that holds `held` bytes comes to need `bytes`:
  // true when it may hold them (less, or more that fit beside the others,
  // or more while it is the only holder).
  bool Resize(uint64_t held, uint64_t bytes) {
    if (bytes > held && m_held != held && !Fits(bytes - held)) return false;
    m_held = m_held - held + bytes;
    return true;
  }
  // A document ends, giving back its turn and the bytes it held.
  void End(uint64_t held) {
    --m_running;
    m_held -= held;
  }

  int Running() const { return m_running; }
  uint64_t BytesHeld() const { return m_held; }
  int Turns() const { return m_turns; }

 private:
  const int m_turns;
  const uint64_t m_bytesLimit;
  int m_running = 0;
  uint64_t m_held = 0;
};

}  // namespace vorn::tarvind
