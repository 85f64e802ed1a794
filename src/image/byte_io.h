#pragma once
// Little-endian readers and writers for the picture files. Every multi-byte
// value of a BMP or GIF file goes through these; no struct is laid over file
// bytes. Reads are bounded by the data: a read past the end fails and moves
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace vorn::image {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : m_data(data) {}

  std::size_t Position() const { return m_pos; }
  std::size_t Size() const { return m_data.size(); }
  std::size_t Remaining() const { return m_data.size() - m_pos; }
  bool AtEnd() const { return m_pos == m_data.size(); }

  // Moves to an absolute position; fails (and stays) beyond the end.
  bool Seek(std::size_t pos) {
    if (pos > m_data.size()) return false;
    m_pos = pos;
    return true;
  }
  bool Skip(std::size_t count) { return count <= Remaining() && Seek(m_pos + count); }

  bool U8(uint8_t& v) {
    if (Remaining() < 1) return false;
    v = m_data[m_pos++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (Remaining() < 2) return false;
    v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (Remaining() < 4) return false;
    v = static_cast<uint32_t>(m_data[m_pos]) | (static_cast<uint32_t>(m_data[m_pos + 1]) << 8) |
        (static_cast<uint32_t>(m_data[m_pos + 2]) << 16) | (static_cast<uint32_t>(m_data[m_pos + 3]) << 24);
    m_pos += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  // The next `count` bytes, or an empty span (and no move) when fewer remain.
  std::span<const uint8_t> Bytes(std::size_t count) {
    if (count > Remaining()) return {};
    std::span<const uint8_t> out = m_data.subspan(m_pos, count);
    m_pos += count;
    return out;
  }
  bool Copy(uint8_t* out, std::size_t count) {
    std::span<const uint8_t> bytes = Bytes(count);
    if (bytes.size() != count) return false;
    if (count != 0) std::memcpy(out, bytes.data(), count);
    return true;
  }

 private:
  std::span<const uint8_t> m_data;
  std::size_t m_pos = 0;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) {}

  void U8(uint8_t v) { m_out.push_back(v); }
  void U16(uint16_t v) {
    m_out.push_back(static_cast<uint8_t>(v));
    m_out.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) m_out.push_back(static_cast<uint8_t>(v >> shift));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(std::span<const uint8_t> bytes) { m_out.insert(m_out.end(), bytes.begin(), bytes.end()); }
  void Text(const char* text) { Bytes({reinterpret_cast<const uint8_t*>(text), std::strlen(text)}); }

 private:
  std::vector<uint8_t>& m_out;
};

}  // namespace vorn::image
