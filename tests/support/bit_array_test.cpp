/*
 * Checks a fixed block of 16384 bits and a growable bit array against a plain vector of bools,
 * from which each expected answer is worked out bit by bit. The helpers fill an array from such a
 * model, then compare its bits, byte image, counts and scans with it. They take the block type by
 * reference, which a growable array also satisfies, so both kinds share them. The generators have
 * fixed seeds, so a failing pattern comes back on the next run. The last tests pin the stored
 * form: a bit count and a byte count of four bytes each, low byte first, then the data bytes.
 */
#include "support/util/bit_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Model = std::vector<bool>;

Model RandomModel(std::mt19937& rng, size_t bits, int percent) {
  Model m(bits);
  std::uniform_int_distribution<int> d(0, 99);
  // The draw runs from 0 to 99, so percent 0 sets no bit and percent 100 would set them all.
  for (size_t i = 0; i < bits; ++i) m[i] = d(rng) < percent;
  return m;
}

void Fill(CVornFixedBitArray& a, const Model& m) {
  // Old bits are cleared first because only the set bits of the model are written. Nothing here
  // sets a size, so Growable sizes its array before the call.
  a.ResetAll();
  for (size_t i = 0; i < m.size(); ++i)
    if (m[i]) a.SetAt(static_cast<int32_t>(i), 1);
}

CVornBitArray Growable(const Model& m) {
  CVornBitArray a(static_cast<int32_t>(m.size()));
  Fill(a, m);
  return a;
}

CVornFixedBitArray Block(const Model& m) {
  CVornFixedBitArray a;
  Fill(a, m);
  return a;
}

// Every bit as the model says, and nothing set beyond it (the byte image
// past the size must stay clear: scans and counts rely on it).
void ExpectBits(const CVornFixedBitArray& a, const Model& m, int32_t bytes) {
  for (size_t i = 0; i < m.size(); ++i) ASSERT_EQ(a.GetAt(static_cast<int32_t>(i)), m[i] ? 1 : 0) << "bit " << i;
  const unsigned char* data = a.GetData();
  // With 13 bits in 2 bytes this looks at bits 13 to 15. A full block has no bits to spare, 2048 *
  // 8 being 16384, so the loop does not run for it.
  for (int64_t bit = static_cast<int64_t>(m.size()); bit < int64_t{bytes} * 8; ++bit)
    ASSERT_EQ(data[bit / 8] >> (bit % 8) & 1, 0) << "stray bit " << bit;
}

void ExpectGrowable(const CVornBitArray& a, const Model& m) {
  ASSERT_EQ(a.GetSize(), static_cast<int32_t>(m.size()));
  // The byte count is rounded up: 13 bits give 20 / 8 = 2, and 0 bits give 0.
  ASSERT_EQ(a.GetDataSize(), static_cast<int32_t>((m.size() + 7) / 8));
  ExpectBits(a, m, a.GetDataSize());
}

// Scans compared with the obvious answers from the model.
void ExpectScans(const CVornFixedBitArray& a, const Model& m) {
  const auto n = static_cast<int32_t>(m.size());
  // With no bit set, first and last stay at -1, which is also what the scans must return.
  int32_t count = 0, first = -1, last = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (!m[i]) continue;
    ++count;
    if (first < 0) first = i;
    last = i;
  }
  EXPECT_EQ(a.GetTrueCount(), count);
  EXPECT_EQ(a.IsEmpty(), count == 0);
  EXPECT_EQ(a.GetFirst(), first);
  EXPECT_EQ(a.GetLast(), last);
  // Going down, next holds the lowest set bit above i at the moment of the check, and takes i
  // itself only afterwards, since GetNext must not return its own start. The last round asks
  // GetNext(-1), which has to find the first set bit.
  int32_t next = -1;
  for (int32_t i = n - 1; i >= -1; --i) {
    ASSERT_EQ(a.GetNext(i), next) << "GetNext(" << i << ")";
    if (i >= 0 && m[i]) next = i;
  }
  // The mirror image going up: prev is the highest set bit below i. The loop runs to n inclusive,
  // because GetPrevious(n) has to find the last set bit.
  int32_t prev = -1;
  for (int32_t i = 0; i <= n; ++i) {
    ASSERT_EQ(a.GetPrevious(i), prev) << "GetPrevious(" << i << ")";
    if (i < n && m[i]) prev = i;
  }
  // Walking forward visits exactly the set bits.
  int32_t walked = 0;
  for (int32_t b = a.GetFirst(); b >= 0; b = a.GetNext(b)) ++walked;
  EXPECT_EQ(walked, count);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace

