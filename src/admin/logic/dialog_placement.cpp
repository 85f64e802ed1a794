#include "admin/logic/dialog_placement.h"

namespace vorn::brennick {

AddDialogPlacement PlaceAddDialog(int side, int listLeft, int listRight, int width, int screenWidth) {
  const bool roomRight = listRight + width < screenWidth;
  if (side == kNotPlacedYet) {
    if (roomRight) return {0, listRight, 0};
    // On the left; a list too near the screen's left edge moves right so
    // that the add dialog starts at 0.
    const int shift = listLeft < width ? width - listLeft : 0;
    return {1, listLeft + shift - width, shift};
  }
  if (side == 0) return roomRight ? AddDialogPlacement{0, listRight, 0} : AddDialogPlacement{1, listLeft - width, 0};
  return listLeft - width >= 0 ? AddDialogPlacement{1, listLeft - width, 0} : AddDialogPlacement{0, listRight, 0};
}

}  // namespace vorn::brennick
