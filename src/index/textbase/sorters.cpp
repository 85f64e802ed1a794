/*
 * Provides three ways to collect data for sorting. BucketSorter buffers fixed-size records per
 * bucket and moves full buffers to a run file for that bucket; KeyBuckets does the same for 64-bit
 * keys, but its buckets draw chunks from one pool and spill together when the pool is used up;
 * MemorySorter stays in memory. Draining sorts each bucket by itself and passes the buckets on in
 * number order, so the output is sorted overall only if the caller's bucket choice follows the
 * sort order. KeyBuckets hands its keys back unsorted.
 */
#include "index/textbase/sorters.h"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "platform/error_text.h"
#include "platform/file_system.h"

namespace vorn::textbase {

using vorn::platform::ErrorText;

namespace {
// Both spilling classes draw from this counter, so their run files do not collide within the
// process: "tmp3.7" is bucket 7 of sorter 3.
std::atomic<unsigned> g_sorterSerial{0};

// Makes bucket `bucket`'s run file of sorter `serial` ("tmp<serial>.<bucket>"
// in the run folder) unless it is open already; failing is fatal (`code`).
void OpenRunFile(TextbaseFiles& files, unsigned serial, unsigned bucket, int code, File& file, std::string& path) {
  if (file.IsOpen()) return;
  char name[40];
  std::snprintf(name, sizeof name, "tmp%u.%u", serial, bucket);
  file = files.CreateRunFile(name);
  if (!file.IsOpen()) {
    // Saved first, because building the message may change errno.
    const int err = errno;
    Fatal(files.Sink(), kLevelFatal,
          Format("Cannot create sort file '%s/%s':\n%s\n", files.RunFolder().c_str(), name, ErrorText(err).c_str()),
          code);
  }
  // Set only once the file exists, so an empty path tells RemoveRunFile that there is nothing to
  // remove.
  path = files.RunFolder() + "/" + name;
}

// Closes and removes a run file (nothing when none was made).
void RemoveRunFile(File& file, std::string& path) {
  if (path.empty()) return;
  file.Close();
  vorn::platform::Files().Remove(path);
  path.clear();
}
}

// A record size or buffer size of 0 becomes 1; the record size is later used as a divisor.
BucketSorter::BucketSorter(TextbaseFiles& files, size_t record_size, unsigned bucket_count, size_t buffer_records,
                           Codes codes)
    : m_files(files),
      m_recordSize(record_size == 0 ? 1 : record_size),
      m_bufferRecords(buffer_records == 0 ? 1 : buffer_records),
      m_codes(codes),
      m_serial(g_sorterSerial.fetch_add(1)),
      m_buckets(bucket_count) {}

// Covers buckets that were never taken, for example when a fatal exception ends the run early.
BucketSorter::~BucketSorter() {
  for (Bucket& b : m_buckets) RemoveRunFile(b.file, b.path);
}

void BucketSorter::Spill(unsigned bucket) {
  Bucket& b = m_buckets[bucket];
  OpenRunFile(m_files, m_serial, bucket, m_codes.create, b.file, b.path);
  if (!WriteAt(b.file.Fd(), b.fileBytes, b.buffer.data(), b.buffer.size())) {
    WriteFailedAt(m_files.Sink(), b.path, errno, m_codes.put);
  }
  b.fileBytes += b.buffer.size();
  // clear keeps the capacity, so refilling the buffer needs no new allocation.
  b.buffer.clear();
}

bool BucketSorter::PutRecord(unsigned bucket, const void* record) {
  if (bucket >= m_buckets.size()) return false;
  Bucket& b = m_buckets[bucket];
  // The spill waits for the next record: with room for 1000 records, the 1001st triggers it, and a
  // bucket of exactly 1000 never touches the disk.
  if (b.buffer.size() >= m_bufferRecords * m_recordSize) Spill(bucket);
  // Memory is reserved with the first record, so unused buckets cost none.
  if (b.buffer.capacity() == 0) b.buffer.reserve(m_bufferRecords * m_recordSize);
  const auto* p = static_cast<const uint8_t*>(record);
  b.buffer.insert(b.buffer.end(), p, p + m_recordSize);
  ++m_total;
  return true;
}

std::vector<uint8_t> BucketSorter::TakeBucket(unsigned bucket) {
  std::vector<uint8_t> out;
  if (bucket >= m_buckets.size()) return out;
  Bucket& b = m_buckets[bucket];
  out.resize(static_cast<size_t>(b.fileBytes) + b.buffer.size());
  if (b.fileBytes > 0) {
    const int64_t got = ReadAt(b.file.Fd(), 0, out.data(), static_cast<size_t>(b.fileBytes));
    if (got != static_cast<int64_t>(b.fileBytes)) {
      // A short read sets no errno, so EIO is reported in its place.
      const int err = got < 0 ? errno : EIO;
      Fatal(m_files.Sink(), kLevelFatal,
            Format("Cannot read back sort file '%s':\n%s\n", b.path.c_str(), ErrorText(err).c_str()),
            m_codes.drain);
    }
  }
  // The buffer holds the newest records, so placing it behind the file part restores the order of
  // arrival.
  if (!b.buffer.empty()) std::memcpy(out.data() + b.fileBytes, b.buffer.data(), b.buffer.size());
  m_total -= out.size() / m_recordSize;
  // Swapping with an empty vector gives the memory back, which clear would not do.
  std::vector<uint8_t>().swap(b.buffer);
  RemoveRunFile(b.file, b.path);
  b.fileBytes = 0;
  return out;
}

// The memory bound is turned into a number of chunks, at least one: 1 MB with chunks of 1024 keys
// (8 KB) allows 128.
KeyBuckets::KeyBuckets(TextbaseFiles& files, unsigned bucket_count, size_t memory_bound, size_t chunk_keys,
                       Codes codes)
    : m_files(files),
      m_chunkKeys(chunk_keys == 0 ? 1 : chunk_keys),
      m_chunkLimit(std::max<size_t>(1, memory_bound / (sizeof(uint64_t) * m_chunkKeys))),
      m_codes(codes),
      m_serial(g_sorterSerial.fetch_add(1)),
      m_buckets(bucket_count),
      m_slabChunks(std::max<size_t>(1, kSlabBytes / (sizeof(uint64_t) * m_chunkKeys))) {
  // fill counts the keys in the last chunk, so a bucket without chunks is marked as full and needs
  // a new chunk before it can take a key.
  for (Bucket& b : m_buckets) b.fill = m_chunkKeys;
}

// The slabs come from aligned_alloc and must be released with free, not delete.
void KeyBuckets::FreeSlab::operator()(uint64_t* slab) const { std::free(slab); }

KeyBuckets::~KeyBuckets() {
  for (Bucket& b : m_buckets) RemoveRunFile(b.file, b.path);
}

size_t KeyBuckets::HeldKeys(const Bucket& b) const {
  // Only the last chunk can be partly filled: three chunks of 1000 keys with fill 200 hold 2200.
  return b.chunks.empty() ? 0 : (b.chunks.size() - 1) * m_chunkKeys + b.fill;
}

// Chunks are carved from slabs of 2 MB, aligned so that the kernel may back
// each with one large page: filling the buckets then costs a page fault
// per slab instead of one per 4 KB.
void KeyBuckets::NewChunk(Bucket& b) {
  // With no free chunk, every carved chunk sits in some bucket, so spilling them all is sure to
  // refill the free list. Bucket b is emptied too and starts again with the chunk added below.
  if (m_free.empty() && m_chunks >= m_chunkLimit) SpillAll();
  if (m_free.empty()) {
    if (m_slabs.empty() || m_carved == m_slabChunks) {
      const size_t bytes = m_slabChunks * m_chunkKeys * sizeof(uint64_t);
      // aligned_alloc wants a size that is a multiple of the alignment. A single 3 MB chunk
      // therefore gets a 4 MB slab.
      const size_t rounded = (bytes + kSlabBytes - 1) / kSlabBytes * kSlabBytes;
      void* slab = std::aligned_alloc(kSlabBytes, rounded);
      if (slab == nullptr) throw std::bad_alloc();
      (void)::madvise(slab, rounded, MADV_HUGEPAGE);
      // m_slabs owns the memory; the buckets and the free list hold plain pointers into it, so a
      // slab must outlive its chunks.
      m_slabs.emplace_back(static_cast<uint64_t*>(slab));
      m_carved = 0;
    }
    m_free.push_back(m_slabs.back().get() + m_carved * m_chunkKeys);
    ++m_carved;
    ++m_chunks;
  }
  b.chunks.push_back(m_free.back());
  m_free.pop_back();
  b.fill = 0;
}

// The chunks return to the pool for use by any bucket; no memory is given back to the system here.
void KeyBuckets::Release(Bucket& b) {
  m_free.insert(m_free.end(), b.chunks.begin(), b.chunks.end());
  b.chunks.clear();
  b.fill = m_chunkKeys;
}

void KeyBuckets::SpillAll() {
  for (unsigned i = 0; i < m_buckets.size(); ++i) {
    // Skipping buckets without chunks avoids creating empty run files.
    if (!m_buckets[i].chunks.empty()) Spill(i);
  }
}

// The keys are read back by this process only, so they go out as they are
// in memory.
void KeyBuckets::Spill(unsigned bucket) {
  Bucket& b = m_buckets[bucket];
  OpenRunFile(m_files, m_serial, bucket, m_codes.create, b.file, b.path);
  for (size_t c = 0; c < b.chunks.size(); ++c) {
    const size_t keys = c + 1 == b.chunks.size() ? b.fill : m_chunkKeys;
    const size_t bytes = keys * sizeof(uint64_t);
    if (!WriteAt(b.file.Fd(), b.fileKeys * sizeof(uint64_t), b.chunks[c], bytes)) {
      WriteFailedAt(m_files.Sink(), b.path, errno, m_codes.put);
    }
    // Advanced after each chunk, since it gives the offset of the next write.
    b.fileKeys += keys;
    m_spilled += bytes;
  }
  Release(b);
}

// out grows when needed but never shrinks, so that it can be reused between buckets. Only the
// first returned number of keys are valid; what lies behind them is left from earlier use.
size_t KeyBuckets::Take(unsigned bucket, std::vector<uint64_t>& out) {
  if (bucket >= m_buckets.size()) return 0;
  Bucket& b = m_buckets[bucket];
  const size_t count = static_cast<size_t>(b.fileKeys) + HeldKeys(b);
  if (out.size() < count) out.resize(count);
  if (b.fileKeys > 0) {
    const size_t bytes = static_cast<size_t>(b.fileKeys) * sizeof(uint64_t);
    const int64_t got = ReadAt(b.file.Fd(), 0, out.data(), bytes);
    if (got != static_cast<int64_t>(bytes)) {
      const int err = got < 0 ? errno : EIO;
      Fatal(m_files.Sink(), kLevelFatal,
            Format("Cannot read back sort file '%s':\n%s\n", b.path.c_str(), ErrorText(err).c_str()),
            m_codes.drain);
    }
  }
  uint64_t* to = out.data() + b.fileKeys;
  for (size_t c = 0; c < b.chunks.size(); ++c) {
    const size_t keys = c + 1 == b.chunks.size() ? b.fill : m_chunkKeys;
    std::memcpy(to, b.chunks[c], keys * sizeof(uint64_t));
    to += keys;
  }
  // Must follow the copy, as the chunks may be handed to another bucket once they are released.
  Release(b);
  RemoveRunFile(b.file, b.path);
  b.fileKeys = 0;
  m_total -= count;
  return count;
}

// Sorts offsets instead of moving whole records. The stable sort keeps records that compare equal
// in their order of arrival.
std::vector<size_t> SortedRecordOffsets(const uint8_t* data, size_t count, size_t record_size, const RecordLess& less) {
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i * record_size;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return less(data + a, data + b); });
  return order;
}