// ---- the block ----------------------------------------------------------------

TEST(FixedBitArray, BitOrderAndSingleBits) {
  CVornFixedBitArray a;
  a.SetAt(0, 1);
  a.SetAt(9, 1);
  // Any nonzero value sets the bit. 16383 is 2047 * 8 + 7, the top bit of the last byte, hence
  // 0x80 there; bits count from the low end of each byte.
  a.SetAt(16383, 7);
  EXPECT_EQ(a.GetData()[0], 0x01);
  EXPECT_EQ(a.GetData()[1], 0x02);
  EXPECT_EQ(a.GetData()[2047], 0x80);
  EXPECT_EQ(a.GetAt(9), 1);
  EXPECT_EQ(a[9], 0x02);  // the bit's weight within its byte
  EXPECT_EQ(a[8], 0);
  // Outside the block: 0 to read, ignored to write.
  EXPECT_EQ(a.GetAt(16384), 0);
  EXPECT_EQ(a.GetAt(-1), 0);
  a.SetAt(16384, 1);
  a.SetAt(-5, 1);
  EXPECT_EQ(a.GetTrueCount(), 3);
  a.SetAt(9, 0);
  EXPECT_EQ(a.GetData()[1], 0x00);
  EXPECT_EQ(a.GetSize(), 0);  // a block reports no size; its capacity is the constant
}

TEST(FixedBitArray, ScansOfEdgeAndRandomSets) {
  const Model empty(16384);
  ExpectScans(CVornFixedBitArray(), empty);

  Model edges(16384);
  // The chosen bits sit on both sides of byte and 64-bit borders, where a scan can slip by one.
  // 16320 is 255 * 64, the start of the last 64 bits.
  for (int b : {0, 7, 8, 63, 64, 65, 127, 1000, 16320, 16383}) edges[b] = true;
  ExpectScans(Block(edges), edges);

  std::mt19937 rng(7);
  for (int percent : {1, 50, 99}) {
    const Model m = RandomModel(rng, 16384, percent);
    ExpectScans(Block(m), m);
  }
  CVornFixedBitArray full;
  full.SetAll();
  EXPECT_EQ(full.GetTrueCount(), 16384);
  EXPECT_EQ(full.GetNext(16383), -1);
  EXPECT_EQ(full.GetNext(-100), 0);                 // below -1 counts as -1
  EXPECT_EQ(full.GetPrevious(100000), 16383);       // beyond the block: the last bit
}

