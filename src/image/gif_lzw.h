#pragma once
// The LZW coder of GIF image data: codes of 3 to 12 bits, least significant
// bit first, carried in sub-blocks (a length byte, then that many bytes; a
// length of 0 ends the data). Each coder keeps its state in its own object.
#include <cstdint>
#include <functional>
#include <vector>

namespace vorn::image {

class ByteReader;

// Decodes one image's data: the minimum code size byte, then the sub-blocks
// through their terminator (what follows the end code is skipped). Rows of
// `lineLength` bytes go to `row` as they fill; a partial last row goes with
// its length. Decoding ends at the end code or where the data ends (a
// truncated file keeps what was decoded).
class GifLzwDecoder {
 public:
  static constexpr int kBadCodeSize = -20;  // minimum code size outside 2..9

  using RowSink = std::function<void(const uint8_t* row, size_t length)>;
  // 0, or kBadCodeSize.
  int Decode(ByteReader& in, int32_t lineLength, const RowSink& row);
  // Codes that named an entry not yet in the table (decoded as the next one).
  int BadCodes() const { return m_badCodes; }

 private:
  int m_badCodes = 0;
};

// Encodes indices of 8 bits with a minimum code size of 8 into sub-blocks of
// at most 254 bytes, ending with the end code (the block terminator is the
// caller's). The table is a 5003-entry open-addressing hash of (prefix,
// byte); a full table (4096 codes) is emptied with a clear code.
class GifLzwEncoder {
 public:
  explicit GifLzwEncoder(std::vector<uint8_t>& out);
  void Put(uint8_t pixel);
  // Writes the last prefix, the end code and the remaining bits.
  void Finish();

 private:
  void Output(int code);
  void ByteOut(uint8_t byte);
  void FlushBlock();
  void ClearTable();

  std::vector<uint8_t>& m_out;
  std::vector<int32_t> m_hashKeys;
  std::vector<uint16_t> m_hashCodes;
  std::vector<uint8_t> m_block;
  int m_prefix = -1;
  int m_freeCode = 0;
  int m_width = 0;
  int m_maxCode = 0;
  bool m_clearPending = false;
  uint32_t m_accumulator = 0;
  int m_accumulatorBits = 0;
};

}  // namespace vorn::image
