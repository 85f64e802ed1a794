#pragma once
// Variable-length integers and strings in binary files (saved query trees and
// result sets in the result-list file).
//
// Integer form, little-endian:
//   0 <= n < 255        one byte n
//   255 <= n < 65535    0xFF, then n in 2 bytes
//   otherwise           0xFF, 0xFF 0xFF, then n in 4 bytes (two's complement)
// A string is its length in that form followed by its bytes, no terminator.
//
// Every call returns 1 on success and 0 on failure and never throws (stream
// exceptions are caught). Reads are bounded by the bytes that are really
// there: a damaged length fails the read instead of allocating beyond the
// data, so a corrupt file gives an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

// ---- Streams (a result list is saved and loaded through an std::iostream) ---

int WriteInt(std::ostream& file, int n);
// On failure (short read) n is unchanged and the stream is left failed.
int ReadInt(std::istream& file, int& n);
int WriteString(std::ostream& file, const std::string& text);
// On failure text is empty: a short read, or a negative length.
int ReadString(std::istream& file, std::string& text);
int ReadByte(std::istream& file, unsigned char& byte);

// ---- Byte buffers -------------------------------------------------------------

// Appends the encoded form to out (always succeeds).
void WriteInt(std::string& out, int n);
void WriteString(std::string& out, std::string_view text);
// Read at in[pos...]; on success pos moves past what was read. On failure pos
// and the out-value are unchanged (ReadString empties text).
int ReadInt(std::string_view in, std::size_t& pos, int& n);
int ReadString(std::string_view in, std::size_t& pos, std::string& text);
int ReadByte(std::string_view in, std::size_t& pos, unsigned char& byte);

// The number of bytes WriteInt uses for n (1, 3 or 7).
std::size_t EncodedIntSize(int n);