TEST(FixedBitArray, ConstructorsPlaceStoredBytes) {
  const unsigned char run[3] = {0x11, 0x22, 0x33};
  // The arguments are the bytes, their count and the byte offset. 0x11 and 0x22 hold two set bits
  // each and 0x33 holds four, which gives the count of 8.
  CVornFixedBitArray placed(run, 3, 10);
  EXPECT_EQ(placed.GetData()[10], 0x11);
  EXPECT_EQ(placed.GetData()[12], 0x33);
  EXPECT_EQ(placed.GetTrueCount(), 2 + 2 + 4);

  CVornFixedBitArray front(run, 3);
  EXPECT_EQ(front.GetData()[0], 0x11);

  // A run that does not fit leaves the block clear.
  std::vector<unsigned char> big(2049, 0xFF);
  EXPECT_TRUE(CVornFixedBitArray(big.data(), 2049).IsEmpty());
  // 2047 + 2 is one byte more than the block has. Such a run is refused whole, not cut to the part
  // that fits.
  EXPECT_TRUE(CVornFixedBitArray(big.data(), 2, 2047).IsEmpty());
  EXPECT_TRUE(CVornFixedBitArray(big.data(), -1).IsEmpty());

  // Without a count this constructor takes a full 2048 bytes, so the caller must supply at least
  // that many.
  CVornFixedBitArray whole(big.data());
  EXPECT_EQ(whole.GetTrueCount(), 16384);
  // The cast selects the raw-byte constructor; the later null test casts to a block pointer to
  // reach the copying one. Both treat null as an empty set.
  EXPECT_TRUE(CVornFixedBitArray(static_cast<const void*>(nullptr)).IsEmpty());

  CVornFixedBitArray copy(&placed);
  EXPECT_TRUE(copy == placed);
  EXPECT_TRUE(CVornFixedBitArray(static_cast<const CVornFixedBitArray*>(nullptr)).IsEmpty());
}

TEST(FixedBitArray, SetBitsAtAndMergeBitsAt) {
  CVornFixedBitArray a;
  a.GetData()[10] = 0x0F;
  a.GetData()[11] = 0xFF;
  const unsigned char run[3] = {0xF0, 0x01, 0x02};
  a.MergeBitsAt(run, 10, 3);  // first byte joined, the rest copied over
  // 0x0F joined with 0xF0 gives 0xFF, while the 0xFF in byte 11 is replaced by 0x01. Joining every
  // byte would have left byte 11 at 0xFF.
  EXPECT_EQ(a.GetData()[10], 0xFF);
  EXPECT_EQ(a.GetData()[11], 0x01);
  EXPECT_EQ(a.GetData()[12], 0x02);

  // Each of the next four calls has a bad range or a zero count, and must change nothing at all.
  const CVornFixedBitArray before(a);
  std::vector<unsigned char> ones(2049, 0xFF);
  a.SetBitsAt(ones.data(), 1, 2048);   // offset + count = 2049
  a.MergeBitsAt(ones.data(), 2047, 2);
  a.MergeBitsAt(ones.data(), 5, 0);
  a.SetBitsAt(ones.data(), -1, 2);
  EXPECT_TRUE(a == before);

  a.SetBitsAt(ones.data(), 2040, 8);
  EXPECT_EQ(a.GetLast(), 16383);
  // Below byte 2040 the highest set bit is in byte 12, which holds 0x02, so the answer is bit 97.
  EXPECT_EQ(a.GetPrevious(2040 * 8), 12 * 8 + 1);
}

TEST(FixedBitArray, SetOperationsInPlaceAndByValue) {
  std::mt19937 rng(11);
  const Model ma = RandomModel(rng, 16384, 30);
  const Model mb = RandomModel(rng, 16384, 30);
  Model mor(16384), mand(16384), mminus(16384);
  for (size_t i = 0; i < 16384; ++i) {
    mor[i] = ma[i] || mb[i];
    mand[i] = ma[i] && mb[i];
    mminus[i] = ma[i] && !mb[i];
  }
  const CVornFixedBitArray a = Block(ma), b = Block(mb);

  ExpectBits(a | b, mor, 2048);
  ExpectBits(a & b, mand, 2048);
  // a - b is "a without b": what the search library's Minus needs.
  ExpectBits(a - b, mminus, 2048);

  CVornFixedBitArray x(a);
  x |= b;
  ExpectBits(x, mor, 2048);
  x = a;
  x &= b;
  ExpectBits(x, mand, 2048);
  x = a;
  x -= b;
  ExpectBits(x, mminus, 2048);

  // The pointer forms change the left block and return it; null is empty.
  x = a;
  // Despite its look, this form changes x itself, so x has to be set back to a before each of the
  // following checks.
  EXPECT_EQ(x - &b, &x);
  ExpectBits(x, mminus, 2048);
  x = a;
  EXPECT_EQ(x | &b, &x);
  ExpectBits(x, mor, 2048);
  x = a;
  EXPECT_EQ(x & &b, &x);
  ExpectBits(x, mand, 2048);
  // Joining with or subtracting an empty set changes nothing, but intersecting with one clears
  // everything, so the null & comes last.
  x = a;
  x | static_cast<const CVornFixedBitArray*>(nullptr);
  x - static_cast<const CVornFixedBitArray*>(nullptr);
  EXPECT_TRUE(x == a);
  x & static_cast<const CVornFixedBitArray*>(nullptr);
  EXPECT_TRUE(x.IsEmpty());

  x = a;
  // The operator flips the block in place and returns that same block, not an inverted copy.
  const CVornFixedBitArray& inverted = !x;
  EXPECT_EQ(&inverted, &x);
  EXPECT_EQ(x.GetTrueCount(), 16384 - a.GetTrueCount());
}

