#pragma once
// Checks every fuzz target of the system's decoders makes: a failed
// property aborts with its text, and an input that takes more than a second
// per kilobyte (at least one second) aborts as slow, so that libFuzzer keeps
// it as a failure.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace vorn_fuzz {

inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

class SlownessCheck {
 public:
  explicit SlownessCheck(size_t bytes) : m_bytes(bytes), m_start(std::chrono::steady_clock::now()) {}
  ~SlownessCheck() {
    const double allowed = m_bytes < 1024 ? 1.0 : static_cast<double>(m_bytes) / 1024.0;
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    if (took <= allowed) return;
    std::fprintf(stderr, "slow input: %zu bytes took %.2f s (allowed %.2f s)\n", m_bytes, took, allowed);
    std::abort();
  }
  SlownessCheck(const SlownessCheck&) = delete;
  SlownessCheck& operator=(const SlownessCheck&) = delete;

 private:
  size_t m_bytes;
  std::chrono::steady_clock::time_point m_start;
};

}  // namespace vorn_fuzz
