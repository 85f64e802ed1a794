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

// Sorts keys[0, n), with scratch[0, n) as the second buffer; returns the
// buffer that holds the sorted keys (keys or scratch). Neither is
// allocated here, so a caller sorting many arrays reuses both.
inline uint64_t* RadixSortKeys(uint64_t* keys, uint64_t* scratch, size_t n) {
  constexpr unsigned kBits = 11;
  constexpr size_t kDigits = size_t{1} << kBits;
  constexpr size_t kSmall = 512;
  if (n < kSmall) {
    std::sort(keys, keys + n);
    return keys;
  }
  // Which bits vary at all: digits above the highest varying bit and digits
  // with no varying bit are skipped.
  uint64_t all_or = 0, all_and = ~uint64_t{0};
  for (size_t i = 0; i < n; ++i) {
    all_or |= keys[i];
    all_and &= keys[i];
  }
  const uint64_t varying = all_or ^ all_and;
  std::array<size_t, kDigits> counts;
  for (unsigned shift = 0; shift < 64; shift += kBits) {
    if (((varying >> shift) & (kDigits - 1)) == 0) continue;
    counts.fill(0);
    for (size_t i = 0; i < n; ++i) ++counts[(keys[i] >> shift) & (kDigits - 1)];
    size_t sum = 0;
    for (size_t& c : counts) {
      const size_t count = c;
      c = sum;
      sum += count;
    }
    for (size_t i = 0; i < n; ++i) scratch[counts[(keys[i] >> shift) & (kDigits - 1)]++] = keys[i];
    std::swap(keys, scratch);
  }
  return keys;
}

inline void RadixSortKeys(std::vector<uint64_t>& keys) {
  std::vector<uint64_t> other(keys.size() < 512 ? 0 : keys.size());
  if (RadixSortKeys(keys.data(), other.data(), keys.size()) != keys.data()) keys.swap(other);
}

}  // namespace vorn::textbase
