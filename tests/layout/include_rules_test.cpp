// The walls between the folders of src/: every #include of a file in src/
// stays inside its own room (the nearest folder with a README that has a
// "May call:" paragraph) or goes to a place that paragraph names.
//
// Includes are resolved as the compiler resolves them: a quoted name beside
// the including file first, then in the include folder (src/); a name in
// angle brackets in the include folder only. Whatever resolves to a file in
// src/ is checked, whichever way it was written ("gui/x.h", "../server/x.h",
// <search/x.h>), from every kind of source file.
//
// The paragraph has a fixed form: "May call:" and then, up to the first
// full stop, the places as back-quoted paths, each `src/<path>` (a room, a
// folder, or a header with or without ".h") or, in a nested room,
// `<sibling>/` beside it (support/runtime's `util/` is support/util);
// anything else there is plain words (outside libraries), and text in
// parentheses is a comment. A back-quoted place that names nothing on disk
// is an error, so that a typo never silently allows nothing.
//
// A folder split into rooms, with no source file of its own (search,
// server), keeps its own paragraph as the wall of the whole: its rooms may
// call each other and what that paragraph names, nothing further.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_folder.h"

namespace include_rules_test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

bool IsSourceFile(const fs::path& path) {
  static const std::set<std::string> kinds = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inc", ".ipp", ".tcc"};
  return kinds.count(path.extension().string()) != 0;
}

// The places part of a "May call:" paragraph: from after the colon to the
// first full stop outside parentheses and back quotes, with the text in
// parentheses left out. Empty (and *found false) without a paragraph.
std::string MayCallPlaces(const std::string& readme, bool* found) {
  const size_t start = readme.find("May call:");
  *found = start != std::string::npos;
  if (!*found) return {};
  std::string places;
  int depth = 0;
  bool quoted = false;
  for (size_t at = start + 9; at < readme.size(); ++at) {
    const char c = readme[at];
    if (c == '`') quoted = !quoted;
    if (!quoted && c == '(') ++depth;
    if (depth == 0) places += c;
    if (!quoted && c == ')' && depth > 0) --depth;
    if (!quoted && depth == 0 && c == '.' && (at + 1 == readme.size() || std::isspace(static_cast<unsigned char>(readme[at + 1])))) break;
  }
  return places;
}

// The texts between pairs of back quotes.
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

struct Include {
  std::string name;
  bool angled = false;
};

// The included name of an #include line (blanks and tabs allowed around
// the words); empty for any other line.
Include IncludedName(const std::string& line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return {};
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return {};
  const char close = line[at] == '"' ? '"' : '>';
  const size_t end = line.find(close, at + 1);
  if (end == std::string::npos || end == at + 1) return {};
  return Include{line.substr(at + 1, end - at - 1), close == '>'};
}

// The walls of one source tree (its src/ folder).
class IncludeRules {
 public:
  explicit IncludeRules(fs::path root) : m_root(fs::weakly_canonical(root)) { ReadRooms(); }

  const std::map<std::string, std::vector<std::string>>& Rooms() const { return m_rooms; }
  const std::vector<std::string>& ReadmeErrors() const { return m_readmeErrors; }

  // The rooms that call further than the wall of the folder they are in
  // (a room whose folder holds no source file of its own), one line each.
  std::vector<std::string> WiderThanTheirHouse() const {
    std::set<std::string> withFiles;
    for (const auto& entry : fs::recursive_directory_iterator(m_root))
      if (entry.is_regular_file() && IsSourceFile(entry.path())) withFiles.insert(RoomOf(Relative(entry.path())));
    std::vector<std::string> wider;
    for (const auto& [room, allowed] : m_rooms) {
      const std::string house = RoomOf(room);
      if (house.empty() || withFiles.count(house) != 0) continue;
      const std::vector<std::string>& wall = m_rooms.at(house);
      for (const std::string& place : allowed) {
        if (Below(place, house) ||
            std::any_of(wall.begin(), wall.end(), [&](const std::string& outer) { return Below(place, outer); }))
          continue;
        wider.push_back("src/" + room + "/README.md may call src/" + place + ", but src/" + house +
                        "/README.md, the wall of its folder, does not list it");
      }
    }
    return wider;
  }

