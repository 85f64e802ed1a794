// Set operations over result sets the size of a large textbase: the
// search library combines its sets block by block, so the per-block
// operations and scans are what a query pays for.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "support/util/bit_array.h"

namespace {

// `blocks` blocks with about `percent` percent of their bits set.
std::vector<std::unique_ptr<CVornFixedBitArray>> MakeSet(int blocks, int percent, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 99);
  std::vector<std::unique_ptr<CVornFixedBitArray>> set;
  for (int b = 0; b < blocks; ++b) {
    auto block = std::make_unique<CVornFixedBitArray>();
    for (int i = 0; i < CVornFixedBitArray::BLOCK_BITS; ++i)
      if (d(rng) < percent) block->SetAt(i, 1);
    set.push_back(std::move(block));
  }
  return set;
}

constexpr int kBlocks = 64;  // about a million texts

void BM_BlockAnd(benchmark::State& state) {
  const auto a = MakeSet(kBlocks, 30, 1), b = MakeSet(kBlocks, 30, 2);
  auto work = MakeSet(kBlocks, 0, 3);
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; ++i) {
      *work[i] = *a[i];
      *work[i] &= *b[i];
    }
    benchmark::DoNotOptimize(work.front()->GetData());
  }
  state.SetBytesProcessed(state.iterations() * kBlocks * CVornFixedBitArray::BLOCK_BYTES);
}
BENCHMARK(BM_BlockAnd);

void BM_BlockOr(benchmark::State& state) {
  const auto a = MakeSet(kBlocks, 30, 1), b = MakeSet(kBlocks, 30, 2);
  auto work = MakeSet(kBlocks, 0, 3);
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; ++i) {
      *work[i] = *a[i];
      *work[i] |= *b[i];
    }
    benchmark::DoNotOptimize(work.front()->GetData());
  }
  state.SetBytesProcessed(state.iterations() * kBlocks * CVornFixedBitArray::BLOCK_BYTES);
}
BENCHMARK(BM_BlockOr);

void BM_BlockCount(benchmark::State& state) {
  const auto a = MakeSet(kBlocks, 30, 1);
  for (auto _ : state) {
    int64_t total = 0;
    for (const auto& block : a) total += block->GetTrueCount();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * kBlocks * CVornFixedBitArray::BLOCK_BYTES);
}
BENCHMARK(BM_BlockCount);

// Walking every text of a sparse and of a dense set with GetFirst/GetNext.
void BM_BlockWalk(benchmark::State& state) {
  const auto a = MakeSet(kBlocks, static_cast<int>(state.range(0)), 4);
  int64_t visited = 0;
  for (auto _ : state) {
    for (const auto& block : a)
      for (int32_t n = block->GetFirst(); n >= 0; n = block->GetNext(n)) ++visited;
    benchmark::DoNotOptimize(visited);
  }
  state.SetItemsProcessed(visited);
}
BENCHMARK(BM_BlockWalk)->Arg(1)->Arg(50);

void BM_GrowableAndMinus(benchmark::State& state) {
  const int32_t bits = kBlocks * CVornFixedBitArray::BLOCK_BITS;
  CVornBitArray a(bits), b(bits);
  std::mt19937 rng(5);
  for (int i = 0; i < bits / 4; ++i) {
    a.SetAt(static_cast<int32_t>(rng() % bits), 1);
    b.SetAt(static_cast<int32_t>(rng() % bits), 1);
  }
  for (auto _ : state) {
    CVornBitArray r = (a & b) - b;
    benchmark::DoNotOptimize(r.GetData());
  }
}
BENCHMARK(BM_GrowableAndMinus);

}  // namespace

BENCHMARK_MAIN();