void BucketSorter::DrainBucketSorter(const RecordLess& less, const RecordSink& sink) {
  for (unsigned i = 0; i < m_buckets.size(); ++i) {
    const std::vector<uint8_t> records = TakeBucket(i);
    const size_t count = records.size() / m_recordSize;
    // The pointer given to the sink is valid only while this bucket is being drained; records is
    // freed before the next one is taken.
    for (size_t off : SortedRecordOffsets(records.data(), count, m_recordSize, less)) sink(records.data() + off);
  }
  // The null record marks the end and is sent once, even when there were no records.
  sink(nullptr);
}

void MemorySorter::AddRecord(const void* record) {
  const auto* p = static_cast<const uint8_t*>(record);
  m_data.insert(m_data.end(), p, p + m_recordSize);
}

void MemorySorter::DrainMemorySorter(const RecordLess& less, const RecordSink& sink) {
  const std::vector<uint8_t> data = std::move(m_data);
  // A moved-from vector has no guaranteed content; clearing it leaves the sorter empty and ready
  // for new records.
  m_data.clear();
  for (size_t off : SortedRecordOffsets(data.data(), data.size() / m_recordSize, m_recordSize, less)) {
    sink(data.data() + off);
  }
  sink(nullptr);
}

}  // namespace vorn::textbase