  // Every breach of the walls, one line each; `checked` counts the
  // includes of files in the tree.
  std::set<std::string> Breaches(size_t* checked = nullptr) const {
    std::set<std::string> breaches;
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
      if (!entry.is_regular_file() || !IsSourceFile(entry.path())) continue;
      const std::string file = Relative(entry.path());
      const std::string room = RoomOf(file);
      if (room.empty()) {
        breaches.insert("src/" + file + " is in no room with a \"May call:\" paragraph");
        continue;
      }
      std::istringstream lines(ReadText(entry.path()));
      std::string line;
      while (std::getline(lines, line)) {
        const Include include = IncludedName(line);
        if (include.name.empty()) continue;
        const std::string header = Resolve(entry.path().parent_path(), include);
        if (header.empty()) continue;  // not a file of the tree
        ++count;
        if (RoomOf(header) == room) continue;
        const std::vector<std::string>& allowed = m_rooms.at(room);
        if (std::any_of(allowed.begin(), allowed.end(), [&](const std::string& place) { return Below(header, place); }))
          continue;
        breaches.insert("src/" + file + " includes " + (include.angled ? "<" : "\"") + include.name +
                        (include.angled ? ">" : "\"") + " (src/" + header + "), but src/" + room +
                        "/README.md does not list it under \"May call:\"");
      }
    }
    if (checked != nullptr) *checked = count;
    return breaches;
  }

 private:
  // A path below the root with "/" separators ("support/util").
  std::string Relative(const fs::path& path) const { return path.lexically_relative(m_root).generic_string(); }

  bool InTree(const fs::path& path) const {
    const std::string relative = Relative(path);
    return !relative.empty() && relative != "." && relative.rfind("..", 0) != 0;
  }

  // The file an include names, as a path below the root; empty when it is
  // not a file of the tree (a system or library header).
  std::string Resolve(const fs::path& folder, const Include& include) const {
    std::vector<fs::path> candidates;
    if (!include.angled) candidates.push_back(folder / include.name);
    candidates.push_back(m_root / include.name);
    for (const fs::path& candidate : candidates) {
      const fs::path normal = candidate.lexically_normal();
      if (fs::is_regular_file(normal)) return InTree(normal) ? Relative(normal) : std::string();
    }
    return {};
  }

  void ReadRooms() {
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
      if (entry.path().filename() != "README.md") continue;
      bool found = false;
      const std::string places = MayCallPlaces(ReadText(entry.path()), &found);
      if (!found) continue;
      const fs::path folder = entry.path().parent_path();
      std::vector<std::string>& allowed = m_rooms[Relative(folder)];
      for (const std::string& name : BackQuoted(places)) {
        fs::path target;
        if (name.rfind("src/", 0) == 0) {
          target = m_root / name.substr(4);
        } else if (!name.empty() && name.back() == '/') {
          target = folder.parent_path() / name;
        } else {
          m_readmeErrors.push_back(Relative(entry.path()) + ": `" + name + "` is not a place (`src/...` or `sibling/`)");
          continue;
        }
        std::string path = Relative(target.lexically_normal());
        while (!path.empty() && path.back() == '/') path.pop_back();
        // `src/platform/socket` names the header pair socket.h and socket.cpp.
        if (!InTree(target.lexically_normal()) || (!fs::exists(target) && !fs::exists(target.string() + ".h"))) {
          m_readmeErrors.push_back(Relative(entry.path()) + ": `" + name + "` names nothing in src/");
          continue;
        }
        allowed.push_back(path);
      }
    }
  }

  // The room of a path below the root: its longest folder prefix that is a
  // room (for a room, the room it is in).
  std::string RoomOf(const std::string& path) const {
    std::string folder = path;
    for (;;) {
      const size_t slash = folder.rfind('/');
      if (slash == std::string::npos) return {};
      folder.resize(slash);
      if (m_rooms.count(folder) != 0) return folder;
    }
  }

  // Whether a header is the place, in it, or the header the place names
  // without its ".h".
  static bool Below(const std::string& header, const std::string& place) {
    return header == place || header == place + ".h" ||
           (header.size() > place.size() && header.compare(0, place.size(), place) == 0 && header[place.size()] == '/');
  }

  fs::path m_root;
  std::map<std::string, std::vector<std::string>> m_rooms;
  std::vector<std::string> m_readmeErrors;
};

const fs::path& SourceRoot() {
  static const fs::path root = fs::path(VORN_SOURCE_DIR) / "src";
  return root;
}

TEST(IncludeRules, EveryRoomOfSrcSaysWhatItMayCall) {
  const IncludeRules rules(SourceRoot());
  for (const std::string& error : rules.ReadmeErrors()) ADD_FAILURE() << error;
  for (const std::string& wider : rules.WiderThanTheirHouse()) ADD_FAILURE() << wider;
  for (const char* room :
       {"platform", "support/util", "support/runtime", "interfaces", "index", "index/textbase", "search",
        "search/readers", "search/results", "search/query", "server", "server/startup", "server/loop",
        "server/query_port", "server/pages", "server/projects", "server/admin_port", "server/log", "html", "spider",
        "sfm", "admin", "gateway", "message", "format"}) {
    EXPECT_EQ(rules.Rooms().count(room), 1u) << "src/" << room << "/README.md has no \"May call:\" paragraph";
  }
  EXPECT_EQ(rules.Rooms().at("support/runtime"), (std::vector<std::string>{"support/util", "platform"}));
}

TEST(IncludeRules, EveryIncludeInSrcIsInsideItsRoomOrAllowedByIt) {
  size_t checked = 0;
  const auto breaches = IncludeRules(SourceRoot()).Breaches(&checked);
  EXPECT_GT(checked, 1000u);  // the walk did find the tree
  for (const std::string& breach : breaches) ADD_FAILURE() << breach;
}

