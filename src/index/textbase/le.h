/*
 * Values are taken apart and put together by shifts, so the byte order in the files does not
 * depend on the machine and the pointers need no alignment. The functions check no bounds: the
 * caller provides as many bytes as the width in the name says. ByteAppender uses the same encoders
 * to grow a string.
 */
#pragma once
// Little-endian encoders and decoders of the textbase formats. Every field of
// every textbase file goes through these: no struct is ever cast onto bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::textbase {

inline void PutU8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// The top 8 bits are dropped without notice, so 0x01234567 is stored as 67 45 23. Callers must
// check the range first.
inline void PutU24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
// The low half comes first, which keeps all eight bytes in little-endian order.
inline void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}
// Each byte is widened to unsigned before the shift; as a plain int, a high byte of 0x80 or more
// would be shifted into the sign bit.
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t* p) {
  return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}

// Appends little-endian values to a byte string (used for small records).
class ByteAppender {
 public:
  // Only a reference is kept, so the string must outlive the appender. Each method returns the
  // appender, so that calls can be chained in field order.
  explicit ByteAppender(std::string& out) : m_out(out) {}
  ByteAppender& U8(uint8_t v) {
    m_out.push_back(static_cast<char>(v));
    return *this;
  }
  ByteAppender& U16(uint16_t v) {
    uint8_t b[2];
    PutU16(b, v);
    // The explicit length keeps zero bytes, which would end a C string.
    m_out.append(reinterpret_cast<const char*>(b), 2);
    return *this;
  }
  ByteAppender& U32(uint32_t v) {
    uint8_t b[4];
    PutU32(b, v);
    m_out.append(reinterpret_cast<const char*>(b), 4);
    return *this;
  }
  ByteAppender& Bytes(std::string_view s) {
    m_out.append(s);
    return *this;
  }
  ByteAppender& Zeros(size_t n) {
    m_out.append(n, '\0');
    return *this;
  }

 private:
  std::string& m_out;
};

}  // namespace vorn::textbase
