/*
 * Pure functions that turn sizes, button states and filter texts into the positions, picture
 * numbers and strings a window needs. They share no state and need no order of calls.
 */
#include "sfm/gui/screen_geometry.h"

#include <algorithm>

namespace vorn::calvora::gui {

Point CentringOffset(int clientWidth, int clientHeight, const Rect& screen) {
  // Division rounds toward zero: a client 101 wide and a screen 200 wide give -49.
  return {(clientWidth - screen.Width()) / 2, (clientHeight - screen.Height()) / 2};
}

std::vector<Point> TileOrigins(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight) {
  std::vector<Point> tiles;
  if (clientWidth <= 0 || clientHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return tiles;
  // A client 10 wide and a picture 4 wide give step 3, so tiles start at 0, 3, 6 and 9.
  const int stepX = std::max(1, pictureWidth - 1);
  const int stepY = std::max(1, pictureHeight - 1);
  for (int y = 0; y < clientHeight; y += stepY)
    for (int x = 0; x < clientWidth; x += stepX) tiles.push_back({x, y});
  return tiles;
}

int FontPixelHeight(int pointSize, int dpiY) {
  if (pointSize <= 0 || dpiY <= 0) return 0;
  // Widened to 64 bits so the product cannot overflow; 10 points at 96 dpi give 960 / 72 = 13.
  return static_cast<int>(static_cast<int64_t>(pointSize) * dpiY / 72);
}

int ButtonPictureIndex(const ButtonState& state) {
  if (!state.enabled) return 3;
  if (state.pressed) return 1;
  if (state.hovered && state.hasFlyBy) return 4;
  if (state.focused) return 2;
  return 0;
}

std::string ToolkitFileFilter(const std::string& filter) {
  // Pairs of caption and patterns, separated by '|'; an empty caption ends.
  std::vector<std::string> parts;
  std::string part;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  std::string out;
  // A last caption without patterns is dropped.
  for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
    std::string caption = parts[i];
    // The caption's own pattern list is cut off, since the rebuilt one is appended below.
    const size_t open = caption.find(" (");
    if (open != std::string::npos) caption.resize(open);
    std::string patterns;
    std::string pattern;
    const std::string& list = parts[i + 1];
    // Runs one step past the end to flush the last pattern.
    for (size_t j = 0; j <= list.size(); ++j) {
      if (j == list.size() || list[j] == ';') {
        if (pattern == "*.*") pattern = "*";
        if (!pattern.empty()) patterns += (patterns.empty() ? "" : " ") + pattern;
        pattern.clear();
      } else {
        pattern += list[j];
      }
    }
    if (!out.empty()) out += ";;";
    out += caption + " (" + patterns + ")";
  }
  return out;
}

Rgb Channels(uint32_t color) {
  // 0xFF8040 gives red 64, green 128, blue 255.
  return {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
          static_cast<int>((color >> 16) & 0xFF)};
}

}  // namespace vorn::calvora::gui
