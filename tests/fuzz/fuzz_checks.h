#pragma once
// Checks every fuzz target of the system's decoders makes: a failed
// property aborts with its text, and an input that takes more than a second
// per kilobyte (at least one second) aborts as slow, so that libFuzzer keeps
// it as a failure. Time is the processor time of the process, so a machine
// busy with other work does not make an input slow.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vorn_fuzz {

inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

class SlownessCheck {
 public:
  explicit SlownessCheck(size_t bytes) : m_bytes(bytes), m_start(std::clock()) {}
  ~SlownessCheck() {
    const double allowed = m_bytes < 1024 ? 1.0 : static_cast<double>(m_bytes) / 1024.0;
    const double took = static_cast<double>(std::clock() - m_start) / CLOCKS_PER_SEC;
    if (took <= allowed) return;
    std::fprintf(stderr, "slow input: %zu bytes took %.2f s (allowed %.2f s)\n", m_bytes, took, allowed);
    std::abort();
  }
  SlownessCheck(const SlownessCheck&) = delete;
  SlownessCheck& operator=(const SlownessCheck&) = delete;

 private:
  size_t m_bytes;
  std::clock_t m_start;
};

}  // namespace vorn_fuzz
