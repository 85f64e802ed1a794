#pragma once
// Path helpers. Paths use "/" as their only separator; there are no drives,
// and an absolute path is one that starts with "/". Path components are
// compared exactly (file names are case-sensitive here).
#include <string>

// The path separator.
inline constexpr char SLASH[] = "/";
inline constexpr char SLASH_CHAR = '/';

// Non-zero when the path starts with "/".
int IsAbsolutePath(const std::string& path);

// Drops one trailing "/" (the root "/" itself stays). Returns the path.
std::string& RemoveLastSlash(std::string& path);

// Joins a relative path to a base folder. An empty or absolute `relative`
// is returned as it is. Components "." are skipped; a component of k dots
// (k >= 2) climbs k - 1 folders ("..", "..." for two, and so on); climbing
// above the base, or an inner component that starts with a dot and holds
// anything else, fails with an empty result. The last component is
// appended as it is. ("/a/b", "../x") gives "/a/x"; ("/a/b", ".../x") "/x".
std::string ConnectPaths(const std::string& base, const std::string& relative);

// The inverse of ConnectPaths: `path` expressed relative to `folder`, with
// n + 1 dots for n folders up ("/a/x/f.htm" relative to "/a/b" is
// "../x/f.htm"). When either is empty, or only one of them is absolute,
// the result is `path`; when `path` is `folder` itself or one of its
// parents, the result is empty.
std::string MakeRelativePath(const std::string& path, const std::string& folder);

// Creates every missing folder of `path`, from the left (mode 0777 less the
// umask). With `is_file` non-zero the last component is a file name and is
// not created. Non-zero when every folder exists at the end; 0 at the first
// that cannot be created (errno tells why) or for an empty path.
int CreatePath(const std::string& path, int is_file);

// out = folder + the last component of `path` with its leading "/"; a path
// without "/" is appended whole. ("/x/y/f.gif", "/exp") gives "/exp/f.gif".
void ReplaceDir(const std::string& path, const std::string& folder, std::string& out);

// The folder of the running program's executable, without a trailing "/".
std::string GetAppDirectory();
