#pragma once
// Turns for building document answers. A shown document costs about its
// size again while it is parsed and marked (a 50 MB page some 60 MB), so
// documents shown at once would add up without bound: at most a fixed
// number are built at a time, and a request past them waits for a turn,
// for a bounded time.
//
// Thread-safe; one object serves the whole process (Shared()).
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vorn::tarvind {

class DocumentTurns {
 public:
  static constexpr int kConcurrentDocuments = 4;
  static constexpr std::chrono::seconds kTurnWait{60};

  explicit DocumentTurns(int turns = kConcurrentDocuments) : m_free(turns) {}

  // A turn, held for the holder's life; Held() is false when none came
  // within the wait.
  class Turn {
   public:
    Turn(DocumentTurns& turns, std::chrono::milliseconds wait) : m_turns(turns), m_held(turns.Take(wait)) {}
    ~Turn() {
      if (m_held) m_turns.Give();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool Held() const { return m_held; }

   private:
    DocumentTurns& m_turns;
    const bool m_held;
  };

  static DocumentTurns& Shared();

  int Free() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_free;
  }

 private:
  bool Take(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_given.wait_for(guard, wait, [this] { return m_free > 0; })) return false;
    --m_free;
    return true;
  }
  void Give() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ++m_free;
    }
    m_given.notify_one();
  }

  mutable std::mutex m_lock;
  std::condition_variable m_given;
  int m_free;
};

}  // namespace vorn::tarvind
