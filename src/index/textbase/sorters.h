#pragma once
// The two sorters of the indexing passes: an external sorter that spreads
// fixed-size records over buckets (spilling each bucket to its own file in
// the run's temporary folder), and a sorter that keeps records in memory.
// Both sort stably, so equal records keep the order in which they came and
// a run over the same input always writes the same bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index/textbase/file_io.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

// Strict weak order over two records.
using RecordLess = std::function<bool(const uint8_t* a, const uint8_t* b)>;
// Receives each record in order, then nullptr once at the end.
using RecordSink = std::function<void(const uint8_t* record)>;

// Run codes of the three ways a bucket sorter can fail.
struct SorterCodes {
  int create = kRunCodeSorterCreate;
  int put = kRunCodeSorterPut;
  int drain = kRunCodeSorterDrain;
};

class BucketSorter {
 public:
  using Codes = SorterCodes;
  static constexpr size_t kDefaultBufferRecords = 1280;

  // Bucket files ("tmp<sorter>.<bucket>") are made exclusively in the run
  // folder the first time a bucket's buffer fills.
  BucketSorter(TextbaseFiles& files, size_t record_size, unsigned bucket_count,
               size_t buffer_records = kDefaultBufferRecords, Codes codes = {});
  // Closes and removes every bucket file.
  ~BucketSorter();
  BucketSorter(const BucketSorter&) = delete;
  BucketSorter& operator=(const BucketSorter&) = delete;

  size_t RecordSize() const { return m_recordSize; }
  unsigned BucketCount() const { return static_cast<unsigned>(m_buckets.size()); }
  uint64_t Total() const { return m_total; }

  // Appends a record to a bucket; false (nothing put) for a bucket number at
  // or above the count. A spill that cannot be written is fatal (put code).
  bool PutRecord(unsigned bucket, const void* record);
  // Every record of the bucket, in the order put; the bucket is emptied and
  // its file removed. A read-back failure is fatal (drain code).
  std::vector<uint8_t> TakeBucket(unsigned bucket);
  // Bucket by bucket: sorts the records with `less` and hands them to
  // `sink`; after the last bucket sink(nullptr). Empties the sorter.
  void DrainBucketSorter(const RecordLess& less, const RecordSink& sink);

 private:
  struct Bucket {
    std::vector<uint8_t> buffer;
    File file;
    std::string path;
    uint64_t fileBytes = 0;
  };
  void Spill(unsigned bucket);

  TextbaseFiles& m_files;
  size_t m_recordSize;
  size_t m_bufferRecords;
  Codes m_codes;
  unsigned m_serial;
  std::vector<Bucket> m_buckets;
  uint64_t m_total = 0;
};

class MemorySorter {
 public:
  explicit MemorySorter(size_t record_size) : m_recordSize(record_size) {}
  size_t Count() const { return m_recordSize == 0 ? 0 : m_data.size() / m_recordSize; }
  void AddRecord(const void* record);
  // Sorts with `less`, hands each record to `sink`, then sink(nullptr);
  // frees everything.
  void DrainMemorySorter(const RecordLess& less, const RecordSink& sink);

 private:
  size_t m_recordSize;
  std::vector<uint8_t> m_data;
};

// The occurrence keys of the sorting pass, gathered per bucket. Keys are
// kept in memory, in chunks of a pool shared by all buckets, up to a bound
// over all buckets together; only when a run outgrows it are the keys held
// so far written to the buckets' run files ("tmp<sorter>.<bucket>" in the
// run folder) and the chunks reused. A run that fits the bound writes
// nothing. Take gives back a bucket's keys in the order they were put.
class KeyBuckets {
 public:
  using Codes = SorterCodes;
  // A bound a small machine lives with; a larger collection spills.
  static constexpr size_t kDefaultMemoryBound = size_t{64} << 20;
  static constexpr size_t kDefaultChunkKeys = 4096;
  static constexpr size_t kSlabBytes = size_t{2} << 20;

  KeyBuckets(TextbaseFiles& files, unsigned bucket_count, size_t memory_bound = kDefaultMemoryBound,
             size_t chunk_keys = kDefaultChunkKeys, Codes codes = {});
  // Closes and removes every run file.
  ~KeyBuckets();
  KeyBuckets(const KeyBuckets&) = delete;
  KeyBuckets& operator=(const KeyBuckets&) = delete;

  unsigned BucketCount() const { return static_cast<unsigned>(m_buckets.size()); }
  uint64_t Total() const { return m_total; }
  // Bytes written to run files so far (0 while everything fits the bound).
  uint64_t SpilledBytes() const { return m_spilled; }

  // Appends a key to a bucket (the bucket number must be below the count).
  // A run file that cannot be made or written is fatal.
  void Put(unsigned bucket, uint64_t key) {
    Bucket& b = m_buckets[bucket];
    if (b.fill == m_chunkKeys) NewChunk(b);
    b.chunks.back()[b.fill++] = key;
    ++m_total;
  }
  // Every key of the bucket in the order put, in out[0, count) (out grows
  // when too small and is never shrunk, so a caller's buffer serves every
  // bucket); the count is returned. The bucket is emptied, its chunks go
  // back to the pool and its file is removed. A failed read is fatal.
  size_t Take(unsigned bucket, std::vector<uint64_t>& out);

 private:
  struct Bucket {
    std::vector<uint64_t*> chunks;
    size_t fill = 0;  // keys in the last chunk (chunk size: none or full)
    File file;
    std::string path;
    uint64_t fileKeys = 0;
  };
  void NewChunk(Bucket& b);
  void SpillAll();
  void Spill(unsigned bucket);
  void Release(Bucket& b);
  size_t HeldKeys(const Bucket& b) const;

  TextbaseFiles& m_files;
  size_t m_chunkKeys;
  size_t m_chunkLimit;  // chunks the memory bound allows
  Codes m_codes;
  unsigned m_serial;
  std::vector<Bucket> m_buckets;
  struct FreeSlab {
    void operator()(uint64_t* slab) const;
  };
  std::vector<std::unique_ptr<uint64_t[], FreeSlab>> m_slabs;
  size_t m_slabChunks;     // chunks a slab holds
  size_t m_chunks = 0;     // chunks carved so far
  size_t m_carved = 0;     // chunks carved from the last slab
  std::vector<uint64_t*> m_free;
  uint64_t m_total = 0;
  uint64_t m_spilled = 0;
};

// Sorts `count` records of `record_size` bytes held in `data` stably by
// `less`; the result is a list of record offsets into `data`.
std::vector<size_t> SortedRecordOffsets(const uint8_t* data, size_t count, size_t record_size, const RecordLess& less);

}  // namespace vorn::textbase