TEST(FixedBitArray, MixedWithGrowableNeverReadsPastTheShorter) {
  CVornFixedBitArray block;
  block.SetAll();
  CVornBitArray shortOne(70);
  shortOne.SetAt(3, 1);
  shortOne.SetAt(69, 1);

  CVornFixedBitArray x(block);
  x &= shortOne;  // the growable's missing words count as clear
  EXPECT_EQ(x.GetTrueCount(), 2);
  x = block;
  x -= shortOne;
  EXPECT_EQ(x.GetTrueCount(), 16384 - 2);

  // Through a block reference the growable array keeps its own size.
  CVornFixedBitArray& asBlock = shortOne;
  // The block is far longer than the 70 bits on the left. The operation must go by the real size
  // of the object behind the reference, or it would write past its buffer.
  asBlock |= block;
  EXPECT_EQ(shortOne.GetSize(), 70);
  EXPECT_EQ(shortOne.GetTrueCount(), 70);
  EXPECT_EQ(asBlock.GetSize(), 70);
  // Bits 64 to 69 are the low six bits of byte 8, so the two unused bits above them must stay
  // clear.
  EXPECT_EQ(shortOne.GetData()[8], 0x3F);

  // A block written from a growable array: bits beyond 16384 dropped.
  CVornBitArray src(100);
  src.SetAll();
  CVornFixedBitArray tail;
  // Of the 100 source bits, only those landing on 16380 to 16383 fit.
  tail.SetAt(16380, src);
  EXPECT_EQ(tail.GetTrueCount(), 4);
  EXPECT_EQ(tail.GetFirst(), 16380);
}

// ---- the growable array ------------------------------------------------------------

TEST(BitArray, SizeAndUnusedBits) {
  CVornBitArray a(13);
  a.SetAll();
  EXPECT_EQ(a.GetDataSize(), 2);
  EXPECT_EQ(a.GetData()[0], 0xFF);
  // 13 bits reach into the second byte as far as bit 12, so SetAll may fill only its low five
  // bits.
  EXPECT_EQ(a.GetData()[1], 0x1F);
  a.SetAt(2, 0);
  a.Reverse();
  EXPECT_EQ(a.GetData()[1], 0x00);  // bits 13-15 stay clear
  EXPECT_EQ(a.GetTrueCount(), 1);
  EXPECT_EQ(a.GetAt(13), 0);
  EXPECT_EQ(a.GetAt(2), 1);

  // Bits cut off by shrinking come back clear.
  a.SetAll();
  a.SetSize(3);
  a.SetSize(200);
  EXPECT_EQ(a.GetTrueCount(), 3);
  EXPECT_EQ(a.GetLast(), 2);

  // A negative size counts as 0. FreeExtra then gives up the buffer too, which leaves a null data
  // pointer.
  a.SetSize(-4);
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetFirst(), -1);
  a.FreeExtra();
  EXPECT_EQ(a.GetData(), nullptr);

  const unsigned char image[2] = {0xFF, 0xFF};
  CVornBitArray fromBytes(10, image);
  EXPECT_EQ(fromBytes.GetTrueCount(), 10);
  // Only bits 8 and 9 of the second byte belong to a 10-bit array; the constructor has to clear
  // the six others that the image brings along.
  EXPECT_EQ(fromBytes.GetData()[1], 0x03);

  CVornBitArray empty;
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.GetLast(), -1);
  EXPECT_EQ(empty.GetAt(0), 0);
  EXPECT_EQ(empty.GetTrueCount(), 0);
}