// The check itself, over a small tree of its own: each way of writing an
// include across a wall is caught, and what the walls allow passes.
TEST(IncludeRules, CatchesEveryWayOfIncludingAcrossAWall) {
  vorn_test::TempFolder folder("include-rules");
  const fs::path root = fs::path(folder.Path()) / "src";
  WriteText(root / "search/README.md",
            "# search\n\nMay call: `src/format` (its `src/server` is no place: a comment), the C++ library. "
            "Later text names `src/server` and is not read.\n");
  WriteText(root / "server/README.md", "May call: `src/search`.\n");
  WriteText(root / "format/README.md", "May call: the C++ library only.\n");
  WriteText(root / "format/limits.h", "");
  WriteText(root / "server/query.h", "");
  WriteText(root / "search/gui/view.h", "");
  WriteText(root / "search/reader.h", "");
  WriteText(root / "search/README.md.bak", "#include \"../server/query.h\"\n");  // not a source file

  struct Case {
    const char* file;
    const char* include;
    bool breach;
  };
  const Case cases[] = {
      {"search/a.cpp", "#include \"search/reader.h\"", false},
      {"search/b.cpp", "#include \"reader.h\"", false},          // beside the file
      {"search/c.cpp", "#include \"gui/view.h\"", false},        // relative, own room
      {"search/d.cpp", "#include \"format/limits.h\"", false},   // allowed
      {"search/e.cpp", "#include <vector>", false},              // outside the tree
      {"server/f.cpp", "#include <search/reader.h>", false},     // allowed, angled
      {"search/g.cpp", "#include \"server/query.h\"", true},
      {"search/h.cpp", "#include \"../server/query.h\"", true},  // through ../
      {"search/i.cpp", "  #  include <server/query.h>", true},   // angled project header
      {"search/j.inc", "#include \"server/query.h\"", true},     // another source kind
      {"search/gui/k.h", "#include \"../../server/query.h\"", true},
      {"format/l.cpp", "#include \"search/reader.h\"", true},
  };
  for (const Case& c : cases) WriteText(root / c.file, std::string(c.include) + "\n");

  const auto breaches = IncludeRules(root).Breaches();
  for (const Case& c : cases) {
    const bool caught = std::any_of(breaches.begin(), breaches.end(), [&](const std::string& breach) {
      return breach.rfind("src/" + std::string(c.file) + " ", 0) == 0;
    });
    EXPECT_EQ(caught, c.breach) << c.file << ": " << c.include;
  }
}

// A folder made only of rooms bounds them: a room may call its siblings and
// what the folder's paragraph names; a folder with files of its own does not
// bound the rooms below it.
TEST(IncludeRules, ARoomCallsNoFurtherThanTheFolderMadeOfRooms) {
  vorn_test::TempFolder folder("include-rules-house");
  const fs::path root = fs::path(folder.Path()) / "src";
  const std::pair<const char*, const char*> files[] = {
      {"format/README.md", "May call: the C++ library only.\n"},
      {"format/limits.h", ""},
      {"html/README.md", "May call: the C++ library only.\n"},
      {"html/page.h", ""},
      {"server/README.md", "May call: `src/format`.\n"},  // made only of rooms
      {"server/pages/README.md", "May call: `log/`, `src/format/limits`, `src/html`.\n"},
      {"server/pages/page.cpp", ""},
      {"server/log/README.md", "May call: `src/format`.\n"},
      {"server/log/log.cpp", ""},
      {"sfm/README.md", "May call: `src/format`.\n"},  // with a file of its own
      {"sfm/form.cpp", ""},
      {"sfm/gui/README.md", "May call: `src/sfm`, `src/html`.\n"},
      {"sfm/gui/window.cpp", ""},
  };
  for (const auto& [path, text] : files) WriteText(root / path, text);
  EXPECT_EQ(IncludeRules(root).WiderThanTheirHouse(),
            std::vector<std::string>{"src/server/pages/README.md may call src/html, but src/server/README.md, the wall "
                                     "of its folder, does not list it"});
}

TEST(IncludeRules, APlaceThatNamesNothingIsAnError) {
  vorn_test::TempFolder folder("include-rules-readme");
  const fs::path root = fs::path(folder.Path()) / "src";
  WriteText(root / "search/README.md", "May call: `src/fromat`, `MessageStream`, `src/format`.\n");
  WriteText(root / "format/README.md", "May call: the C++ library only.\n");
  WriteText(root / "format/limits.h", "");
  const IncludeRules rules(root);
  EXPECT_EQ(rules.ReadmeErrors().size(), 2u) << ::testing::PrintToString(rules.ReadmeErrors());
  EXPECT_EQ(rules.Rooms().at("search"), std::vector<std::string>{"format"});
}

}  // namespace
}  // namespace include_rules_test
