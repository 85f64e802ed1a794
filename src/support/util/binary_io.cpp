/*
 * Converts ints and length-prefixed strings to a compact byte form and back, over iostreams and
 * over byte buffers. Encode produces the bytes for both int writers and for EncodedIntSize, so a
 * computed size matches what is written. Both int readers reverse it through Little, and the
 * string calls use the int calls for their length. No type tag is stored, so values must be read
 * back in the order and with the types they were written.
 */
#include "support/util/binary_io.h"

#include <algorithm>
#include <array>
#include <exception>

namespace {

// Encodes n into buf; returns the number of bytes used.
std::size_t Encode(int n, std::array<unsigned char, 7>& buf) {
  // 255 is excluded because that byte marks a longer form: 254 becomes FE, 255 becomes FF FF 00.
  if (n >= 0 && n < 0xFF) {
    buf[0] = static_cast<unsigned char>(n);
    return 1;
  }
  buf[0] = 0xFF;
  // 65535 is excluded because its two bytes would equal the second marker. 300 becomes FF 2C 01.
  if (n >= 0xFF && n < 0xFFFF) {
    buf[1] = static_cast<unsigned char>(n & 0xFF);
    buf[2] = static_cast<unsigned char>((n >> 8) & 0xFF);
    return 3;
  }
  // Negative numbers also land here; -1 becomes seven FF bytes.
  const auto u = static_cast<std::uint32_t>(n);
  buf[1] = 0xFF;
  buf[2] = 0xFF;
  for (int i = 0; i < 4; ++i) buf[3 + i] = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
  return 7;
}

std::uint32_t Little(const unsigned char* p, int count) {
  std::uint32_t v = 0;
  // Starts at the highest byte: 2C 01 gives 0x01, then 0x012C, which is 300.
  for (int i = count - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Reads exactly count bytes; false on a short read or a stream exception.
bool ReadExactly(std::istream& file, unsigned char* p, std::size_t count) {
  try {
    file.read(reinterpret_cast<char*>(p), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(file.gcount()) == count;
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteBytes(std::ostream& file, const void* p, std::size_t count) {
  try {
    file.write(static_cast<const char*>(p), static_cast<std::streamsize>(count));
    return static_cast<bool>(file);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::size_t EncodedIntSize(int n) {
  std::array<unsigned char, 7> buf;
  return Encode(n, buf);
}

// ---- Streams -------------------------------------------------------------------

int WriteInt(std::ostream& file, int n) {
  std::array<unsigned char, 7> buf;
  return WriteBytes(file, buf.data(), Encode(n, buf)) ? 1 : 0;
}

int ReadInt(std::istream& file, int& n) {
  unsigned char b[4];
  if (!ReadExactly(file, b, 1)) return 0;
  if (b[0] < 0xFF) {
    n = b[0];
    return 1;
  }
  // The marker byte is done with, so b is reused. n is assigned only once a whole form has
  // arrived.
  if (!ReadExactly(file, b, 2)) return 0;
  const std::uint32_t two = Little(b, 2);
  if (two < 0xFFFF) {
    n = static_cast<int>(two);
    return 1;
  }
  if (!ReadExactly(file, b, 4)) return 0;
  n = static_cast<int>(Little(b, 4));
  return 1;
}

int WriteString(std::ostream& file, const std::string& text) {
  // A larger size would turn negative as an int, and ReadString rejects negative lengths.
  if (text.size() > 0x7FFFFFFF) return 0;
  if (!WriteInt(file, static_cast<int>(text.size()))) return 0;
  return WriteBytes(file, text.data(), text.size()) ? 1 : 0;
}

int ReadString(std::istream& file, std::string& text) {
  text.clear();
  int length = 0;
  if (!ReadInt(file, length) || length < 0) return 0;
  // Grow by bounded steps as the bytes arrive, so that a damaged length costs
  // at most one step beyond the data that is really there.
  constexpr std::size_t kStep = 64 * 1024;
  auto left = static_cast<std::size_t>(length);
  while (left > 0) {
    const std::size_t chunk = std::min(left, kStep);
    const std::size_t old = text.size();
    text.resize(old + chunk);
    // The text has already grown by chunk, so a short read must clear it or filler bytes would
    // remain. A length of 150000 takes steps of 65536, 65536 and 18928.
    if (!ReadExactly(file, reinterpret_cast<unsigned char*>(text.data() + old), chunk)) {
      text.clear();
      return 0;
    }
    left -= chunk;
  }
  return 1;
}

int ReadByte(std::istream& file, unsigned char& byte) {
  unsigned char b;
  if (!ReadExactly(file, &b, 1)) return 0;
  byte = b;
  return 1;
}

// ---- Byte buffers -----------------------------------------------------------------

void WriteInt(std::string& out, int n) {
  std::array<unsigned char, 7> buf;
  out.append(reinterpret_cast<const char*>(buf.data()), Encode(n, buf));
}

void WriteString(std::string& out, std::string_view text) {
  // With no failure result to return, oversized text is cut. Length and bytes must use the same
  // limit, or later reads would lose their place.
  WriteInt(out, static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFFFFFF)));
  out.append(text.substr(0, 0x7FFFFFFF));
}

int ReadInt(std::string_view in, std::size_t& pos, int& n) {
  if (pos >= in.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data()) + pos;
  const std::size_t left = in.size() - pos;
  if (p[0] < 0xFF) {
    n = p[0];
    pos += 1;
    return 1;
  }
  // left includes the marker byte, hence 3 here and 7 below.
  if (left < 3) return 0;
  const std::uint32_t two = Little(p + 1, 2);
  if (two < 0xFFFF) {
    n = static_cast<int>(two);
    pos += 3;
    return 1;
  }
  if (left < 7) return 0;
  n = static_cast<int>(Little(p + 3, 4));
  pos += 7;
  return 1;
}

int ReadString(std::string_view in, std::size_t& pos, std::string& text) {
  text.clear();
  // Works on a copy, so a good length followed by missing text still leaves pos at the length.
  std::size_t at = pos;
  int length = 0;
  if (!ReadInt(in, at, length) || length < 0) return 0;
  // ReadInt keeps at within in.size(), so the subtraction cannot wrap.
  if (static_cast<std::size_t>(length) > in.size() - at) return 0;
  text.assign(in.substr(at, static_cast<std::size_t>(length)));
  pos = at + static_cast<std::size_t>(length);
  return 1;
}

int ReadByte(std::string_view in, std::size_t& pos, unsigned char& byte) {
  if (pos >= in.size()) return 0;
  byte = static_cast<unsigned char>(in[pos++]);
  return 1;
}
