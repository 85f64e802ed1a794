#pragma once
// Characters past ASCII that Unicode counts as punctuation or symbols
// (general categories P* and S*: ¶ § † ‡ • © « » “ ” … – — € ° 。 and
// their kind), and the UTF-8 character a byte of a text belongs to. A
// language pack whose bytes 0x80-0xFF are letters asks these so that such
// a character never becomes part of a word (language_pack.h).
#include <cstddef>

namespace vorn::support {

// Whether a code point is punctuation or a symbol past ASCII.
bool IsUnicodePunctuation(char32_t code);

// The code point of the well-formed UTF-8 character that holds the byte at
// p, in a NUL-terminated text that starts at begin; 0 when the byte is
// ASCII or belongs to no well-formed character (a stray continuation byte,
// a lead byte without its continuation bytes, an overlong form).
char32_t Utf8CharacterAround(const char* begin, const char* p);

// Whether the byte at p (past ASCII) belongs to a well-formed UTF-8
// character that is punctuation or a symbol, in a NUL-terminated text that
// starts at begin: IsUnicodePunctuation(Utf8CharacterAround(begin, p)),
// told quickly for the letters of most scripts.
bool IsUtf8Punctuation(const char* begin, const char* p);

}  // namespace vorn::support
