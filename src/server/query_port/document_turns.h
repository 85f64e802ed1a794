#pragma once
// Turns for building document answers (query type 3). A shown document
// costs a few times its size while it is parsed, marked and sent (a 4 MB
// page gives an answer of some 19 MB), so the documents built at once are
// bounded twice: in number (the turns) and in the bytes of the large
// documents. Small documents (up to 1 MB) are bounded by the turns alone,
// and one turn is theirs and for documents whose size is not known yet:
// a visitor's small page is not held behind other visitors' large ones.
//
// How a document gets its turn, without a query thread ever waiting for
// one:
//   1. The request waits in the scheduler's document lane (a bounded
//      waiting room of its own, query_scheduler.h) until a turn is free.
//      Its size is not known yet: only the stored result list and the
//      document's record tell it. A request whose client has gone (its
//      connection reset) is dropped, not served.
//   2. On its query thread it loads the list, looks the document's record
//      up and asks for the document's bytes (SchedulableTask::
//      TakeDocumentBytes). A small document holds them at once; a large one
//      when a large turn is free and its bytes fit beside the large ones
//      held, or none is held (a document larger than the bound is built
//      alone). It holds them until its answer is sent, and builds the page.
//   3. When they do not fit (only a large document can fail), it writes
//      nothing, hands its socket and its request to a new task that goes
//      back to the document lane with the size now known (SchedulableTask::
//      WaitForDocumentBytes), and its thread is free at once. Those large
//      documents wait in queues of their own, one per client, served in
//      turn; the next in turn holds back the other large ones until its
//      bytes fit, and a document that learns it is large while they wait
//      joins them, so a large document is never passed over for good.
//      The bytes are taken for it before it starts again, and its second
//      run goes straight on.
//
// A document known to be large before it starts (the scheduler remembers
// the size each request learned: the same request again, as a visitor's
// loop sends it, is known large) waits with the sized ones from the
// start, and never takes the kept turn even for a moment.
//
// While large documents are built, the kept turn does not count against
// the threads the heavy lanes leave to plain requests (query_scheduler.h): on a small pool (two to four
// threads) those are all the heavy lanes have, and a large document or an
// expensive search would otherwise hold the only thread a small document
// could use. On a pool of one thread nothing can be kept: every request
// waits for the one thread.
//
// This class keeps the count; the scheduler's lock guards it (it is not
// thread-safe itself).
#include <cstdint>

namespace vorn::tarvind {

class DocumentTurns {
 public:
  static constexpr int kConcurrentDocuments = 4;
  // The large documents built at once weigh at most this much (their
  // answers some five times it): four pages of 4 MB, or one page of any
  // size alone.
  static constexpr uint64_t kDocumentBytes = 16u << 20;
  // A document of at most this many bytes is small: its answer is built in
  // a moment, and it never waits for bytes.
  static constexpr uint64_t kSmallDocumentBytes = 1u << 20;

  explicit DocumentTurns(int turns = kConcurrentDocuments, uint64_t bytes = kDocumentBytes,
                         uint64_t small = kSmallDocumentBytes)
      : m_turns(turns < 1 ? 1 : turns), m_bytesLimit(bytes), m_small(small) {}

  bool IsLarge(uint64_t bytes) const { return bytes > m_small; }
  // Large documents take at most this many turns: with more than one turn,
  // one is always left to documents whose size is not known yet and to
  // small ones, so a small document never waits behind large ones.
  int LargeTurns() const { return m_turns > 1 ? m_turns - 1 : 1; }

  // Whether a document whose size is not known yet may start: a turn is
  // free.
  bool CanStartUnknown() const { return m_running < m_turns; }
  // Whether a document of `bytes` may start: a turn is free, and for a
  // large one a large turn and its bytes.
  bool CanStart(uint64_t bytes) const {
    return m_running < m_turns && (!IsLarge(bytes) || (m_large < LargeTurns() && Fits(bytes)));
  }
  // Whether `bytes` more of large documents may be held now (or nothing
  // large is held: a larger one goes alone).
  bool Fits(uint64_t bytes) const {
    return m_heldLarge == 0 || (bytes <= m_bytesLimit && m_heldLarge <= m_bytesLimit - bytes);
  }

  // A document starts, holding `bytes` (0 while its size is unknown).
  void Start(uint64_t bytes) {
    ++m_running;
    Add(bytes);
  }
  // A running document that holds `held` bytes comes to need `bytes`: true
  // when it may hold them (a small size always; a large one when a large
  // turn is free, or it has one, and its bytes fit beside the other large
  // ones, or it is their only holder).
  bool Resize(uint64_t held, uint64_t bytes) {
    if (IsLarge(bytes)) {
      if (!IsLarge(held) && m_large >= LargeTurns()) return false;
      const uint64_t others = m_heldLarge - (IsLarge(held) ? held : 0);
      if (others != 0 && !(bytes <= m_bytesLimit && others <= m_bytesLimit - bytes)) return false;
    }
    Remove(held);
    Add(bytes);
    return true;
  }
  // A document ends, giving back its turn and the bytes it held.
  void End(uint64_t held) {
    --m_running;
    Remove(held);
  }

  int Running() const { return m_running; }
  int LargeRunning() const { return m_large; }
  uint64_t BytesHeld() const { return m_held; }
  int Turns() const { return m_turns; }

 private:
  void Add(uint64_t bytes) {
    m_held += bytes;
    if (!IsLarge(bytes)) return;
    ++m_large;
    m_heldLarge += bytes;
  }
  void Remove(uint64_t bytes) {
    m_held -= bytes;
    if (!IsLarge(bytes)) return;
    --m_large;
    m_heldLarge -= bytes;
  }

  const int m_turns;
  const uint64_t m_bytesLimit;
  const uint64_t m_small;
  int m_running = 0;
  int m_large = 0;  // running large documents
  uint64_t m_held = 0;
  uint64_t m_heldLarge = 0;
};

}  // namespace vorn::tarvind
