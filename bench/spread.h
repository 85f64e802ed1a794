#pragma once
// The median and range of the figures of several rounds: the benchmarks
// that run beside a peer in interleaved rounds report these, since one
// round on a shared machine is mostly its load.
#include <algorithm>
#include <cstddef>
#include <vector>

struct Spread {
  double median, low, high;
};

// Of at least one value.
inline Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}
