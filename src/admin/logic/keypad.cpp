/*
 * Maps between the pad's cells and its key numbers, and applies a key to the typed text.
 * KeypadKeyAt and KeypadCellOf must agree on the layout.
 */
#include "admin/logic/keypad.h"

namespace vorn::brennick {

int KeypadKeyAt(int column, int row) {
  if (column < 0 || column >= kKeypadColumns || row < 0 || row >= kKeypadRows) return kNoKey;
  if (row < 3) return row * kKeypadColumns + column;
  return column == 0 ? 9 : kBackspaceKey;
}

KeypadCell KeypadCellOf(int key) {
  // Key 5 gives column 2, row 1.
  if (key >= 0 && key <= 8) return {key % kKeypadColumns, key / kKeypadColumns, 1};
  if (key == 9) return {0, 3, 1};
  // Any key that is not a digit, kNoKey included, gets backspace's cell.
  return {1, 3, 2};
}

std::string KeypadLabel(int key) {
  if (key >= 0 && key <= 9) return std::string(1, static_cast<char>('0' + key));
  return key == kBackspaceKey ? "<-" : "";
}

std::string KeypadApply(std::string_view text, int key) {
  std::string result(text);
  if (key >= 0 && key <= 9) {
    result += static_cast<char>('0' + key);
  } else if (key == kBackspaceKey && !result.empty()) {
    result.pop_back();
  }
  return result;
}

}  // namespace vorn::brennick
