// The walls between the folders of src/: every #include of a file in src/
// stays inside its own room (the nearest folder with a README that has a
// "May call:" paragraph) or goes to a place that paragraph names. A place is
// `src/<path>` (a room, a folder, or a header with or without ".h") or, in
// a nested room, `<sibling>/` beside it (support/runtime's `util/` is
// support/util).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& SourceRoot() {
  static const fs::path root = fs::path(VORN_SOURCE_DIR) / "src";
  return root;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A path below src/ with "/" separators ("support/util").
std::string Relative(const fs::path& path) { return path.lexically_relative(SourceRoot()).generic_string(); }

// The paragraph of a README from "May call:" to the next blank line; empty
// when there is none.
std::string MayCallParagraph(const std::string& readme) {
  const size_t start = readme.find("May call:");
  if (start == std::string::npos) return {};
  const size_t end = readme.find("\n\n", start);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The texts between pairs of back quotes. (Plain search: the regex header
// of GCC 12 warns in the sanitizer build.)
std::vector<std::string> BackQuoted(const std::string& text) {
  std::vector<std::string> names;
  for (size_t open = text.find('`'); open != std::string::npos;) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    if (close > open + 1) names.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return names;
}

// The name of a line `#include "name"` (blanks and tabs allowed around the
// words); empty for any other line.
std::string IncludedName(const std::string& line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return {};
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || line[at] != '"') return {};
  const size_t end = line.find('"', at + 1);
  if (end == std::string::npos || end == at + 1) return {};
  return line.substr(at + 1, end - at - 1);
}

// Each room (a path below src/) and the paths it may include from: rooms,
// folders or single files, all below src/.
std::map<std::string, std::vector<std::string>> ReadRooms() {
  std::map<std::string, std::vector<std::string>> rooms;
  for (const auto& entry : fs::recursive_directory_iterator(SourceRoot())) {
    if (entry.path().filename() != "README.md") continue;
    const std::string paragraph = MayCallParagraph(ReadText(entry.path()));
    if (paragraph.empty()) continue;
    const fs::path folder = entry.path().parent_path();
    std::vector<std::string>& allowed = rooms[Relative(folder)];
    for (const std::string& name : BackQuoted(paragraph)) {
      fs::path target;
      if (name.rfind("src/", 0) == 0) {
        target = SourceRoot() / name.substr(4);
      } else if (!name.empty() && name.back() == '/') {
        target = folder.parent_path() / name;
      } else {
        continue;  // a class or program name, not a place
      }
      std::string path = Relative(target.lexically_normal());
      while (!path.empty() && path.back() == '/') path.pop_back();
      // `src/platform/socket` names the header pair socket.h and socket.cpp.
      if (fs::exists(target) || fs::exists(target.string() + ".h")) allowed.push_back(path);
    }
  }
  return rooms;
}

// The room of a path below src/: its longest folder prefix that is a room.
std::string RoomOf(const std::map<std::string, std::vector<std::string>>& rooms, const std::string& path) {
  std::string folder = path;
  for (;;) {
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return {};
    folder.resize(slash);
    if (rooms.count(folder) != 0) return folder;
  }
}

// Whether a header is the place, in it, or the header the place names
// without its ".h".
bool Below(const std::string& header, const std::string& place) {
  return header == place || header == place + ".h" ||
         (header.size() > place.size() && header.compare(0, place.size(), place) == 0 && header[place.size()] == '/');
}

TEST(IncludeRules, EveryRoomOfSrcSaysWhatItMayCall) {
  const auto rooms = ReadRooms();
  for (const char* room : {"platform", "support/util", "support/runtime", "interfaces", "index", "index/textbase",
                           "search", "server", "html", "spider", "sfm", "admin", "gateway", "message", "format"}) {
    EXPECT_EQ(rooms.count(room), 1u) << "src/" << room << "/README.md has no \"May call:\" paragraph";
  }
  // Names that point nowhere would silently allow nothing.
  EXPECT_EQ(rooms.at("support/runtime"), (std::vector<std::string>{"support/util", "platform"}));
}

TEST(IncludeRules, EveryIncludeInSrcIsInsideItsRoomOrAllowedByIt) {
  const auto rooms = ReadRooms();
  std::set<std::string> breaches;
  size_t checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(SourceRoot())) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    const std::string file = Relative(entry.path());
    const std::string room = RoomOf(rooms, file);
    ASSERT_FALSE(room.empty()) << "src/" << file << " is in no room with a \"May call:\" paragraph";
    std::istringstream lines(ReadText(entry.path()));
    std::string line;
    while (std::getline(lines, line)) {
      const std::string header = IncludedName(line);
      if (header.empty()) continue;
      // Only headers of src/ are checked (a name beside the file is its
      // own room's; Qt's generated files and system headers are outside).
      if (!fs::exists(SourceRoot() / header)) continue;
      ++checked;
      if (RoomOf(rooms, header) == room) continue;
      const std::vector<std::string>& allowed = rooms.at(room);
      if (std::any_of(allowed.begin(), allowed.end(), [&](const std::string& place) { return Below(header, place); }))
        continue;
      breaches.insert("src/" + file + " includes \"" + header + "\", but src/" + room +
                      "/README.md does not list it under \"May call:\"");
    }
  }
  EXPECT_GT(checked, 1000u);  // the walk did find the tree
  for (const std::string& breach : breaches) ADD_FAILURE() << breach;
}

}  // namespace