TEST(BitArray, ScansOnOddSizes) {
  std::mt19937 rng(3);
  // The sizes lie just below, on and above a 64-bit border, and 20001 goes beyond the capacity of
  // a fixed block.
  for (size_t bits : {1u, 7u, 63u, 64u, 65u, 1000u, 20001u}) {
    const Model m = RandomModel(rng, bits, 20);
    const CVornBitArray a = Growable(m);
    ExpectGrowable(a, m);
    ExpectScans(a, m);
  }
}

TEST(BitArray, SetOperationsOnUnequalLengths) {
  std::mt19937 rng(5);
  for (auto [la, lb] : {std::pair<size_t, size_t>{100, 1000}, {1000, 100}, {64, 64}, {0, 70}, {70, 0}}) {
    const Model ma = RandomModel(rng, la, 50), mb = RandomModel(rng, lb, 50);
    // The result takes the longer length for all three operations, with the shorter side read as
    // zeros. For 100 & 1000 that is 1000 bits, of which 100 to 999 are clear.
    const size_t n = std::max(la, lb);
    Model mor(n), mand(n), mminus(n);
    for (size_t i = 0; i < n; ++i) {
      const bool x = i < la && ma[i], y = i < lb && mb[i];
      mor[i] = x || y;
      mand[i] = x && y;
      mminus[i] = x && !y;
    }
    const CVornBitArray a = Growable(ma), b = Growable(mb);
    SCOPED_TRACE(testing::Message() << la << " vs " << lb);
    ExpectGrowable(a | b, mor);
    ExpectGrowable(a & b, mand);
    ExpectGrowable(a - b, mminus);  // a without b
    CVornBitArray x(a);
    x |= b;
    ExpectGrowable(x, mor);
    x = a;
    x &= b;
    ExpectGrowable(x, mand);
    x = a;
    x -= b;
    ExpectGrowable(x, mminus);
    x = a;
    // Source and target are the same array here, so the operation must not disturb what it still
    // has to read.
    x |= x;
    ExpectGrowable(x, ma);
  }
}

TEST(BitArray, SetAtAndInsertAtMoveTheRightBits) {
  std::mt19937 rng(9);
  const Model base = RandomModel(rng, 150, 50);
  const Model piece = RandomModel(rng, 70, 50);
  // The positions cover the start, the middle of a byte, byte and 64-bit borders, the last bit,
  // the end, and 20 bits past the end.
  for (size_t pos : {0u, 5u, 8u, 64u, 100u, 149u, 150u, 170u}) {
    SCOPED_TRACE(testing::Message() << "at " << pos);
    // SetAt writes the piece and keeps every other bit.
    Model written = base;
    // SetAt grows the array only when the piece reaches past the end: at 100 the size becomes 170,
    // at 0 it stays 150.
    written.resize(std::max(base.size(), pos + piece.size()));
    for (size_t i = 0; i < piece.size(); ++i) written[pos + i] = piece[i];
    CVornBitArray w = Growable(base);
    w.SetAt(static_cast<int32_t>(pos), Growable(piece));
    ExpectGrowable(w, written);

    // InsertAt of an array moves the bits from pos up by its size.
    Model inserted = base;
    // Inserting past the end first fills the gap with clear bits. At 170, bits 150 to 169 are
    // clear and the result has 170 + 70 = 240 bits.
    if (pos > inserted.size()) inserted.resize(pos);
    inserted.insert(inserted.begin() + static_cast<ptrdiff_t>(pos), piece.begin(), piece.end());
    CVornBitArray ins = Growable(base);
    ins.InsertAt(static_cast<int32_t>(pos), Growable(piece));
    ExpectGrowable(ins, inserted);

    // InsertAt of one bit.
    Model one = base;
    if (pos > one.size()) one.resize(pos);
    one.insert(one.begin() + static_cast<ptrdiff_t>(pos), true);
    CVornBitArray single = Growable(base);
    single.InsertAt(static_cast<int32_t>(pos), 1);
    ExpectGrowable(single, one);
  }
  CVornBitArray self = Growable(base);
  // The array is its own source while it grows from 150 to 300 bits, so its old bits must stay
  // readable during the move. Negative positions are then ignored by both methods.
  self.InsertAt(3, self);
  EXPECT_EQ(self.GetSize(), 300);
  self.InsertAt(-1, 1);
  self.SetAt(-1, self);
  EXPECT_EQ(self.GetSize(), 300);
}

