#pragma once
// The two sorters of the indexing passes: an external sorter that spreads
// fixed-size records over buckets (spilling each bucket to its own file in
// the run's temporary folder), and a sorter that keeps records in memory.
// Both sort stably, so equal records keep the order in which they came and
// a run over the same input always writes the same bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Sorts `count` records of `record_size` bytes held in `data` stably by
// `less`; the result is a list of record offsets into `data`.
std::vector<size_t> SortedRecordOffsets(const uint8_t* data, size_t count, size_t record_size, const RecordLess& less);

}  // namespace vorn::textbase
