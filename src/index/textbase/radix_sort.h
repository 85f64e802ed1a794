#pragma once
// Sorting of 64-bit keys (the occurrence records of the word index) by
// least-significant-digit radix: 11-bit digits, a digit that is the same in
// every key is passed over. Linear in the number of keys; small arrays go
// to std::sort, where the counting would cost more than it saves. Equal
// keys are equal values, so the result is the same as any other sort's.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vorn::textbase {

inline void RadixSortKeys(std::vector<uint64_t>& keys) {
  constexpr unsigned kBits = 11;
  constexpr size_t kDigits = size_t{1} << kBits;
  constexpr size_t kSmall = 512;
  if (keys.size() < kSmall) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  // Which bits vary at all: digits above the highest varying bit and digits
  // with no varying bit are skipped.
  uint64_t all_or = 0, all_and = ~uint64_t{0};
  for (const uint64_t k : keys) {
    all_or |= k;
    all_and &= k;
  }
  const uint64_t varying = all_or ^ all_and;
  std::vector<uint64_t> other(keys.size());
  std::array<size_t, kDigits> counts;
  for (unsigned shift = 0; shift < 64; shift += kBits) {
    if (((varying >> shift) & (kDigits - 1)) == 0) continue;
    counts.fill(0);
    for (const uint64_t k : keys) ++counts[(k >> shift) & (kDigits - 1)];
    size_t sum = 0;
    for (size_t& c : counts) {
      const size_t n = c;
      c = sum;
      sum += n;
    }
    for (const uint64_t k : keys) other[counts[(k >> shift) & (kDigits - 1)]++] = k;
    keys.swap(other);
  }
}

}  // namespace vorn::textbase
