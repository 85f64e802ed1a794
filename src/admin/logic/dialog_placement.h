#pragma once
// Where "Add Server" stands beside "List of Servers": against the list's
// right edge while the screen has room there, else against its left edge,
// with the list's top and height. It keeps its side while that side has
// room, and changes side only when it must.
namespace vorn::brennick {

struct AddDialogPlacement {
  int side;       // 0 right of the list, 1 left of it
  int left;       // the add dialog's left edge
  int listShift;  // how far the list moves right first (first placing only)
};

inline constexpr int kNotPlacedYet = -1;

// `side`: the side it stands on now, or kNotPlacedYet. Edges in screen
// pixels: the list spans listLeft..listRight (right = left + width), the
// add dialog is `width` wide, the screen `screenWidth` from 0.
AddDialogPlacement PlaceAddDialog(int side, int listLeft, int listRight, int width, int screenWidth);

}  // namespace vorn::brennick
