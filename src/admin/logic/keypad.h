#pragma once
// The pop-up numeric keypad of the servers list's port cells: where its
// keys lie and what each does to the typed text.
//
// Three keys wide and four high. Key k of the digits 0..8 lies in row k / 3,
// column k % 3; the digit 9 in the fourth row's first column; backspace
// fills the fourth row's second and third columns.
#include <string>
#include <string_view>

namespace vorn::brennick {

inline constexpr int kKeypadColumns = 3;
inline constexpr int kKeypadRows = 4;
inline constexpr int kBackspaceKey = 10;
inline constexpr int kNoKey = -1;

// The key at a cell (0-based column and row); kNoKey outside the pad.
int KeypadKeyAt(int column, int row);

// The cell of a key: its column, row and width in keys (2 for backspace).
struct KeypadCell {
  int column;
  int row;
  int span;
};
KeypadCell KeypadCellOf(int key);

// The face a key shows: its digit, or "<-" for backspace.
std::string KeypadLabel(int key);

// The text after the key: a digit appended, backspace the last character
// removed (nothing on an empty text); any other key changes nothing.
std::string KeypadApply(std::string_view text, int key);

}  // namespace vorn::brennick