TEST(BitArray, RemoveAtShortensButNeverBelowZero) {
  CVornBitArray a(40);
  a.SetAll();
  a.RemoveAt(0, 8);  // drops the last 8 bits whatever n is
  EXPECT_EQ(a.GetSize(), 32);
  EXPECT_EQ(a.GetTrueCount(), 32);
  a.RemoveAt(1000, 100);
  EXPECT_EQ(a.GetSize(), 0);
  // Taken as a signed 32-bit number this count would be -1 and could make the array longer, so it
  // has to be limited as an unsigned value.
  a.RemoveAt(0, 0xFFFFFFFFu);
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(BitArray, CopiesAndMoves) {
  CVornBitArray a(300);
  a.SetAt(299, 1);
  CVornBitArray b(a);
  EXPECT_TRUE(b == a);
  CVornBitArray small(5);
  small = a;  // grows
  EXPECT_TRUE(small == a);
  CVornBitArray big(1000);
  big.SetAll();
  big = a;  // reuses its buffer, nothing left over beyond the copy
  EXPECT_TRUE(big == a);
  // Growing again exposes the bits above 300. They were all set before the assignment, so a count
  // of 1 shows that the copy cleared them.
  big.SetSize(1000);
  EXPECT_EQ(big.GetTrueCount(), 1);

  CVornBitArray moved(std::move(b));
  EXPECT_EQ(moved.GetLast(), 299);
  EXPECT_EQ(b.GetSize(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(b.GetFirst(), -1);
  b = std::move(moved);
  EXPECT_EQ(b.GetLast(), 299);
}

// ---- stored form --------------------------------------------------------------------

TEST(BitArrayStoredForm, FixtureBytes) {
  // 13 bits, bits 0, 9 and 12 set: counts 13 and 2, then 0x01 0x12.
  const std::string fixture = Bytes({0x0D, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0x12});
  // Bits 9 and 12 are bits 1 and 4 of the second byte, 0x02 + 0x10 = 0x12.
  CVornBitArray a(13);
  a.SetAt(0, 1);
  a.SetAt(9, 1);
  a.SetAt(12, 1);
  std::string saved;
  a.Save(saved);
  EXPECT_EQ(saved, fixture);

  std::ostringstream out;
  EXPECT_EQ(a.Save(out), 1);
  EXPECT_EQ(out.str(), fixture);

  CVornBitArray loaded;
  size_t consumed = 0;
  // Load accepts more data than it needs and reports how much it used, so a caller can go on
  // reading after the array.
  ASSERT_EQ(loaded.Load(fixture + "trailing", &consumed), 1);
  EXPECT_EQ(consumed, fixture.size());
  EXPECT_TRUE(loaded == a);

  std::istringstream in(fixture);
  CVornBitArray streamed;
  ASSERT_EQ(streamed.Load(in), 1);
  EXPECT_TRUE(streamed == a);

  // The empty array: two zero counts.
  std::string none;
  CVornBitArray().Save(none);
  EXPECT_EQ(none, Bytes({0, 0, 0, 0, 0, 0, 0, 0}));
  // streamed still holds 13 bits here, so this also shows that loading an empty form replaces the
  // old contents.
  ASSERT_EQ(streamed.Load(none), 1);
  EXPECT_EQ(streamed.GetSize(), 0);
}

TEST(BitArrayStoredForm, RoundTrips) {
  std::mt19937 rng(1);
  for (size_t bits : {1u, 8u, 64u, 65u, 16384u, 100003u}) {
    const Model m = RandomModel(rng, bits, 40);
    const CVornBitArray a = Growable(m);
    std::stringstream s;
    ASSERT_EQ(a.Save(s), 1);
    ASSERT_EQ(a.Save(s), 1);  // two in a row read back one after the other
    CVornBitArray first, second;
    ASSERT_EQ(first.Load(s), 1);
    ASSERT_EQ(second.Load(s), 1);
    ExpectGrowable(first, m);
    ExpectGrowable(second, m);
  }
}

TEST(BitArrayStoredForm, DamagedFormsFailAndLeaveTheArrayAlone) {
  const std::string good = Bytes({0x0D, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0x12});
  // The byte count must be exactly the one the bit count calls for, 2 for 13 bits. 0x32 also sets
  // bit 13, one above the last valid bit. In the huge case the two counts agree with each other,
  // so only the lack of data can refuse it.
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"cut after the first count", good.substr(0, 4)},
      {"cut inside the bytes", good.substr(0, 9)},
      {"byte count too small", Bytes({0x0D, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0x12})},
      {"byte count too large", Bytes({0x0D, 0, 0, 0, 0x03, 0, 0, 0, 0x01, 0x12, 0})},
      {"negative bit count", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"bits set above the count", Bytes({0x0D, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0x32})},
      {"huge counts, few bytes", Bytes({0xF8, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x0F, 1, 2, 3})},
  };
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    CVornBitArray a(3);
    a.SetAt(1, 1);
    // Both Load calls must leave this array as it was, so the new contents can be taken over only
    // after all the checks have passed.
    const CVornBitArray before(a);
    EXPECT_EQ(a.Load(std::string_view(bytes)), 0);
    EXPECT_TRUE(a == before);
    std::istringstream in(bytes);
    EXPECT_EQ(a.Load(in), 0);
    EXPECT_TRUE(a == before);
  }
}

TEST(BitArrayStoredForm, EveryCutAndFlipFailsCleanly) {
  std::mt19937 rng(2);
  std::string good;
  // 77 bits need 10 bytes, so the form is 18 bytes long and every shorter prefix must be refused.
  Growable(RandomModel(rng, 77, 50)).Save(good);
  for (size_t cut = 0; cut < good.size(); ++cut) {
    CVornBitArray a;
    EXPECT_EQ(a.Load(std::string_view(good).substr(0, cut)), 0) << cut;
  }
  // Flipped header bits: either refused, or a consistent array read whole
  // from the bytes that are there (never beyond them).
  for (int bit = 0; bit < 64; ++bit) {
    std::string bad = good;
    bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << (bit % 8)));
    CVornBitArray a;
    size_t consumed = 0;
    // Some flips leave a valid form: turning 77 into 76 still calls for 10 bytes, and is accepted
    // if bit 76 was clear. The bytes used must then be the 8 of the header plus the data size.
    if (a.Load(bad, &consumed) == 1) {
      EXPECT_LE(consumed, bad.size());
      EXPECT_EQ(consumed, 8u + static_cast<size_t>(a.GetDataSize()));
      EXPECT_LE(a.GetTrueCount(), a.GetSize());
    }
  }
}
