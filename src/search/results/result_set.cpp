/*
 * Holds a set of text numbers as bitmap blocks, one block per kSegmentBits numbers, with no block
 * where a range has no texts. Contents may stay pending on a word key or a saved file until the
 * first access runs EnsureLoaded. Positions come from per-segment running counts and from arrays
 * per sort field; both are built on demand and thrown away by Changed after an edit. Edits return
 * the set to use from then on: this one, or a private copy when others hold it. Record decoding
 * fills the same blocks, and EncodeRecords writes them back.
 */
#include "search/results/result_set.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "format/layouts.h"
#include "format/little_endian.h"
#include "search/readers/database.h"
#include "search/results/result_cursor.h"
#include "search/readers/search_host.h"
#include "search/readers/sort_files.h"
#include "search/readers/text_list_reader.h"
#include "platform/file_stream.h"

namespace vorn::search {

using vorn::format::AppendU16;
using vorn::format::AppendU32;
using vorn::format::AppendU8;
using vorn::format::GetU16;
using vorn::format::GetU32;

namespace {

// The word loops and the byte arithmetic in ApplyRecord rely on a segment having exactly
// BLOCK_BYTES * 8 bits.
constexpr uint32_t kBits = CVornRealResultList::kSegmentBits;
constexpr int kWordsPerBlock = CVornFixedBitArray::BLOCK_BYTES / 8;

// memcpy reads the bytes without alignment demands. Taking bit n of the word as text 64 * w + n
// holds on a little-endian machine, since bitmaps are stored with bit b in byte b / 8.
uint64_t WordAt(const CVornFixedBitArray& block, int w) {
  uint64_t v;
  std::memcpy(&v, block.GetData() + 8 * w, 8);
  return v;
}

// Set bits of a block below bit `bit`.
int32_t CountBelow(const CVornFixedBitArray& block, uint32_t bit) {
  // Whole words first, then the part below the bit in its own word: for bit 70, all of word 0 and
  // bits 0 to 5 of word 1.
  int32_t n = 0;
  const int whole = static_cast<int>(bit / 64);
  for (int w = 0; w < whole; ++w) n += std::popcount(WordAt(block, w));
  const uint32_t rest = bit % 64;
  if (rest != 0) n += std::popcount(WordAt(block, whole) & ((uint64_t{1} << rest) - 1));
  return n;
}

// The bit number of the k-th set bit (from 0) of a block; -1.
int32_t SelectBit(const CVornFixedBitArray& block, int32_t k) {
  // Skips whole words by their bit count, so that k ends up relative to the word that holds the
  // wanted bit.
  for (int w = 0; w < kWordsPerBlock; ++w) {
    uint64_t v = WordAt(block, w);
    const int c = std::popcount(v);
    if (k >= c) {
      k -= c;
      continue;
    }
    while (k-- > 0) v &= v - 1;
    // The k lowest set bits are gone by now. With bits 1, 2 and 4 set and k = 1, bit 1 is dropped
    // and the answer is bit 2.
    return w * 64 + std::countr_zero(v);
  }
  return -1;
}

int64_t Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

bool ReadI32(std::istream& in, int32_t& v) {
  uint8_t b[4];
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  v = static_cast<int32_t>(GetU32(b));
  return true;
}

bool WriteI32(std::ostream& out, int32_t v) {
  uint8_t b[4];
  vorn::format::PutU32(b, static_cast<uint32_t>(v));
  return static_cast<bool>(out.write(reinterpret_cast<const char*>(b), 4));
}

// One saved record: type, length, count, payload, then padding up to the
// record's 13 + length bytes.
void AppendRecord(std::string& block, uint8_t type, uint16_t length, uint32_t count, const std::string& payload) {
  // The 7 header bytes and the payload leave zero bytes up to 13 + length: a payload of 8 bytes
  // gives 15 bytes, padded to 21. A bitmap's length leaves out its 4-byte base, so there the
  // padding is 2 bytes. DecodeBlockImpl steps by the same 13 + length.
  const size_t start = block.size();
  AppendU8(block, type);
  AppendU16(block, length);
  AppendU32(block, count);
  block += payload;
  block.resize(start + 13 + length, '\0');
}

}  // namespace

// ---- construction and holders ----------------------------------------------------

CVornRealResultList::CVornRealResultList(int16_t db) : m_db(VornResolveDatabaseNumber(db)) { Stamp(); }

// Loads the other set first, since a pending one has no blocks to copy. Running counts and sorted
// arrays are not taken along; the copy builds its own when asked.
CVornRealResultList::CVornRealResultList(const CVornRealResultList& other) : m_db(other.m_db) {
  other.EnsureLoaded();
  m_segments = other.m_segments;
  m_wordId = other.m_wordId;
  UpdateMemory();
  Stamp();
}

// Nothing is read here. m_wordLoaded says that the contents are the word's own list, so it is set
// before the read; SetAt and the set operations clear it.
CVornRealResultList::CVornRealResultList(int16_t db, uint32_t wordId)
    : m_db(VornResolveDatabaseNumber(db)), m_loaded(false), m_pending(Pending::Word), m_wordId(wordId) {
  m_wordLoaded = true;
  Stamp();
}

CVornRealResultList::CVornRealResultList(int16_t db, CVornResultListCursor& cursor)
    : m_db(VornResolveDatabaseNumber(db)) {
  // A negative number ends the cursor. Numbers outside 1 to kMaxText are passed over by AddText
  // without stopping the loop.
  for (int32_t t = cursor.First(); t >= 0; t = cursor.Next()) AddText(static_cast<uint32_t>(t));
  DropEmptySegments();
  UpdateMemory();
  Stamp();
}

CVornRealResultList::~CVornRealResultList() = default;

void CVornRealResultList::Stamp() const { m_lastUse.store(Now(), std::memory_order_relaxed); }

// Bit 0 of m_state marks a set held by the cache and the holder count sits above it, hence steps
// of 2: state 5 is two holders plus the cache.
void CVornRealResultList::AddRef() {
  m_state.fetch_add(2, std::memory_order_relaxed);
  Stamp();
}

// Deletes the set when the last holder leaves and the cache does not have it (state 2). From state
// 3 it drops to 1 and the set lives on in the cache. Both cases return 1, so after a 1 the caller
// must not touch the set.
int CVornRealResultList::Release() {
  const uint32_t previous = m_state.fetch_sub(2, std::memory_order_acq_rel);
  if (previous == 2) {
    delete this;
    return 1;
  }
  return (previous >> 1) == 1 ? 1 : 0;
}

// True when the cache was the last to keep the set (state 1). Nothing is deleted here, and no
// later Release will do it, so the caller has to deal with the object.
bool CVornRealResultList::UnmarkCached() {
  const uint32_t previous = m_state.fetch_and(~1u, std::memory_order_acq_rel);
  return previous == 1;
}

// Succeeds only from state 1, cached and without holders, in one atomic step. A holder who arrives
// first makes it 3 and the eviction fails.
bool CVornRealResultList::TryEvict() {
  uint32_t expected = 1;
  return m_state.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

// A cached set counts as shared even with a single holder, so an edit never alters what the cache
// hands out.
bool CVornRealResultList::IsShared() const {
  const uint32_t state = m_state.load(std::memory_order_acquire);
  return (state >> 1) > 1 || (state & 1u) != 0;
}

// ---- pending contents ----------------------------------------------------------------

void CVornRealResultList::EnsureLoaded() const {
  // Quick path without the lock; the acquire pairs with the release store at the end of
  // LoadPending, so a thread that sees true also sees the blocks.
  if (m_loaded.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(m_loadMutex);
  // Another thread may have finished the load while this one waited for the mutex.
  if (m_loaded.load(std::memory_order_relaxed)) return;
  const_cast<CVornRealResultList*>(this)->LoadPending();
}

// Runs with m_loadMutex held. It must use DecodeRecordList and LoadFrame, not DecodeRecords or
// Load: those call EnsureLoaded, which would lock the same mutex again while m_loaded is still
// false.
void CVornRealResultList::LoadPending() {
  if (m_pending == Pending::Word) {
    CVornDatabase* db = VornGetDatabase(m_db);
    // Without a database or a positive word number the set simply counts as loaded and empty.
    if (db != nullptr && m_wordId > 0) {
      CVornTextListFile reader(*db);
      CVornRecordList records;
      reader.ReadRecords(static_cast<uint32_t>(m_wordId), records);
      DecodeRecordList(records, true);
    }
  } else if (m_pending == Pending::File) {
    vorn::platform::FileInputStream in(m_pendingPath);
    const bool ok = in && in.seekg(static_cast<std::streamoff>(m_pendingOffset)) && LoadFrame(in);
    // The throw leaves m_loaded false and the path in place, so the next access tries the file
    // again.
    if (!ok) throw CVornUserException("Cannot read the result list parked in '" + m_pendingPath + "'");
    m_pendingPath.clear();
  }
  m_pending = Pending::None;
  UpdateMemory();
  // Must stay the last step: from here on other threads read the blocks without the lock.
  m_loaded.store(true, std::memory_order_release);
}

// Frees the blocks and remembers where a frame written by Save begins; the next access reads it
// back. The set no longer counts as a word's list. m_loaded falls last, once the place to read
// from is in order.
void CVornRealResultList::SetPendingFile(std::string path, uint64_t offset) {
  m_segments.RemoveAll();
  m_pending = Pending::File;
  m_pendingPath = std::move(path);
  m_pendingOffset = offset;
  m_wordId = -1;
  m_wordLoaded = false;
  m_text.clear();
  Changed();
  m_loaded.store(false, std::memory_order_release);
}

const CVornFixedPtrArray& CVornRealResultList::GetSegments() const {
  EnsureLoaded();
  return m_segments;
}

// ---- reading --------------------------------------------------------------------------

void CVornRealResultList::EnsurePrefix() const {
  // m_prefix[i] is the number of texts in the segments before i, with the total as an extra last
  // entry. Counts of 3, 0 and 5 give 0, 3, 3, 8.
  if (m_prefixReady.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(m_prefixMutex);
  if (m_prefixReady.load(std::memory_order_relaxed)) return;
  const uint32_t n = m_segments.GetSize();
  m_prefix.assign(n + 1, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const CVornFixedBitArray* s = m_segments.GetAt(i);
    m_prefix[i + 1] = m_prefix[i] + (s != nullptr ? s->GetTrueCount() : 0);
  }
  m_prefixReady.store(true, std::memory_order_release);
}

int32_t CVornRealResultList::GetCount() const {
  EnsureLoaded();
  EnsurePrefix();
  // Even a set without segments has the one entry 0, so back() is always valid here.
  return m_prefix.back();
}

// Stops at the first block with a bit and builds no running counts, which makes it cheaper than
// GetCount on a changed set.
bool CVornRealResultList::IsEmpty() const {
  EnsureLoaded();
  for (uint32_t i = 0; i < m_segments.GetSize(); ++i) {
    const CVornFixedBitArray* s = m_segments.GetAt(i);
    if (s != nullptr && !s->IsEmpty()) return false;
  }
  return true;
}

bool CVornRealResultList::Test(uint32_t doc) const {
  EnsureLoaded();
  // Counts on GetAt giving null for a segment number past the end of the array.
  const CVornFixedBitArray* s = m_segments.GetAt(doc / kBits);
  return s != nullptr && s->GetAt(static_cast<int32_t>(doc % kBits)) != 0;
}

int32_t CVornRealResultList::First() const {
  EnsureLoaded();
  for (uint32_t i = 0; i < m_segments.GetSize(); ++i) {
    const CVornFixedBitArray* s = m_segments.GetAt(i);
    if (s == nullptr) continue;
    const int32_t b = s->GetFirst();
    if (b >= 0) return static_cast<int32_t>(i * kBits) + b;
  }
  return -1;
}

int32_t CVornRealResultList::Last() const {
  EnsureLoaded();
  for (uint32_t i = m_segments.GetSize(); i-- > 0;) {
    const CVornFixedBitArray* s = m_segments.GetAt(i);
    if (s == nullptr) continue;
    const int32_t b = s->GetLast();
    if (b >= 0) return static_cast<int32_t>(i * kBits) + b;
  }
  return -1;
}

int32_t CVornRealResultList::Next(uint32_t doc) const {
  EnsureLoaded();
  uint32_t seg = doc / kBits;
  // A number past the last segment has nothing after it; Prev treats the same case as "everything
  // lies before" and returns Last.
  if (seg >= m_segments.GetSize()) return -1;
  if (const CVornFixedBitArray* s = m_segments.GetAt(seg)) {
    const int32_t b = s->GetNext(static_cast<int32_t>(doc % kBits));
    if (b >= 0) return static_cast<int32_t>(seg * kBits) + b;
  }
  for (++seg; seg < m_segments.GetSize(); ++seg) {
    const CVornFixedBitArray* s = m_segments.GetAt(seg);
    if (s == nullptr) continue;
    const int32_t b = s->GetFirst();
    if (b >= 0) return static_cast<int32_t>(seg * kBits) + b;
  }
  return -1;
}

int32_t CVornRealResultList::Prev(uint32_t doc) const {
  EnsureLoaded();
  uint32_t seg = doc / kBits;
  if (seg >= m_segments.GetSize()) return Last();
  if (const CVornFixedBitArray* s = m_segments.GetAt(seg)) {
    const int32_t b = s->GetPrevious(static_cast<int32_t>(doc % kBits));
    if (b >= 0) return static_cast<int32_t>(seg * kBits) + b;
  }
  // The test takes one off before the body runs, so the walk starts at the segment below the one
  // already searched and ends after segment 0.
  while (seg-- > 0) {
    const CVornFixedBitArray* s = m_segments.GetAt(seg);
    if (s == nullptr) continue;
    const int32_t b = s->GetLast();
    if (b >= 0) return static_cast<int32_t>(seg * kBits) + b;
  }
  return -1;
}

int32_t CVornRealResultList::GetNth(int32_t n) const {
  EnsureLoaded();
  EnsurePrefix();
  if (n < 0 || n >= m_prefix.back()) return -1;
  // The segment whose range of positions holds n.
  const auto it = std::upper_bound(m_prefix.begin(), m_prefix.end(), n);
  // The first entry above n, less one, also steps over empty segments. With 0, 3, 3, 8 and n = 3
  // the first larger entry is number 3, so segment 2 is chosen and its bit 0th in order is wanted.
  const uint32_t seg = static_cast<uint32_t>(it - m_prefix.begin()) - 1;
  const CVornFixedBitArray* s = m_segments.GetAt(seg);
  if (s == nullptr) return -1;
  const int32_t bit = SelectBit(*s, n - m_prefix[seg]);
  return bit < 0 ? -1 : static_cast<int32_t>(seg * kBits) + bit;
}

int32_t CVornRealResultList::Rank(uint32_t doc) const {
  // Beyond answering -1, this loads the contents and proves that the segment has a block, which
  // the lines below use unchecked.
  if (!Test(doc)) return -1;
  EnsurePrefix();
  const uint32_t seg = doc / kBits;
  return m_prefix[seg] + CountBelow(*m_segments.GetAt(seg), doc % kBits);
}

int32_t CVornRealResultList::GetAt(int32_t index, int32_t key) const {
  Stamp();
  // Any key that is not a sort field's, explicit order included, reads by ascending text number
  // here; the explicit order is kept by the handle.
  if (!VornIsSortFieldKey(key)) return GetNth(index);
  const auto sorted = GetSortedArray(key);
  const int32_t n = static_cast<int32_t>(sorted->size());
  if (index < 0 || index >= n) return -1;
  const bool descending = (static_cast<uint32_t>(key) & VORN_SORT_DESCENDING) != 0;
  // One ascending array serves both directions. Of 5 texts, descending index 0 is element 4; texts
  // with equal values come out reversed too.
  return static_cast<int32_t>((*sorted)[static_cast<size_t>(descending ? n - 1 - index : index)]);
}

int32_t CVornRealResultList::IndexOf(uint32_t doc, int32_t key) const {
  if (!VornIsSortFieldKey(key)) return Rank(doc);
  if (!Test(doc)) return -1;
  const auto sorted = GetSortedArray(key);
  // A linear search per call. For many texts GetPositions builds one map and looks each of them up
  // in it.
  const auto it = std::find(sorted->begin(), sorted->end(), doc);
  if (it == sorted->end()) return -1;
  const int32_t position = static_cast<int32_t>(it - sorted->begin());
  const bool descending = (static_cast<uint32_t>(key) & VORN_SORT_DESCENDING) != 0;
  return descending ? static_cast<int32_t>(sorted->size()) - 1 - position : position;
}

void CVornRealResultList::GetPositions(const std::vector<uint32_t>& docs, std::vector<int32_t>& out,
                                       int32_t key) const {
  // Every slot starts at -1, so texts that are not found need no further step. Results keep the
  // order of docs, repeats included.
  out.assign(docs.size(), -1);
  if (!VornIsSortFieldKey(key)) {
    for (size_t i = 0; i < docs.size(); ++i) out[i] = Rank(docs[i]);
    return;
  }
  const auto sorted = GetSortedArray(key);
  std::unordered_map<uint32_t, int32_t> where;
  where.reserve(sorted->size());
  const int32_t n = static_cast<int32_t>(sorted->size());
  const bool descending = (static_cast<uint32_t>(key) & VORN_SORT_DESCENDING) != 0;
  for (int32_t p = 0; p < n; ++p) where.emplace((*sorted)[static_cast<size_t>(p)], descending ? n - 1 - p : p);
  for (size_t i = 0; i < docs.size(); ++i) {
    const auto it = where.find(docs[i]);
    if (it != where.end()) out[i] = it->second;
  }
}

std::vector<uint32_t> CVornRealResultList::GetTexts() const {
  // Texts come out ascending: segment, word, then lowest bit first. EncodeRecords depends on that
  // order.
  std::vector<uint32_t> texts;
  EnsureLoaded();
  for (uint32_t i = 0; i < m_segments.GetSize(); ++i) {
    const CVornFixedBitArray* s = m_segments.GetAt(i);
    if (s == nullptr) continue;
    for (int w = 0; w < kWordsPerBlock; ++w) {
      uint64_t v = WordAt(*s, w);
      while (v != 0) {
        texts.push_back(i * kBits + static_cast<uint32_t>(w * 64 + std::countr_zero(v)));
        // Clears the lowest set bit, so the loop runs once per text and not once per bit.
        v &= v - 1;
      }
    }
  }
  return texts;
}

// The caller shares ownership of the array, so it stays valid even if Changed empties m_sorted
// meanwhile.
std::shared_ptr<const std::vector<uint32_t>> CVornRealResultList::GetSortedArray(int32_t key) const {
  EnsureLoaded();
  Stamp();
  // Only the low byte picks the array; callers get the descending order by reading it from the
  // end.
  const int field = static_cast<int>(static_cast<uint32_t>(key) & 0xFF);
  // Held during the sort as well, so two threads never build the same field twice. SortByKey must
  // therefore not ask this set for a sorted array.
  std::lock_guard<std::mutex> lock(m_sortedMutex);
  auto it = m_sorted.find(field);
  if (it != m_sorted.end()) return it->second;
  auto order = std::make_shared<std::vector<uint32_t>>();
  if (CVornDatabase* db = VornGetDatabase(m_db)) {
    db->GetSortFiles().SortByKey(*this, *order, static_cast<unsigned>(field));
  }
  // Without a database or a sort result the natural order stands in, and it is kept for the field
  // like any other.
  if (order->empty()) *order = GetTexts();
  m_memory.fetch_add(order->size() * sizeof(uint32_t), std::memory_order_relaxed);
  m_sorted.emplace(field, order);
  return order;
}

// ---- changes --------------------------------------------------------------------------

CVornRealResultList* CVornRealResultList::Writable() {
  // The copy is made before the edit, so other holders keep what they had. No reference is added
  // or released here: a caller that gets another pointer back has to swap its own.
  if (!IsShared()) return this;
  return new CVornRealResultList(*this);
}

// Has to follow every change to the blocks, or positions and counts would describe the old
// contents. The two mutexes are taken one after the other, never together.
void CVornRealResultList::Changed() {
  {
    std::lock_guard<std::mutex> lock(m_prefixMutex);
    m_prefixReady.store(false, std::memory_order_release);
    m_prefix.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_sortedMutex);
    m_sorted.clear();
  }
  UpdateMemory();
}

void CVornRealResultList::UpdateMemory() {
  // Overwrites the figure with blocks and pointer table alone. The bytes GetSortedArray added are
  // lost, which is right after Changed has emptied m_sorted.
  m_memory.store(static_cast<size_t>(m_segments.GetUsedCount()) * CVornFixedBitArray::BLOCK_BYTES +
                     m_segments.GetSize() * sizeof(void*),
                 std::memory_order_relaxed);
}

CVornRealResultList* CVornRealResultList::SetAt(uint32_t doc, bool add) {
  EnsureLoaded();
  Stamp();
  // Nothing to do for numbers out of range or a text already in the wanted state; returning early
  // avoids a needless copy of a shared set.
  if (doc == 0 || doc > kMaxText || Test(doc) == add) return this;
  CVornRealResultList* target = Writable();
  const uint32_t seg = doc / kBits;
  if (add) {
    target->m_segments.Obtain(seg)->SetAt(static_cast<int32_t>(doc % kBits), 1);
  } else {
    CVornFixedBitArray* s = target->m_segments.GetAt(seg);
    // The block exists: the Test above found the text in it, and a copy has the same blocks.
    s->SetAt(static_cast<int32_t>(doc % kBits), 0);
    if (s->IsEmpty()) target->m_segments.Reset(seg);
  }
  // The word number stays, but the set is no longer that word's unchanged list.
  target->m_wordLoaded = false;
  target->Changed();
  return target;
}

CVornRealResultList* CVornRealResultList::Or(const CVornRealResultList* other) {
  EnsureLoaded();
  Stamp();
  // Nothing to add, so the set keeps its word number and is not copied.
  if (other == nullptr || other->IsEmpty()) return this;
  CVornRealResultList* target = Writable();
  const CVornFixedPtrArray& theirs = other->GetSegments();
  for (uint32_t i = 0; i < theirs.GetSize(); ++i) {
    const CVornFixedBitArray* o = theirs.GetAt(i);
    if (o == nullptr) continue;
    if (CVornFixedBitArray* t = target->m_segments.GetAt(i)) {
      *t |= *o;
    } else {
      // Clones the block, so that the two sets never share one and later edits stay apart.
      target->m_segments.SetAt(i, std::make_unique<CVornFixedBitArray>(*o));
    }
  }
  target->m_wordId = -1;
  target->m_wordLoaded = false;
  target->m_text.clear();
  target->Changed();
  return target;
}

CVornRealResultList* CVornRealResultList::And(const CVornRealResultList* other) {
  EnsureLoaded();
  Stamp();
  if (other == nullptr || other->IsEmpty()) {
    if (IsEmpty()) return this;
    // The result is empty, so a shared set is replaced by a new one instead of copying blocks only
    // to drop them.
    CVornRealResultList* target = IsShared() ? new CVornRealResultList(m_db) : this;
    target->m_segments.RemoveAll();
    target->m_wordId = -1;
    target->m_wordLoaded = false;
    target->m_text.clear();
    target->Changed();
    return target;
  }
  CVornRealResultList* target = Writable();
  const CVornFixedPtrArray& theirs = other->GetSegments();
  for (uint32_t i = 0; i < target->m_segments.GetSize(); ++i) {
    CVornFixedBitArray* t = target->m_segments.GetAt(i);
    if (t == nullptr) continue;
    const CVornFixedBitArray* o = theirs.GetAt(i);
    if (o != nullptr) *t &= *o;
    // A segment missing on the other side has no common texts, so the whole block goes.
    if (o == nullptr || t->IsEmpty()) target->m_segments.Reset(i);
  }
  target->m_wordId = -1;
  target->m_wordLoaded = false;
  target->m_text.clear();
  target->Changed();
  return target;
}

CVornRealResultList* CVornRealResultList::Minus(const CVornRealResultList* other) {
  EnsureLoaded();
  Stamp();
  if (other == nullptr || other->IsEmpty()) return this;
  CVornRealResultList* target = Writable();
  // Subtracting a set from itself is handled apart, because the loop below would reset blocks in
  // the very array it reads from.
  if (other == this) {
    target->m_segments.RemoveAll();
  } else {
    const CVornFixedPtrArray& theirs = other->GetSegments();
    for (uint32_t i = 0; i < target->m_segments.GetSize(); ++i) {
      CVornFixedBitArray* t = target->m_segments.GetAt(i);
      const CVornFixedBitArray* o = theirs.GetAt(i);
      if (t == nullptr || o == nullptr) continue;
      *t -= *o;
      if (t->IsEmpty()) target->m_segments.Reset(i);
    }
  }
  target->m_wordId = -1;
  target->m_wordLoaded = false;
  target->m_text.clear();
  target->Changed();
  return target;
}

// ---- records --------------------------------------------------------------------------

bool CVornRealResultList::AddText(uint32_t text) {
  if (text == 0 || text > kMaxText) return false;
  CVornFixedBitArray* s = m_segments.Obtain(text / kBits);
  if (s == nullptr) return false;
  s->SetAt(static_cast<int32_t>(text % kBits), 1);
  return true;
}

// Needed after decoding, because bitmap records are written into the blocks as bytes and bypass
// AddText's range check.
void CVornRealResultList::DropEmptySegments() {
  // Text 0 and 0xFFFFFF are never texts, whatever a bitmap said.
  if (CVornFixedBitArray* s = m_segments.GetAt(0)) s->SetAt(0, 0);
  if (CVornFixedBitArray* s = m_segments.GetAt(0xFFFFFF / kBits)) s->SetAt(0xFFFFFF % kBits, 0);
  for (uint32_t i = 0; i < m_segments.GetSize(); ++i) {
    const CVornFixedBitArray* s = m_segments.GetAt(i);
    if (s != nullptr && s->IsEmpty()) m_segments.Reset(i);
  }
}

// Adds the texts of one record and returns 0 for a malformed one. Texts added before the error was
// met stay in the blocks; both decoding loops then empty the set.
int CVornRealResultList::ApplyRecord(const uint8_t* record, size_t size) {
  using vorn::format::kListRecordHeader;
  if (size < kListRecordHeader) return 0;
  const uint8_t type = record[0] & vorn::format::kRecordTypeMask;
  const uint32_t length = GetU16(record + 1);
  switch (type) {
    case 0: {  // saved sets only: plain u32 texts
      if (kListRecordHeader + static_cast<size_t>(length) > size) return 0;
      for (uint32_t k = 0; k + 4 <= length; k += 4) {
        const uint32_t text = GetU32(record + kListRecordHeader + k);
        // A zero ends the list early, so padding inside the length does no harm.
        if (text == 0) break;
        if (text > kMaxText) return 0;
        AddText(text);
      }
      return 1;
    }
    case vorn::format::kRecordList: {
      if (kListRecordHeader + static_cast<size_t>(length) > size) return 0;
      uint32_t high = 0;
      for (uint32_t k = 0; k + 2 <= length; k += 2) {
        const uint16_t item = GetU16(record + kListRecordHeader + k);
        if (item == vorn::format::kListEnd) break;
        if ((item & vorn::format::kListHighItem) != 0) {
          // Gives bits 15 and up for the items that follow. Text 100000 is 3 * 32768 + 1696,
          // stored as 0x8003 and then 1696.
          high = static_cast<uint32_t>(item & 0x7FFF) << 15;
          continue;
        }
        const uint32_t text = item | (high & 0xFF8000u);
        if (text == 0xFFFFFF) continue;
        AddText(text);
      }
      return 1;
    }
    case vorn::format::kRecordBitmap: {
      if (vorn::format::kBitmapRecordHeader + static_cast<size_t>(length) > size) return 0;
      const uint32_t base = GetU32(record + kListRecordHeader);
      // A base on a byte boundary lets bitmap bytes go into the block unshifted. The end is
      // computed in 64 bits, as a base near the 32-bit limit would wrap and pass the check.
      if (base % 8 != 0 || static_cast<uint64_t>(base) + 8ull * length > 0x1000000ull) return 0;
      const uint8_t* bitmap = record + vorn::format::kBitmapRecordHeader;
      uint32_t done = 0;
      while (done < length) {
        const uint32_t first = base + 8 * done;
        const uint32_t seg = first / kBits;
        const uint32_t offset = (first % kBits) / 8;
        // Takes as much as fits in the current block; the rest goes to the next segment on the
        // next round.
        const uint32_t take = std::min<uint32_t>(length - done, CVornFixedBitArray::BLOCK_BYTES - offset);
        bool any = false;
        for (uint32_t k = 0; k < take && !any; ++k) any = bitmap[done + k] != 0;
        // A run of zero bytes gets no block, so a sparse bitmap costs no memory. The bytes are
        // merged with OR, which keeps texts from earlier records.
        if (any) {
          unsigned char* data = m_segments.Obtain(seg)->GetData();
          for (uint32_t k = 0; k < take; ++k) data[offset + k] |= bitmap[done + k];
        }
        done += take;
      }
      return 1;
    }
    default:
      return 0;
  }
}

int CVornRealResultList::DecodeRecordList(const CVornRecordList& records, bool clear) {
  if (clear) m_segments.RemoveAll();
  int ok = 1;
  for (size_t i = 0; i < records.GetCount() && ok; ++i) ok = ApplyRecord(records.GetRecord(i), records.GetRecordSize(i));
  // One bad record empties the whole set, including texts that were there before AddRecords.
  if (!ok) m_segments.RemoveAll();
  DropEmptySegments();
  Changed();
  return ok;
}

int CVornRealResultList::DecodeRecords(const CVornRecordList& records) {
  // Pending contents are settled first; otherwise the next access would load them over the decoded
  // texts.
  EnsureLoaded();
  return DecodeRecordList(records, true);
}

int CVornRealResultList::AddRecords(const CVornRecordList& records) {
  EnsureLoaded();
  return DecodeRecordList(records, false);
}

// ---- saving -----------------------------------------------------------------------------

std::string CVornRealResultList::EncodeRecords() const {
  const std::vector<uint32_t> texts = GetTexts();
  std::string block;
  // An empty set is an empty string without even a count, which DecodeBlockImpl accepts as valid.
  if (texts.empty()) return block;
  AppendU32(block, 0);  // record count, set below
  uint32_t records = 0;
  std::string payload;
  // Short sets are written as plain numbers with a closing zero: 3 texts make a payload of 16
  // bytes, a record of 29 and a block of 33 with the count.
  if (texts.size() <= static_cast<size_t>(kMaxPlainList)) {
    for (uint32_t t : texts) AppendU32(payload, t);
    AppendU32(payload, 0);
    AppendRecord(block, 0, static_cast<uint16_t>(payload.size()), static_cast<uint32_t>(texts.size()), payload);
    records = 1;
  } else {
    // Lists of u16 items: an item with bit 15 carries bits 15-23 of the
    // texts after it. A full list whose texts span little becomes a bitmap.
    constexpr size_t kFullItems = 4089;
    constexpr size_t kLastHighItem = 4087;
    constexpr uint32_t kBitmapSpan = 65423;
    std::vector<uint16_t> items;
    std::vector<uint32_t> inRecord;
    uint32_t high = 0;
    const auto closeList = [&](uint8_t flags) {
      payload.clear();
      for (uint16_t item : items) AppendU16(payload, item);
      AppendU16(payload, 0x8000);
      AppendRecord(block, 2 | flags, static_cast<uint16_t>(payload.size()), static_cast<uint32_t>(items.size()),
                   payload);
    };
    const auto closeFull = [&]() {
      // Rounded down to a multiple of 8, as ApplyRecord demands: a first text of 1003 gives base
      // 1000 and sets bit 3 of byte 0.
      const uint32_t base = inRecord.front() & ~7u;
      // The largest span gives 65423 / 8 + 1 = 8178 bitmap bytes, which fits the 16-bit length.
      if (inRecord.back() - base <= kBitmapSpan) {
        std::string bitmap((inRecord.back() - base) / 8 + 1, '\0');
        for (uint32_t t : inRecord) bitmap[(t - base) / 8] = static_cast<char>(bitmap[(t - base) / 8] | (1 << ((t - base) % 8)));
        payload.clear();
        AppendU32(payload, base);
        payload += bitmap;
        AppendRecord(block, 3 | 0x80, static_cast<uint16_t>(bitmap.size()), static_cast<uint32_t>(items.size()),
                     payload);
      } else {
        closeList(0x80);
      }
      ++records;
      items.clear();
      inRecord.clear();
      // The reader starts each record with high bits of 0, so the writer has to as well.
      high = 0;
    };
    for (uint32_t t : texts) {
      const uint32_t h = (t >> 15) & 0x1FF;
      // Closes at 4087 items already when a high item is due, so that item and its text stay in
      // one record.
      if (items.size() >= (h != high ? kLastHighItem : kFullItems)) closeFull();
      // Tested again because closeFull may have reset high. Texts ascend, so a high item with
      // value 0, which would read as the end mark 0x8000, is never written.
      if (h != high) {
        items.push_back(static_cast<uint16_t>(0x8000 | h));
        high = h;
      }
      items.push_back(static_cast<uint16_t>(t & 0x7FFF));
      inRecord.push_back(t);
    }
    // At least one text is waiting here, since the loop adds its text after any close. This last
    // record goes without the 0x80 flag.
    closeList(0);
    ++records;
  }
  vorn::format::PutU32(reinterpret_cast<uint8_t*>(block.data()), records);
  return block;
}

int CVornRealResultList::DecodeBlock(const uint8_t* data, size_t size) {
  EnsureLoaded();
  return DecodeBlockImpl(data, size);
}

int CVornRealResultList::DecodeBlockImpl(const uint8_t* data, size_t size) {
  m_segments.RemoveAll();
  int ok = 1;
  if (size > 0) {
    if (size < 4) {
      ok = 0;
    } else {
      const int32_t count = static_cast<int32_t>(GetU32(data));
      // A record takes at least 13 bytes, so a larger count cannot be true: 33 bytes hold at most
      // 2 records.
      if (count < 0 || static_cast<size_t>(count) > size / 13) ok = 0;
      size_t pos = 4;
      for (int32_t r = 0; r < count && ok; ++r) {
        // The 7 header bytes must be there before the length inside them is read.
        if (pos + 7 > size) {
          ok = 0;
          break;
        }
        const size_t stride = 13 + static_cast<size_t>(GetU16(data + pos + 1));
        if (pos + stride > size) {
          ok = 0;
          break;
        }
        ok = ApplyRecord(data + pos, stride);
        pos += stride;
      }
    }
  }
  if (!ok) m_segments.RemoveAll();
  DropEmptySegments();
  Changed();
  return ok;
}

// Writes the magic number, name length, index name, field definition time, block length and block,
// in the order LoadFrame reads them. A failed write returns 0 and may leave part of a frame in the
// stream.
int CVornRealResultList::Save(std::ostream& out) const {
  CVornDatabase* db = VornGetDatabase(m_db);
  if (db == nullptr) return 0;
  const std::string name = db->GetIndexName();
  const std::string block = EncodeRecords();
  if (!WriteI32(out, kMagic) || !WriteI32(out, static_cast<int32_t>(name.size()))) return 0;
  if (!out.write(name.data(), static_cast<std::streamsize>(name.size()))) return 0;
  if (!WriteI32(out, db->GetFieldDefinitionTime()) || !WriteI32(out, static_cast<int32_t>(block.size()))) return 0;
  if (!out.write(block.data(), static_cast<std::streamsize>(block.size()))) return 0;
  return 1;
}

int CVornRealResultList::Load(std::istream& in) {
  // Load changes the set in place, so it refuses when other holders would see their contents
  // replaced.
  if (GetRefCount() > 1) return 0;
  // Settles a pending read first; left pending, it would later overwrite what is loaded here.
  EnsureLoaded();
  m_wordId = -1;
  m_wordLoaded = false;
  m_text.clear();
  return LoadFrame(in);
}

int CVornRealResultList::LoadFrame(std::istream& in) {
  // Emptied before any check, so each failure below leaves an empty set.
  m_segments.RemoveAll();
  Changed();
  CVornDatabase* db = VornGetDatabase(m_db);
  if (db == nullptr) return 0;
  const std::string name = db->GetIndexName();
  int32_t magic = 0, length = 0, time = 0, blockLength = 0;
  if (!ReadI32(in, magic) || magic != kMagic) return 0;
  // Compared with the current name's length before the string is made, so a damaged length
  // allocates nothing.
  if (!ReadI32(in, length) || length != static_cast<int32_t>(name.size())) return 0;
  std::string stored(static_cast<size_t>(length), '\0');
  if (length > 0 && !in.read(stored.data(), length)) return 0;
  if (stored != name) return 0;
  // A frame saved under another field definition time is refused, even when the index name
  // matches.
  if (!ReadI32(in, time) || time != db->GetFieldDefinitionTime()) return 0;
  if (!ReadI32(in, blockLength) || blockLength < 0) return 0;
  // Read in pieces, so that a damaged length never allocates beyond what the
  // file holds.
  std::vector<uint8_t> block;
  size_t remaining = static_cast<size_t>(blockLength);
  while (remaining > 0) {
    const size_t piece = std::min<size_t>(remaining, 1 << 20);
    const size_t at = block.size();
    block.resize(at + piece);
    if (!in.read(reinterpret_cast<char*>(block.data() + at), static_cast<std::streamsize>(piece))) return 0;
    remaining -= piece;
  }
  return DecodeBlockImpl(block.data(), block.size());
}

}  // namespace vorn::search
