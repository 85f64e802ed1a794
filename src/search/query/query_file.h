/*
 * Writes and reads unsigned integers low byte first, whatever the byte order of the machine, and
 * returns 1 on success and 0 on failure. Nothing in the stream marks a field's width, so the
 * fields must be read in the order and widths they were written. A failed read leaves the caller's
 * value as it was.
 */
#pragma once
// Little-endian fixed-size fields of the saved query tree (beside the
// variable-length integers and strings of support/util/binary_io.h).
#include <cstdint>
#include <istream>
#include <ostream>

namespace vorn::search::query_file {

inline int WriteU8(std::ostream& file, uint8_t value) {
  file.put(static_cast<char>(value));
  return file.good() ? 1 : 0;
}

inline int WriteU16(std::ostream& file, uint16_t value) {
  // 0x1234 is written as 0x34, 0x12.
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  file.write(bytes, 2);
  return file.good() ? 1 : 0;
}

inline int WriteU32(std::ostream& file, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                         static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
  file.write(bytes, 4);
  return file.good() ? 1 : 0;
}

inline int ReadU8(std::istream& file, uint8_t& value) {
  char c = 0;
  if (!file.get(c)) return 0;
  value = static_cast<uint8_t>(c);
  return 1;
}

inline int ReadU16(std::istream& file, uint16_t& value) {
  unsigned char bytes[2];
  if (!file.read(reinterpret_cast<char*>(bytes), 2)) return 0;
  value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  return 1;
}

inline int ReadU32(std::istream& file, uint32_t& value) {
  unsigned char bytes[4];
  if (!file.read(reinterpret_cast<char*>(bytes), 4)) return 0;
  // Widened before the shift: a top byte of 0x80 or more would reach the sign bit of an int.
  value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return 1;
}

}  // namespace vorn::search::query_file
