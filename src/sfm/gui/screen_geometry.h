#pragma once
// The arithmetic of a live screen's window, free of any toolkit so that it
// is checked by tables: where the screen sits in its window, where the
// tiles of a background picture go, the pixel size of a control's font,
// which picture a picture button shows, and the file filters of dialogs.
#include <cstdint>
#include <string>
#include <vector>

#include "sfm/control_windows.h"

namespace vorn::calvora::gui {

// The screen is centred in the window's client area: ((client width -
// screen width) / 2, (client height - screen height) / 2), integer
// division; negative when the window is the smaller.
Point CentringOffset(int clientWidth, int clientHeight, const Rect& screen);

// The top-left corners of the tiles of a picture over the client area,
// row by row from (0, 0). Neighbouring tiles overlap by one pixel (step
// width - 1, height - 1), and the step is at least one pixel, so a picture
// one pixel wide still ends. None for an empty picture or area.
std::vector<Point> TileOrigins(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight);

// The pixel height of a font of `pointSize` points on a screen of `dpiY`
// dots per inch (size x dpi / 72, multiplied first); 0 for a size of 0 or
// less (the toolkit's default size then).
int FontPixelHeight(int pointSize, int dpiY);

// The picture a picture button shows: 3 disabled, else 1 pressed, else 4
// (fly-by) under the pointer when the button has a fly-by picture, else 2
// focused, else 0.
struct ButtonState {
  bool enabled = true;
  bool pressed = false;
  bool focused = false;
  bool hovered = false;
  bool hasFlyBy = false;
};
int ButtonPictureIndex(const ButtonState& state);

// A dialog filter "Name (*.a;*.b)|*.a;*.b|All Files (*.*)|*.*||" as the
// toolkit writes it: "Name (*.a *.b);;All Files (*)".
std::string ToolkitFileFilter(const std::string& filter);

// The red, green and blue channels of a colour (red in the low byte).
struct Rgb {
  int red;
  int green;
  int blue;
  bool operator==(const Rgb&) const = default;
};
Rgb Channels(uint32_t color);

}  // namespace vorn::calvora::gui
