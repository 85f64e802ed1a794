#include "support/util/signature.h"

#include <array>
#include <cstring>

namespace {

// Built at compile time, so no thread can ever see a half-filled table.
constexpr std::array<uint32_t, 256> BuildTableModQ() {
  std::array<uint32_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t v = b << 23;
    for (int i = 0; i < 8; ++i) {
      v <<= 1;
      if (v & 0x80000000u) v ^= signature32::Q;
    }
    table[b] = v;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTableModQ = BuildTableModQ();
constexpr uint32_t kMask = 0x7FFFFFFFu;

constexpr char kDefaultKey[] = "quintabellovars";

const char* KeyOrDefault(const char* key) { return key != nullptr && *key != '\0' ? key : kDefaultKey; }

// XORs bytes [0, length) with the key schedule of the seeds: byte j takes
// schedule byte (j mod L). A schedule byte is key[i] ^ m, or key[i] itself
// where that would be 0, so the schedule never holds a zero. This equals
// walking the buffer in 16-bit words against the doubled schedule.
void XorWithSchedule(unsigned char* bytes, size_t length, const char* key, unsigned seed1, unsigned seed2) {
  const unsigned char m = static_cast<unsigned char>((seed1 & 0xFFu) * (seed2 & 0xFFu));
  const auto* k = reinterpret_cast<const unsigned char*>(key);
  size_t i = 0;
  for (size_t j = 0; j < length; ++j) {
    if (k[i] == 0) i = 0;
    const unsigned char mixed = static_cast<unsigned char>(k[i] ^ m);
    bytes[j] ^= mixed != 0 ? mixed : k[i];
    ++i;
  }
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsTbxExtension(const char* rest) {
  return rest[0] == '.' && (rest[1] == 'T' || rest[1] == 't') && (rest[2] == 'B' || rest[2] == 'b') &&
         (rest[3] == 'X' || rest[3] == 'x') && rest[4] == '\0';
}

// Shared walk of both file-name routines: `map` turns a letter and a key
// byte into the output letter.
template <typename Map>
void WalkFileName(char* path, const char* key, Map map) {
  if (path == nullptr) return;
  key = KeyOrDefault(key);
  char* colon = std::strchr(path, ':');
  char* c = colon != nullptr ? colon + 1 : path;
  size_t k = 0;
  for (; *c != '\0'; ++c) {
    if (IsAsciiLetter(*c)) {
      *c = map(*c, static_cast<unsigned char>(key[k]));
      if (key[++k] == '\0') k = 0;
    } else if (IsTbxExtension(c)) {
      return;
    } else {
      k = 0;
    }
  }
}

}  // namespace

signature32::signature32(const char* text) {
  if (text != nullptr) Feed(text, static_cast<int>(std::strlen(text)));
}

uint32_t signature32::TableEntry(unsigned char b) { return kTableModQ[b]; }

uint32_t signature32::MaskedCRC(uint32_t start, int length, const unsigned char* mask, const unsigned char* data) {
  uint32_t v = start;
  // A value set directly may have bit 31; subtracting Q once makes it the
  // same remainder below 2^31, so v >> 23 stays a valid table row.
  if (v & 0x80000000u) v ^= Q;
  for (int i = 0; i < length; ++i) {
    if (mask != nullptr && ((mask[i / 8] >> (i % 8)) & 1u) == 0) continue;
    v = (kTableModQ[v >> 23] ^ data[i] ^ (v << 8)) & kMask;
  }
  return v;
}

signature32& signature32::Feed(const void* bytes, int length) {
  if (bytes == nullptr || length < 1) return *this;
  m_value = MaskedCRC(m_value, length, nullptr, static_cast<const unsigned char*>(bytes));
  return *this;
}

signature32& signature32::operator<<(const char* text) { return Feed(text, static_cast<int>(std::strlen(text))); }

signature32& signature32::FeedLittleEndian(uint32_t v, int bytes) {
  unsigned char buffer[4];
  for (int i = 0; i < bytes; ++i) buffer[i] = static_cast<unsigned char>(v >> (8 * i));
  return Feed(buffer, bytes);
}

void OldEncrypt(void* buffer, uint16_t file_number, uint16_t first_block, uint16_t block_count, const char* key) {
  if (buffer == nullptr) return;
  key = KeyOrDefault(key);
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (unsigned k = 0; k < block_count; ++k) {
    const auto n = static_cast<uint16_t>(first_block + k);
    // Block 0 of every file stays plain; stored textbases rely on it.
    if (n == 0) continue;
    XorWithSchedule(bytes + static_cast<size_t>(k) * SCRAMBLE_BLOCK_SIZE, SCRAMBLE_BLOCK_SIZE, key, file_number, n);
  }
}

void encrypt(void* buffer, uint16_t seed1, uint16_t seed2, uint16_t length) {
  if (buffer == nullptr) return;
  XorWithSchedule(static_cast<unsigned char*>(buffer), length & ~1u, kDefaultKey, seed1, seed2);
}

void encrypt_filename(char* path, const char* key) {
  WalkFileName(path, key, [](char c, unsigned char key_byte) {
    return static_cast<char>('A' + ((key_byte & 31u) + (static_cast<unsigned char>(c) & 31u)) % 26u);
  });
}

void encrypt_filename(char* path) { encrypt_filename(path, nullptr); }

void encrypt_unfilename(char* path, const char* key) {
  WalkFileName(path, key, [](char c, unsigned char key_byte) {
    // Position 0..25 of the letter (either case reads the same), minus the
    // key, taken modulo 26; position 0 after the shift back means 'Z'.
    const int shifted = (static_cast<unsigned char>(c) & 31) - 1 - static_cast<int>(key_byte & 31u);
    const int x = ((shifted % 26) + 26) % 26;  // 1..26 with 0 standing for 26
    return static_cast<char>('A' - 1 + (x == 0 ? 26 : x));
  });
}

void encrypt_unfilename(char* path) { encrypt_unfilename(path, nullptr); }
